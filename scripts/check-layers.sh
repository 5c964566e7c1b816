#!/usr/bin/env bash
# Dependencies only downward.  Each folder includes only the folders below
# it:
#   host/                      the host, in rooms, each including only the rooms
#                              below it:
#     host/text/               texts, numbers, pictures, day numbers
#     host/payroll/            the record buffers, the data files, the payroll
#                              functions and the employee log the computation
#                              reads and writes through
#     host/output/             the trace and export files, the report line: text/
#     host/db/                 the backends, the tables, the data files and
#                              payroll functions over SQL: text/ and payroll/
#     host/company/            the demo, init, import and the readiness check:
#                              text/, payroll/ and db/
#     host/proposals/          calculations kept for review: text/, payroll/,
#                              db/ and output/
#     host/platform/           the platform and the host's per-thread
#                              instances: text/, payroll/ and output/
#   processing/                the working block, the driver, the pipeline that runs the
#                              table of steps: host/ only
#   divisors/ bases/ tax/      the steps: host/, processing/ and each other
#   run/                       the entry procedure and the table of steps: the computation
#                              and host/
#   app/session/               the run session: run/ and host/
#   app/cli/                   the command line: the run session and host/
#   desktop/                   the Qt windows and the desktop part's entry: the
#                              run session and host/
# The window system (Qt) lives in desktop/ only; the database client
# libraries in host/db/ only.  Prints every include that breaks a rule and
# fails when there is one.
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

includes_only host/text host/text
includes_only host/payroll host/payroll
includes_only host/output host/text host/output
includes_only host/db host/text host/payroll host/db
includes_only host/company host/text host/payroll host/db host/company
includes_only host/proposals host/text host/payroll host/db host/output host/proposals
includes_only host/platform host/text host/payroll host/output host/platform
for room in host/*/; do
  case ${room%/} in
    host/text | host/payroll | host/output | host/db | host/company | host/proposals | \
      host/platform) ;;
    *)
      echo "check-layers: ${room%/}/ is not a room of host/ that this check knows" >&2
      status=1
      ;;
  esac
done
if compgen -G 'host/*.cc' >/dev/null || compgen -G 'host/*.h' >/dev/null; then
  ls host/*.cc host/*.h 2>/dev/null || true
  echo "check-layers: a source of host/ outside its rooms" >&2
  status=1
fi
includes_only processing host processing
for f in divisors bases tax; do
  includes_only "$f" host processing divisors bases tax
done
includes_only run host processing divisors bases tax run
# The program loads the desktop part, it never links it: app/ never includes
# desktop/, and the desktop part uses the program's run session.
includes_only app/session host run app/session
includes_only app/cli host app/session app/cli
includes_only desktop host app/session desktop
if compgen -G 'app/*.cc' >/dev/null || compgen -G 'app/*.h' >/dev/null; then
  ls app/*.cc app/*.h 2>/dev/null || true
  echo "check-layers: a source of app/ outside app/session/ and app/cli/" >&2
  status=1
fi

if grep -rnE '^#include <Q' host processing divisors bases tax run app 2>/dev/null; then
  echo "check-layers: Qt outside desktop/" >&2
  status=1
fi
if grep -rnE '^#include [<"](sqlite3|libpq-fe)\.h[>"]' \
  host processing divisors bases tax run app desktop 2>/dev/null | grep -v '^host/db/'; then
  echo "check-layers: a database library outside host/db/" >&2
  status=1
fi
exit $status
