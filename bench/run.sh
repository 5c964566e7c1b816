#!/usr/bin/env bash
# The benchmark of the semiannual computation.
#
# Builds srfsn in Release (build-bench/), creates a synthetic company of
# 10,000 employees (and one of 1,000) with a year of fortnightly payrolls of
# 20 concepts each, and measures, best of 3:
#   (a) srfsn run --web with tracing off,
#   (b) the same with "RetDebug" on for every employee,
#   (c) one SQL aggregate over the same history (sqlite3 CLI): the sum by
#       employee and grouping, the floor of what reading the data costs.
# Prints the ratios, the cost per employee at both sizes, the peak memory of
# (a) and each target with PASS or FAIL.  Exits 0 when every target passes,
# 1 when one fails, 2 when a step could not run.
#
#   bench/run.sh                      the whole benchmark
#   EMPLOYEES=2000 SMALL=500 bench/run.sh    other sizes
#   REPEAT=5 bench/run.sh             best of 5
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
employees="${EMPLOYEES:-10000}"
small="${SMALL:-1000}"
repeat="${REPEAT:-3}"
concepts=20     # concepts paid in each fortnightly payroll
limit=900       # seconds any single step may take

# Targets.
max_ratio_run=3
max_ratio_trace=8
max_growth=1.3
max_rss_mb=200

die() {
  echo "bench: $*" >&2
  exit 2
}

# --- tools ---------------------------------------------------------------
need=()
[ -x /usr/bin/time ] || need+=(time)
command -v sqlite3 >/dev/null || need+=(sqlite3)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed" ||
  need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "Instalando: ${need[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need[@]}"
fi

# --- build ---------------------------------------------------------------
# g++ 12 at -O3 reports a false -Wrestrict inside std::string (GCC bug
# 105651); it is silenced here so that warnings stay errors otherwise.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSRFSN_BENCH=ON \
  -DSRFSN_TESTS=OFF -DCMAKE_CXX_FLAGS="-Wno-restrict" >/dev/null || die "cmake fallo"
cmake --build "$build" --target srfsn >/dev/null || die "la compilacion fallo"
srfsn="$build/srfsn"

# --- temp files ----------------------------------------------------------
work="$(mktemp -d "${TMPDIR:-/tmp}/srfsn-bench.XXXXXX")"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# Nanoseconds since the epoch.
now() { date +%s%N; }

# Seconds with three decimals from nanoseconds.
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }

# The company: the demo generator, then every fortnightly payroll of every
# employee topped up to $concepts concepts with extra ones (X01..), the
# first four of them income of grouping AG, the rest informative.
make_company() {
  local db="$1" n="$2"
  timeout "$limit" "$srfsn" demo --db "$db" --employees "$n" --seed 7 --force >/dev/null ||
    die "srfsn demo fallo"
  timeout "$limit" sqlite3 "$db" >/dev/null <<SQL || die "no se pudo completar el historial"
BEGIN;
INSERT INTO AGRUPACION (AGRUPACION, CONCEPTO) VALUES ('AG','X01'),('AG','X02'),('AG','X03'),('AG','X04');
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < $concepts),
  paid AS (SELECT COD_ACUM, TIPO_NOM, EMPLEADO, FECHA, COUNT(*) AS n
           FROM ACUMULADO GROUP BY EMPLEADO, COD_ACUM, TIPO_NOM, FECHA)
INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO, CONCEPTO, FECHA, VALOR)
  SELECT p.COD_ACUM, p.TIPO_NOM, p.EMPLEADO, printf('X%02d', k.i), p.FECHA,
         ((CAST(substr(p.EMPLEADO, 2) AS INTEGER) * 7919 + k.i * 104729 + julianday(p.FECHA)) % 500) * 1000
  FROM paid p JOIN k ON k.i <= $concepts - p.n
  ORDER BY p.EMPLEADO, p.FECHA, k.i;
COMMIT;
ANALYZE;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
}

# Runs "$@" with the peak memory measured; sets last_ns and last_rss_kb.
measure() {
  local rss="$work/rss.txt" start end
  start=$(now)
  timeout "$limit" /usr/bin/time -v -o "$rss" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; die "fallo: $*"; }
  end=$(now)
  last_ns=$((end - start))
  last_rss_kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$rss")
}

# The computation on a fresh copy of the company, best of $repeat; sets
# best_ns and best_rss_kb (peak memory of the fastest run).
best_run() {
  local db="$1"
  best_ns=0
  best_rss_kb=0
  for _ in $(seq "$repeat"); do
    rm -rf "$work/run"
    mkdir -p "$work/run/out"
    cp "$db" "$work/run/company.db"
    measure "$srfsn" run --web --db "$work/run/company.db" --from 2012-01-01 --to 2012-12-31 \
      --context RET --user bench --base-dir "$work/run/out/" --trace "$work/run/out/trace.txt"
    [ -s "$work/run/out/SRFSNbench.txt" ] || die "la corrida no escribio el archivo de exportacion"
    if [ "$best_ns" -eq 0 ] || [ "$last_ns" -lt "$best_ns" ]; then
      best_ns=$last_ns
      best_rss_kb=$last_rss_kb
      rows_exported=$(wc -l <"$work/run/out/SRFSNbench.txt")
      trace_lines=$(wc -l <"$work/run/out/trace.txt")
    fi
  done
  rm -rf "$work/run"
}

best_sql() {
  local db="$1"
  best_ns=0
  for _ in $(seq "$repeat"); do
    measure sqlite3 "$db" "SELECT A.EMPLEADO, G.AGRUPACION, SUM(A.VALOR) FROM ACUMULADO A \
JOIN AGRUPACION G ON G.CONCEPTO = A.CONCEPTO GROUP BY A.EMPLEADO, G.AGRUPACION;"
    if [ "$best_ns" -eq 0 ] || [ "$last_ns" -lt "$best_ns" ]; then best_ns=$last_ns; fi
  done
}

set_debug() {
  sqlite3 "$1" "INSERT OR REPLACE INTO VARCPT (CONTEXTO, CLAVE, VALOR) VALUES
    ('RET', 'RetDebug', '1'), ('RET', 'RetDebugEmp', '');" || die "no se pudo activar la traza"
}

echo "Creando las empresas ($employees y $small empleados, $concepts conceptos por nomina)..."
make_company "$work/big.db" "$employees"
make_company "$work/small.db" "$small"
history_rows=$(sqlite3 "$work/big.db" "SELECT COUNT(*) FROM ACUMULADO")
cp "$work/big.db" "$work/debug.db"
set_debug "$work/debug.db"

echo "Midiendo (mejor de $repeat)..."
best_run "$work/big.db"
run_ns=$best_ns
run_rss_kb=$best_rss_kb
run_rows=$rows_exported
best_run "$work/debug.db"
trace_ns=$best_ns
trace_rss_kb=$best_rss_kb
debug_lines=$trace_lines
best_sql "$work/big.db"
sql_ns=$best_ns
best_run "$work/small.db"
small_ns=$best_ns

report=$(
  awk -v a="$run_ns" -v b="$trace_ns" -v c="$sql_ns" -v s="$small_ns" -v n="$employees" \
    -v m="$small" -v rss="$run_rss_kb" -v trss="$trace_rss_kb" -v rows="$history_rows" \
    -v exported="$run_rows" -v lines="$debug_lines" -v r1="$max_ratio_run" \
    -v r2="$max_ratio_trace" -v g="$max_growth" -v mb="$max_rss_mb" '
  function verdict(ok) { if (!ok) failed = 1; return ok ? "PASS" : "FAIL" }
  BEGIN {
    per_big = a / n / 1000; per_small = s / m / 1000; growth = per_big / per_small
    printf "Historial: %d filas de ACUMULADO; %d empleados exportados; traza completa: %d lineas\n",
           rows, exported, lines
    printf "(a) corrida sin traza         %8.3f s   pico de memoria %6.1f MB\n", a / 1e9, rss / 1024
    printf "(b) corrida con RetDebug = 1  %8.3f s   pico de memoria %6.1f MB\n", b / 1e9, trss / 1024
    printf "(c) agregado SQL (sqlite3)    %8.3f s\n", c / 1e9
    printf "Costo por empleado: %.1f us con %d empleados, %.1f us con %d\n\n", per_small, m, per_big, n
    printf "%s  a/c = %.2f (maximo %s)\n", verdict(a / c <= r1), a / c, r1
    printf "%s  b/c = %.2f (maximo %s)\n", verdict(b / c <= r2), b / c, r2
    printf "%s  costo por empleado %d / %d = %.2f (maximo %s)\n", verdict(growth <= g), n, m, growth, g
    printf "%s  pico de memoria de (a) = %.1f MB (maximo %s MB)\n", verdict(rss / 1024 < mb), rss / 1024, mb
    exit failed
  }'
) && status=0 || status=$?
echo
echo "$report"
exit "$status"
