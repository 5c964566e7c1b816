#!/usr/bin/env bash
# Builds srfsn and runs the whole test suite, on SQLite and on a throwaway
# PostgreSQL 15 cluster started for the run (scripts/pg-cluster.sh: socket
# only, in a temporary directory, stopped and removed at the end).
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
if [ "${SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  # The system's fontconfig keeps a small cache that LeakSanitizer reports.
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSRFSN_SANITIZE=ON >/dev/null
else
  dir=build
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir"

# The PostgreSQL tests never skip: a cluster that cannot start fails the run.
pgdir=$(mktemp -d "${TMPDIR:-/tmp}/srfsn-pg-XXXXXX")
cluster="$PWD/scripts/pg-cluster.sh"
trap '"$cluster" stop "$pgdir"' EXIT
if ! pgenv=$("$cluster" start "$pgdir"); then
  echo "run-tests: no se pudo arrancar el servidor PostgreSQL de prueba" >&2
  exit 1
fi
eval "$pgenv"

# Pinned environment: no display, a fixed time zone and a UTF-8 locale.
export QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C.UTF-8
cd "$dir" && ctest --output-on-failure -j "$(nproc)"
