#!/usr/bin/env bash
# Builds srfsn and runs the whole test suite.  SANITIZE=1 builds with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/;
# WITHOUT_QT=1 builds without the Qt desktop in build-noqt/ and runs the
# tests that need no Qt.  The plain pass then runs the fuzz targets for a few
# seconds each (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
if [ "${SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  # The system's fontconfig keeps a small cache that LeakSanitizer reports.
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSRFSN_SANITIZE=ON >/dev/null
elif [ "${WITHOUT_QT:-0}" = 1 ]; then
  dir=build-noqt
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSRFSN_QT=OFF >/dev/null
else
  dir=build
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir"
# Pinned environment: no display, a fixed time zone and a UTF-8 locale.
export QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C.UTF-8
(cd "$dir" && ctest --output-on-failure -j "$(nproc)")
# The fuzz targets, built with clang when it is installed (they carry their
# own sanitizers, so the sanitized pass leaves them out; FUZZ=0 skips them).
if [ "${SANITIZE:-0}" != 1 ] && [ "${WITHOUT_QT:-0}" != 1 ] && [ "${FUZZ:-1}" != 0 ]; then
  scripts/fuzz.sh
fi
