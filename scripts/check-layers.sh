#!/usr/bin/env bash
# Dependencies only downward.  Each folder includes only the folders below
# it:
#   host/                      the runtime, the SQL backends, the payroll functions
#   processing/                the working block, the driver, the pipeline that runs the
#                              table of steps: host/ only
#   divisors/ bases/ tax/      the steps: host/, processing/ and each other
#   run/                       the entry procedure and the table of steps: the computation
#                              and host/
#   app/ (the run session and the command line), desktop/ (the Qt windows)
# The window system (Qt) lives in desktop/ and app/desktop_commands.cc only;
# the database client libraries in host/ only.  Prints every include that
# breaks a rule and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# includes_only FOLDER ALLOWED...: the project includes of FOLDER name only
# the ALLOWED folders.
includes_only() {
  local folder=$1
  shift
  local allowed
  allowed=$(printf '%s/|' "$@")
  if grep -nE '^#include "' "$folder"/*.cc "$folder"/*.h 2>/dev/null |
    grep -vE "#include \"(${allowed%|})"; then
    echo "check-layers: $folder/ includes a folder above it" >&2
    status=1
  fi
}

includes_only host host
includes_only processing host processing
for f in divisors bases tax; do
  includes_only "$f" host processing divisors bases tax
done
includes_only run host processing divisors bases tax run

if grep -nE '^#include <Q' host/* processing/* divisors/* bases/* tax/* run/* app/* 2>/dev/null |
  grep -v '^app/desktop_commands\.cc:'; then
  echo "check-layers: Qt outside desktop/ and app/desktop_commands.cc" >&2
  status=1
fi
# The program loads the desktop part, it never links it: only the part's own
# entry (app/desktop_commands.cc) includes desktop/.
if grep -nE '^#include "desktop/' app/*.cc app/*.h 2>/dev/null |
  grep -v '^app/desktop_commands\.cc:'; then
  echo "check-layers: app/ includes desktop/ outside app/desktop_commands.cc" >&2
  status=1
fi
if grep -nE '^#include [<"](sqlite3|libpq-fe)\.h[>"]' \
  processing/* divisors/* bases/* tax/* run/* app/* desktop/* 2>/dev/null; then
  echo "check-layers: a database library outside host/" >&2
  status=1
fi
exit $status
