#!/usr/bin/env bash
# The clean-up and the reset functions are called through a trap and
# through arrays; the arrays named for best_of are read through indirection.
# shellcheck disable=SC2317,SC2034

# The benchmark of the semiannual computation on a company as a payroll
# application keeps it: its own ordinary history index and years of history.
#
# Builds srfsn in Release (build-bench/) and makes, from the demo generator,
# companies of $SMALL (10,000) and $EMPLOYEES (100,000) employees the way
# another program would: `srfsn init --tables-only`, then the company's own index
#   CREATE INDEX ACUMULADO_EMP ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)
# in place of srfsn's index of that name, then the data, with 4 years of
# fortnightly history (2009 to 2012; the period computed is 2012, the last
# year).  A company of $SMALL employees with only 2012 stored is the
# 1-year comparison.  A company of $MILLION (1,000,000) employees on a
# monthly payroll keeps 6 months of history (July to December 2012): the
# $SMALL demo employees repeated under new codes, their fortnights of those
# months added up by month.  Measured, best of $REPEAT (the million once),
# every run on the same data (the employee rows and variables that a run
# writes are put back first):
#   (a) srfsn run --web with tracing off, $SMALL employees,
#   (b) the same with "RetDebug" 1,
#   (d) the yardstick: one bare scan of the whole history,
#       SELECT SUM(VALOR) FROM ACUMULADO, on the same database,
#   (a) with 1 year of history, with $EMPLOYEES employees (also with
#       --jobs 1) and with $MILLION employees (also with --jobs 1),
# with the peak memory, the CPU time (user + system; on PostgreSQL the
# server's processes too, when the server runs on this machine) and the
# cores each run kept busy.  The same on PostgreSQL, on databases of
# collation C.UTF-8 whose EMV table was empty at its last ANALYZE (the
# statistics a company has after its first semester's run), at the server
# of PGHOST, or, when PGHOST is not set, at a throwaway cluster of the
# server's own defaults (fsync and synchronous commit on) that the script
# starts; PG=0 leaves PostgreSQL out.
#
# Targets (on a machine of 8 cores or more; with fewer, a/d and the
# PostgreSQL run are shown but not judged):
#   a/d <= 0.5 on SQLite; the CPU time of (a) <= 3 times that of (d) on
#   SQLite; the PostgreSQL run <= 1.5 times the SQLite run; b/a <= 1.3; the
#   cost per employee at $EMPLOYEES and at $MILLION <= 1.2 times that at
#   $SMALL; 4 years <= 1.1 times 1 year; peak memory <= 40 MB at $EMPLOYEES
#   and at $MILLION, with --jobs 1 and with the default.
# A step that does not end within $LIMIT seconds is stopped and fails its
# targets.  Ends with the tables of the README (figures, targets with
# PASS/FAIL).  Exits 0 when every judged target passes, 1 when one fails,
# 2 when a step could not run.
#
#   bench/run.sh                     the whole benchmark (about 25 GB of
#                                    disk at its peak, 2 h here)
#   BENCH_QUICK=1 bench/run.sh       100, 1,000 and 2,000 employees, one of
#                                    each run, 300 s a step: about a minute
#   EMPLOYEES=0 bench/run.sh         without the $EMPLOYEES size; MILLION=0
#                                    without the million
#   EMPLOYEES=20000 SMALL=2000 MILLION=50000 REPEAT=5 LIMIT=600 JOBS1=0
#   bench/run.sh                     other sizes, no --jobs 1 runs
#   SQLITE=0 bench/run.sh            the larger sizes on PostgreSQL alone
#                                    ($SMALL on both: the reference)
#   PGHOST=/tmp/pgsock bench/run.sh  PostgreSQL at that server
#   TMPDIR=/big bench/run.sh         the databases under /big
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
if [ "${BENCH_QUICK:-0}" = 1 ]; then
  employees="${EMPLOYEES:-1000}"
  small="${SMALL:-100}"
  million="${MILLION:-2000}"
  repeat="${REPEAT:-1}"
  limit="${LIMIT:-300}"
else
  employees="${EMPLOYEES:-100000}"
  small="${SMALL:-10000}"
  million="${MILLION:-1000000}"
  repeat="${REPEAT:-3}"
  limit="${LIMIT:-3600}"
fi
jobs1="${JOBS1:-1}"
use_pg="${PG:-1}"
use_sqlite="${SQLITE:-1}"
build_jobs="${BUILD_JOBS:-4}"
years=4
period_from=2012-01-01
period_to=2012-12-31

# Targets.
max_scan_ratio=0.5
max_cpu_ratio=3
max_pg_ratio=1.5
max_trace_ratio=1.3
max_growth=1.2
max_history=1.1
max_rss_mb=40
min_cores=8

die() {
  echo "bench: $*" >&2
  exit 2
}

for v in employees small million repeat limit build_jobs; do
  [[ "${!v}" =~ ^[0-9]+$ ]] || die "$v debe ser un numero entero: ${!v}"
done
[ "$small" -gt 0 ] || die "SMALL debe ser mayor que 0"
[ "$repeat" -gt 0 ] || die "REPEAT debe ser mayor que 0"
[ "$million" -le 9999999 ] || die "MILLION admite como maximo 9999999 empleados"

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
cores=$(nproc)
clk_tck=$(getconf CLK_TCK)

# --- build ---------------------------------------------------------------
# g++ 12 at -O3 reports a false -Wrestrict inside std::string (GCC bug
# 105651); it is silenced here so that warnings stay errors otherwise.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSRFSN_BENCH=ON \
  -DSRFSN_TESTS=OFF -DCMAKE_CXX_FLAGS="-Wno-restrict" >/dev/null || die "cmake fallo"
cmake --build "$build" --target srfsn -j "$build_jobs" >/dev/null || die "la compilacion fallo"
srfsn="$build/srfsn"

# --- temp files ----------------------------------------------------------
work="$(mktemp -d "${TMPDIR:-/tmp}/srfsn-bench.XXXXXX")"
pg_databases=()
own_cluster=""
report_lines=()
pg_skip=""
step_pid=""
cleanup() {
  if [ -n "$step_pid" ]; then
    kill "$step_pid" 2>/dev/null || true
    wait "$step_pid" 2>/dev/null || true
  fi
  if [ "$interrupted" = 1 ] && [ ${#report_lines[@]} -gt 0 ]; then
    print_report || true
  fi
  for d in "${pg_databases[@]}"; do
    psql -d postgres -Atqc "DROP DATABASE IF EXISTS $d" >/dev/null 2>&1 || true
  done
  if [ -n "$own_cluster" ]; then
    "${as_server_user[@]}" "$pg_bindir/pg_ctl" -D "$own_cluster/data" -m fast -w stop \
      >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped by hand: the figures measured so far, then the clean-up.
trap 'interrupted=1; exit 130' INT TERM
interrupted=0

echo "Disco libre en $work: $(df -h --output=avail "$work" | tail -n 1 | tr -d ' ')"

# Nanoseconds since the epoch.
now() { date +%s%N; }

# Bytes on disk of a SQLite company (with its write-ahead log).
sqlite_size() {
  local total=0 f
  for f in "$1" "$1-wal"; do
    [ -e "$f" ] && total=$((total + $(stat -c %s "$f")))
  done
  echo "$total"
}

# --- companies -----------------------------------------------------------
# The payroll application's data: the demo company of 2012 (srfsn's own
# indexes included, which only the loading reads by).
make_source() {
  local db="$1" n="$2"
  timeout "$limit" "$srfsn" demo --db "$db" --employees "$n" --seed 7 --force >/dev/null ||
    die "srfsn demo fallo"
}

# The tables of a SQLite database, but for $2 (a pattern of names left out).
sqlite_tables() {
  sqlite3 "$1" "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'
    AND name NOT IN ($2) ORDER BY name"
}

# A new SQLite database with srfsn's tables and the company's own history
# index.
init_company() {
  local db="$1"
  rm -f "$db" "$db-wal" "$db-shm"
  "$srfsn" init --tables-only --db "$db" >/dev/null || die "srfsn init fallo"
}

# A SQLite company of $3 years of history from the source $2: srfsn's tables,
# the company's own history index, then the data.  Every year before 2012
# repeats 2012's payrolls a year earlier, from the hire date on.
make_company() {
  local db="$1" src="$2" n_years="$3" t tables
  init_company "$db"
  tables=$(sqlite_tables "$db" "'ACUMULADO'")
  {
    echo "DROP INDEX IF EXISTS ACUMULADO_EMP;"
    echo "CREATE INDEX ACUMULADO_EMP ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA);"
    # The rows go straight to the file (a rollback journal of the few pages
    # that were there before), not twice through the write-ahead log: the
    # larger companies would need twice their size on disk while they load.
    echo "PRAGMA journal_mode = DELETE;"
    echo "PRAGMA cache_size = -1000000;"
    echo "ATTACH '$src' AS src;"
    echo "BEGIN;"
    for t in $tables; do echo "INSERT INTO $t SELECT * FROM src.$t;"; done
    cat <<SQL
WITH RECURSIVE y(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM y WHERE k < $n_years - 1)
INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO, CONCEPTO, FECHA, VALOR)
  SELECT a.COD_ACUM, a.TIPO_NOM, a.EMPLEADO, a.CONCEPTO, date(a.FECHA, '-' || y.k || ' years'),
         a.VALOR
  FROM src.EMP e JOIN src.ACUMULADO a ON rtrim(a.EMPLEADO) = rtrim(e.EMPLEADO) JOIN y
  WHERE y.k = 0 OR date(a.FECHA, '-' || y.k || ' years') >= e.F_ANTIGUEDAD;
COMMIT;
DETACH src;
PRAGMA journal_mode = WAL;
ANALYZE;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
  } | timeout "$limit" sqlite3 -bail "$db" >/dev/null || die "no se pudo cargar la empresa $db"
}

# The employees of the monthly company: copy k of the source employee number
# i is employee k * $small + i, coded E and 7 digits, on payroll type ME.
million_copies() { echo $(((million + small - 1) / small)); }

# The source of the monthly company ($1), from the demo company $2: every
# table but the history, the employee tables (EMP, EMV, VTR, AUSENCIA) with
# the employees repeated up to $million, and in BENCH_MES the history of
# July to December 2012 of the demo employees, one row a month and concept
# (the fortnights added up), dated the last day of the month; the history
# itself is made from it in the company (make_million, make_pg_million).
make_million_source() {
  local db="$1" src="$2" t tables
  local -A list
  init_company "$db"
  tables=$(sqlite_tables "$db" "'ACUMULADO', 'EMP', 'EMV', 'VTR', 'AUSENCIA'")
  # Each column as it is, but the employee code and the payroll type.
  for t in EMP EMV VTR AUSENCIA; do
    list[$t]=$(sqlite3 "$db" "SELECT group_concat(CASE name
      WHEN 'EMPLEADO' THEN 'printf(''E%07d'', k.k * $small + CAST(substr(rtrim(s.EMPLEADO), 2) AS INTEGER))'
      WHEN 'TIPO_NOM' THEN '''ME''' ELSE 's.' || name END, ', ') FROM pragma_table_info('$t')")
  done
  {
    echo "PRAGMA cache_size = -200000;"
    echo "ATTACH '$src' AS src;"
    echo "BEGIN;"
    for t in $tables; do echo "INSERT INTO $t SELECT * FROM src.$t;"; done
    echo "INSERT OR REPLACE INTO TNM (TIPO_NOM, DESCRIPCION) VALUES ('ME', 'Nomina mensual');"
    for t in EMP EMV VTR AUSENCIA; do
      cat <<SQL
WITH RECURSIVE k(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM k WHERE k < $(million_copies) - 1)
INSERT INTO $t SELECT ${list[$t]} FROM k CROSS JOIN src.$t s
  WHERE k.k * $small + CAST(substr(rtrim(s.EMPLEADO), 2) AS INTEGER) <= $million;
SQL
    done
    cat <<SQL
CREATE TABLE BENCH_MES (IDX INTEGER, COD_ACUM TEXT, CONCEPTO TEXT, FECHA DATE, VALOR REAL);
INSERT INTO BENCH_MES
  SELECT CAST(substr(rtrim(EMPLEADO), 2) AS INTEGER), COD_ACUM, CONCEPTO,
         date(FECHA, 'start of month', '+1 month', '-1 day') AS MES, SUM(VALOR)
  FROM src.ACUMULADO WHERE FECHA >= '2012-07-01' AND FECHA <= '2012-12-31'
  GROUP BY 1, COD_ACUM, CONCEPTO, MES ORDER BY 1, CONCEPTO, MES;
COMMIT;
DETACH src;
PRAGMA journal_mode = WAL;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
  } | timeout "$limit" sqlite3 -bail "$db" >/dev/null || die "no se pudo crear la fuente $db"
}

# The SQLite company of $million employees from the source $2: srfsn's
# tables, the company's own history index, then the data, the history
# written in the order of the index.
make_million() {
  local db="$1" src="$2" t tables
  init_company "$db"
  tables=$(sqlite_tables "$db" "'ACUMULADO'")
  {
    echo "DROP INDEX IF EXISTS ACUMULADO_EMP;"
    echo "CREATE INDEX ACUMULADO_EMP ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA);"
    # The rows go straight to the file (a rollback journal of the few pages
    # that were there before), not twice through the write-ahead log: the
    # larger companies would need twice their size on disk while they load.
    echo "PRAGMA journal_mode = DELETE;"
    echo "PRAGMA cache_size = -1000000;"
    echo "ATTACH '$src' AS src;"
    echo "BEGIN;"
    for t in $tables; do echo "INSERT INTO $t SELECT * FROM src.$t;"; done
    cat <<SQL
WITH RECURSIVE k(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM k WHERE k < $(million_copies) - 1)
INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO, CONCEPTO, FECHA, VALOR)
  SELECT m.COD_ACUM, 'ME', printf('E%07d', k.k * $small + m.IDX), m.CONCEPTO, m.FECHA, m.VALOR
  FROM k CROSS JOIN src.BENCH_MES m WHERE k.k * $small + m.IDX <= $million;
COMMIT;
DETACH src;
PRAGMA journal_mode = WAL;
PRAGMA analysis_limit = 10000;
ANALYZE;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
  } | timeout "$limit" sqlite3 -bail "$db" >/dev/null || die "no se pudo cargar la empresa $db"
}

# Puts back what a run writes (the employee rows and variables) and the
# policy values, then sets "RetDebug" to $3; empties the output directory.
reset_sqlite() {
  local db="$1" src="$2" debug="$3"
  fresh_out
  sqlite3 -bail "$db" >/dev/null <<SQL || die "no se pudo restablecer $db"
ATTACH '$src' AS src;
BEGIN;
DELETE FROM EMP; INSERT INTO EMP SELECT * FROM src.EMP;
DELETE FROM EMV; INSERT INTO EMV SELECT * FROM src.EMV;
DELETE FROM VARCPT; INSERT INTO VARCPT SELECT * FROM src.VARCPT;
INSERT OR REPLACE INTO VARCPT (CONTEXTO, CLAVE, VALOR) VALUES
  ('RET', 'RetDebug', '$debug'), ('RET', 'RetDebugEmp', '');
COMMIT;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
}

# --- measuring -----------------------------------------------------------
# CPU ticks of the PostgreSQL server so far: its postmaster with the
# backends that it has reaped, and the processes still running under it
# ($pg_postmaster empty: 0).
server_ticks() {
  [ -n "${pg_postmaster:-}" ] || {
    echo 0
    return
  }
  { cat /proc/[0-9]*/stat 2>/dev/null || true; } | awk -v p="$pg_postmaster" '
    { pid = $1; rest = $0; sub(/^.*\) /, "", rest); split(rest, f, " ")
      if (pid == p) t += f[12] + f[13] + f[14] + f[15]
      else if (f[2] == p) t += f[12] + f[13] }
    END { printf "%d\n", t }'
}

# Runs "$@" within $limit seconds with its peak memory and CPU time
# measured; sets last_ns, last_rss_kb, last_cpu (cores kept busy), last_cpu_s
# (user + system seconds, the server's included when $measure_server is 1)
# and last_timeout (1 when it was stopped at the limit).
measure_server=0
measure() {
  local stats="$work/time.txt" start end rc ticks0=0 ticks1=0
  [ "$measure_server" -eq 0 ] || ticks0=$(server_ticks)
  start=$(now)
  rc=0
  # In the background, so that a signal to the script stops the step too
  # (timeout runs it in a process group of its own).
  timeout "$limit" /usr/bin/time -v -o "$stats" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt" &
  step_pid=$!
  wait "$step_pid" || rc=$?
  step_pid=""
  end=$(now)
  [ "$measure_server" -eq 0 ] || ticks1=$(server_ticks)
  last_ns=$((end - start))
  last_timeout=0
  if [ "$rc" -eq 124 ]; then
    last_timeout=1
    last_rss_kb=0
    last_cpu=0
    last_cpu_s=0
    return
  fi
  [ "$rc" -eq 0 ] || { cat "$work/stderr.txt" >&2; die "fallo (codigo $rc): $*"; }
  last_rss_kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$stats")
  last_cpu_s=$(awk -F: -v server=$((ticks1 - ticks0)) -v hz="$clk_tck" '
    /User time \(seconds\)|System time \(seconds\)/ { s += $2 }
    END { printf "%.3f", s + server / hz }' "$stats")
  last_cpu=$(awk -v c="$last_cpu_s" -v ns="$last_ns" 'BEGIN { printf "%.2f", c / (ns / 1e9) }')
}

# Best of $2 of "$@", each after the command in the array named by $1
# (empty: none); sets best_ns, best_rss_kb, best_cpu, best_cpu_s and
# best_timeout.  A run stopped at the limit is not repeated.
best_of() {
  local prep_name="$1[@]" times="$2"
  shift 2
  local -a prep=("${!prep_name}")
  best_ns=0
  best_rss_kb=0
  best_cpu=0
  best_cpu_s=0
  best_timeout=0
  for _ in $(seq "$times"); do
    [ ${#prep[@]} -eq 0 ] || "${prep[@]}"
    measure "$@"
    if [ "$last_timeout" -eq 1 ]; then
      best_ns=$((limit * 1000000000))
      best_timeout=1
      return
    fi
    if [ "$best_ns" -eq 0 ] || [ "$last_ns" -lt "$best_ns" ]; then
      best_ns=$last_ns
      best_rss_kb=$last_rss_kb
      best_cpu=$last_cpu
      best_cpu_s=$last_cpu_s
    fi
  done
}

# An empty directory for the outputs of the next run (the trace file is
# appended to).
fresh_out() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
}

# srfsn run --web over the database $1 (a file or a URI), with the options
# that follow.
run_args() {
  local db="$1"
  shift
  run_cmd=("$srfsn" run --web --db "$db" --from "$period_from" --to "$period_to" --year 2012
    --context RET --user bench --base-dir "$work/out/" --trace "$work/out/trace.txt" "$@")
}

# Every figure of the report, one a line: "fig backend.name ns rss_kb cores
# timeout cpu_s", "size backend.company bytes", "info backend.key text".
report_lines=()
prefix=""
record() {
  report_lines+=("fig $prefix.$1 $best_ns $best_rss_kb $best_cpu $best_timeout $best_cpu_s")
  echo "  $1: $(awk -v ns="$best_ns" 'BEGIN { printf "%.3f s", ns / 1e9 }')$([ "$best_timeout" -eq 0 ] ||
    echo " (detenido)"), $best_cpu_s s de CPU, $((best_rss_kb / 1024)) MB"
}
record_size() { report_lines+=("size $prefix.$1 $2"); }
record_info() { report_lines+=("info $prefix.$1 $2"); }

# Reads a company once, unmeasured, so that every run measured finds it in
# the page cache whatever was made or measured before it (the larger company
# alone can push the smaller ones out of memory).
warm() {
  case "$1" in
    postgres://* | postgresql://*)
      psql -d "${1##*/}" -Atqc "SELECT SUM(VALOR) FROM ACUMULADO" >/dev/null || true
      ;;
    *) cat "$1" >/dev/null ;;
  esac
}

# The runs at $SMALL employees on one backend: the databases (4 years and
# 1 year), their reset function and source; the bare scan is the command in
# the array scan_cmd.
measure_small() {
  local db4="$1" db1="$2" reset_fn="$3" src="$4"
  local -a reset
  echo "$prefix: $small empleados (mejor de $repeat, $limit s como maximo por paso)..."
  run_args "$db4"
  reset=("$reset_fn" "$db4" "$src" 0)
  warm "$db4"
  best_of reset "$repeat" "${run_cmd[@]}"
  record a
  [ "$best_timeout" -eq 1 ] || [ -s "$work/out/SRFSNbench.txt" ] ||
    die "la corrida no escribió el archivo de exportación"
  reset=("$reset_fn" "$db4" "$src" 1)
  best_of reset "$repeat" "${run_cmd[@]}"
  record b
  [ "$best_timeout" -eq 1 ] || record_info trace_lines "$(wc -l <"$work/out/trace.txt")"
  "$reset_fn" "$db4" "$src" 0
  reset=()
  best_of reset "$repeat" "${scan_cmd[@]}"
  record d
  run_args "$db1"
  reset=("$reset_fn" "$db1" "$src" 0)
  warm "$db1"
  best_of reset "$repeat" "${run_cmd[@]}"
  record a1
}

# The runs of a larger company ($1, its reset function and source): (a)
# best of $5, then with --jobs 1 once when $jobs1 is 1, named $6 and $6j1;
# then the bare scan once, named d$6, when $7 is given (the command in
# scan_cmd).
measure_large() {
  local db="$1" reset_fn="$2" src="$3" times="$5" key="$6" scan="${7:-}"
  local -a reset
  echo "$prefix: $4 empleados..."
  run_args "$db"
  reset=("$reset_fn" "$db" "$src" 0)
  warm "$db"
  best_of reset "$times" "${run_cmd[@]}"
  record "$key"
  if [ "$jobs1" = 1 ]; then
    run_args "$db" --jobs 1
    best_of reset 1 "${run_cmd[@]}"
    record "${key}j1"
  fi
  if [ -n "$scan" ]; then
    reset=()
    best_of reset 1 "${scan_cmd[@]}"
    record "d$key"
  fi
}

# --- report --------------------------------------------------------------
# The tables of the figures measured so far and of the targets; sets
# report_status to 1 when a judged target failed.
report_status=0
print_report() {
  echo
  printf '%s\n' "${report_lines[@]}" | awk -v small="$small" -v large="$employees" -v million="$million" \
    -v years="$years" -v cores="$cores" -v min_cores="$min_cores" -v repeat="$repeat" \
    -v r_scan="$max_scan_ratio" -v r_cpu="$max_cpu_ratio" -v r_pg="$max_pg_ratio" \
    -v r_trace="$max_trace_ratio" -v r_growth="$max_growth" -v r_hist="$max_history" \
    -v mb="$max_rss_mb" -v pg_skip="$pg_skip" -v day="$(date -u +%Y-%m-%d)" '
    $1 == "fig" { k = $2; have[k] = 1; ns[k] = $3; rss[k] = $4; busy[k] = $5; out[k] = $6; cpu[k] = $7 }
    $1 == "size" { size[$2] = $3 }
    $1 == "info" { info[$2] = $3 }
    function num(n) {  # 1000000 as 1,000,000
      s = sprintf("%d", n); r = ""
      while (length(s) > 3) { r = "," substr(s, length(s) - 2) r; s = substr(s, 1, length(s) - 3) }
      return s r
    }
    function secs(k) {
      if (!have[k]) return "-"
      return (out[k] ? "> " : "") sprintf("%.3f s", ns[k] / 1e9)
    }
    function cpus(k) { return !have[k] || out[k] ? "-" : sprintf("%.2f s (%.1f cores)", cpu[k], busy[k]) }
    function mem(k) { return !have[k] || out[k] ? "-" : sprintf("%.1f MB", rss[k] / 1024) }
    function gb(k) { return k in size ? sprintf("%.2f GB", size[k] / 1e9) : "-" }
    # A judged cell: the figure and PASS or FAIL; one not judged in
    # parentheses; "-" when a figure is missing.  A figure from a step stopped
    # at the limit is at least that, and fails.
    function cell(ok, missing, stopped, text, judged) {
      if (missing) return "-"
      if (stopped) text = "> " text
      if (!judged) return "(" text ")"
      if (!ok || stopped) { failed = 1; return "**" text "** FAIL" }
      return text " PASS"
    }
    function ratio(b, x, y, limit, judged,   v) {
      if (!have[b "." x] || !have[b "." y] || ns[b "." y] == 0) return "-"
      v = ns[b "." x] / ns[b "." y]
      return cell(v <= limit, 0, out[b "." x] || out[b "." y], sprintf("%.2f", v), judged)
    }
    function cpu_ratio(b, judged,   v) {
      if (!have[b ".a"] || !have[b ".d"] || out[b ".a"] || out[b ".d"] || cpu[b ".d"] == 0) return "-"
      v = cpu[b ".a"] / cpu[b ".d"]
      return cell(v <= r_cpu, 0, 0, sprintf("%.2f", v), judged)
    }
    function growth(b, x, n,   v) {
      if (!have[b "." x] || !have[b ".a"] || n == 0) return "-"
      v = (ns[b "." x] / n) / (ns[b ".a"] / small)
      return cell(v <= r_growth, 0, out[b "." x] || out[b ".a"], sprintf("%.2f", v), 1)
    }
    function pg_ratio(   v) {
      if (!have["P.a"] || !have["S.a"]) return "-"
      if (out["S.a"]) return "(the SQLite run was stopped)"
      v = ns["P.a"] / ns["S.a"]
      return cell(v <= r_pg, 0, out["P.a"], sprintf("%.2f", v), enough)
    }
    function peak(b, x,   k1, k2, v, stopped) {
      k1 = b "." x; k2 = b "." x "j1"
      if (!have[k1] && !have[k2]) return "-"
      stopped = out[k1] || out[k2]
      v = rss[k1] > rss[k2] ? rss[k1] : rss[k2]
      return cell(v / 1024 <= mb, 0, stopped, sprintf("%.1f MB", v / 1024) \
        (have[k2] ? sprintf(" (%.1f with --jobs 1)", rss[k2] / 1024) : ""), 1)
    }
    function row(label, k) {
      printf "| %s | %s | %s |\n", label, secs("S." k), pg ? secs("P." k) : "-"
    }
    END {
      enough = cores >= min_cores
      pg = have["P.a"]
      printf "Benchmark of %s, %d cores%s, best of %d (the larger sizes once where noted)\n", day,
             cores, enough ? "" : " (fewer than " min_cores ": a/d and PostgreSQL / SQLite not judged)",
             repeat
      printf "History rows: %s at %s employees (%d years, fortnightly)", num(info["S.rows"]), num(small),
             years
      if ("S.rows_large" in info) {
        other = ""
        if ("P.rows_large" in info && info["P.rows_large"] != info["S.rows_large"])
          other = sprintf(" (%s on PostgreSQL)", num(info["P.rows_large"]))
        printf ", %s at %s%s", num(info["S.rows_large"]), num(large), other
      }
      if ("S.rows_million" in info || "P.rows_million" in info) {
        loads = "S.load_million" in info ? sprintf("; loaded in %d s on SQLite", info["S.load_million"]) : ""
        if ("P.load_million" in info)
          loads = loads sprintf("%s %d s on PostgreSQL", loads == "" ? "; loaded in" : ",", info["P.load_million"])
        printf ", %s at %s employees (6 months, monthly%s)",
               num("S.rows_million" in info ? info["S.rows_million"] : info["P.rows_million"]),
               num(million), loads
      }
      printf "\n"
      if (pg) {
        split(info["P.conditions"], c, ",")
        printf "PostgreSQL %s%s: collation %s; EMV had %s rows at its last ANALYZE, %s at the runs%s\n",
               info["P.version"], info["P.own_cluster"] ? " (own cluster, server defaults)" : "",
               c[1], c[2], c[3],
               info["P.server_cpu"] ? "; CPU time includes the server" : "; server CPU not seen"
      if ("P.conditions_million" in info) {
        split(info["P.conditions_million"], c, ",")
        printf "PostgreSQL at %s employees: collation %s; EMV had %s rows at its last ANALYZE, %s at the runs\n",
               num(million), c[1], c[2], c[3]
      }
      } else {
        printf "PostgreSQL: left out (%s)\n", pg_skip
      }
      printf "\n| | SQLite | PostgreSQL |\n|---|---|---|\n"
      row(sprintf("(a) %s employees, %d years, tracing off", num(small), years), "a")
      row("(b) the same with RetDebug 1", "b")
      row("(d) bare scan of the whole history", "d")
      row(sprintf("(a) %s employees, 1 year", num(small)), "a1")
      if (large > 0) {
        row(sprintf("(a) %s employees, %d years", num(large), years), "al")
        row(sprintf("(a) %s employees, --jobs 1, once", num(large)), "alj1")
      }
      if (million > 0) {
        row(sprintf("(a) %s employees, 6 months monthly, once", num(million)), "m")
        row(sprintf("(a) %s employees, --jobs 1, once", num(million)), "mj1")
        row(sprintf("(d) bare scan at %s employees", num(million)), "dm")
      }
      printf "| CPU time of (a), %s employees | %s | %s |\n", num(small), cpus("S.a"), pg ? cpus("P.a") : "-"
      printf "| CPU time of (d) | %s | %s |\n", cpus("S.d"), pg ? cpus("P.d") : "-"
      printf "| cost per employee at %s | %s | %s |\n", num(small),
             have["S.a"] ? sprintf("%.1f µs", ns["S.a"] / small / 1e3) : "-",
             pg ? sprintf("%.1f µs", ns["P.a"] / small / 1e3) : "-"
      if (million > 0)
        printf "| cost per employee at %s | %s | %s |\n", num(million),
               have["S.m"] ? sprintf("%.1f µs", ns["S.m"] / million / 1e3) : "-",
               have["P.m"] ? sprintf("%.1f µs", ns["P.m"] / million / 1e3) : "-"
      printf "| peak memory (a), %s employees | %s | %s |\n", num(small), mem("S.a"), pg ? mem("P.a") : "-"
      printf "| on disk, %s employees, %d years | %s | %s |\n", num(small), years, gb("S.small4"),
             gb("P.small4")
      if (large > 0)
        printf "| on disk, %s employees, %d years | %s | %s |\n", num(large), years, gb("S.large4"),
               gb("P.large4")
      if (million > 0)
        printf "| on disk, %s employees, 6 months | %s | %s |\n", num(million), gb("S.million"),
               gb("P.million")

      printf "\n| target | SQLite | PostgreSQL | at most |\n|---|---|---|---|\n"
      printf "| run / bare scan, %s employees, %d years, ordinary index | %s | %s | %s |\n",
             num(small), years, ratio("S", "a", "d", r_scan, enough), pg ? ratio("P", "a", "d", r_scan, 0) : "-",
             r_scan
      printf "| run CPU time / bare scan CPU time | %s | %s | %s |\n", cpu_ratio("S", 1),
             pg ? cpu_ratio("P", 0) : "-", r_cpu
      printf "| PostgreSQL run / SQLite run, C.UTF-8, EMV empty at its last ANALYZE | | %s | %s |\n",
             pg_ratio(), r_pg
      printf "| RetDebug 1 / tracing off | %s | %s | %s |\n", ratio("S", "b", "a", r_trace, 1),
             pg ? ratio("P", "b", "a", r_trace, 1) : "-", r_trace
      if (large > 0)
        printf "| cost per employee at %s / at %s | %s | %s | %s |\n", num(large), num(small),
               growth("S", "al", large), pg ? growth("P", "al", large) : "-", r_growth
      if (million > 0)
        printf "| cost per employee at %s / at %s | %s | %s | %s |\n", num(million), num(small),
               growth("S", "m", million), pg ? growth("P", "m", million) : "-", r_growth
      printf "| %d years / 1 year | %s | %s | %s |\n", years, ratio("S", "a", "a1", r_hist, 1),
             pg ? ratio("P", "a", "a1", r_hist, 1) : "-", r_hist
      if (large > 0)
        printf "| peak memory at %s, any --jobs | %s | %s | %s MB |\n", num(large), peak("S", "al"),
               pg ? peak("P", "al") : "-", mb
      if (million > 0)
        printf "| peak memory at %s, any --jobs | %s | %s | %s MB |\n", num(million), peak("S", "m"),
               pg ? peak("P", "m") : "-", mb
      printf "\nFigures in parentheses are shown, not judged.\n"
      exit failed
    }' || report_status=$?
}

# --- SQLite --------------------------------------------------------------
prefix=S
echo "SQLite: creando las empresas ($small, $employees y $million empleados)..."
make_source "$work/src-small.db" "$small"
make_company "$work/small4.db" "$work/src-small.db" "$years"
make_company "$work/small1.db" "$work/src-small.db" 1
record_size small4 "$(sqlite_size "$work/small4.db")"
record_info rows "$(sqlite3 "$work/small4.db" "SELECT COUNT(*) FROM ACUMULADO")"
scan_cmd=(sqlite3 "$work/small4.db" "SELECT SUM(VALOR) FROM ACUMULADO")
measure_small "$work/small4.db" "$work/small1.db" reset_sqlite "$work/src-small.db"
if [ "$employees" -gt 0 ]; then
  make_source "$work/src-large.db" "$employees"
fi
if [ "$employees" -gt 0 ] && [ "$use_sqlite" = 1 ]; then
  make_company "$work/large4.db" "$work/src-large.db" "$years"
  record_size large4 "$(sqlite_size "$work/large4.db")"
  record_info rows_large "$(sqlite3 "$work/large4.db" "SELECT COUNT(*) FROM ACUMULADO")"
  measure_large "$work/large4.db" reset_sqlite "$work/src-large.db" "$employees" "$repeat" al
  # Room for the PostgreSQL company, made from the source.
  rm -f "$work/large4.db" "$work/large4.db-wal" "$work/large4.db-shm"
fi
[ "$million" -eq 0 ] || make_million_source "$work/src-million.db" "$work/src-small.db"
if [ "$million" -gt 0 ] && [ "$use_sqlite" = 1 ]; then
  start=$(now)
  make_million "$work/million.db" "$work/src-million.db"
  record_info load_million "$((($(now) - start) / 1000000000))"
  record_size million "$(sqlite_size "$work/million.db")"
  record_info rows_million "$(sqlite3 "$work/million.db" "SELECT COUNT(*) FROM ACUMULADO")"
  echo "SQLite: empresa de $million empleados en $((($(now) - start) / 1000000000)) s," \
    "$(($(sqlite_size "$work/million.db") / 1048576)) MB"
  scan_cmd=(sqlite3 "$work/million.db" "SELECT SUM(VALOR) FROM ACUMULADO")
  measure_large "$work/million.db" reset_sqlite "$work/src-million.db" "$million" 1 m scan
  # Room for the PostgreSQL copy.
  rm -f "$work/million.db" "$work/million.db-wal" "$work/million.db-shm"
fi

# --- PostgreSQL ----------------------------------------------------------
# The same companies copied into databases of a server reached through
# libpq's usual settings (PGHOST, PGUSER, ~/.pgpass), or of a cluster of
# the script's own.
pg_bindir=${SRFSN_PG_BINDIR:-/usr/lib/postgresql/15/bin}
as_server_user=()
[ "$(id -u)" -ne 0 ] || as_server_user=(runuser -u "${SRFSN_PG_OS_USER:-nobody}" --)

# A throwaway cluster in $work/pg with the server's defaults but for its
# Unix socket (no TCP port): the durability of a company's server.
start_own_cluster() {
  local dir="$work/pg"
  mkdir -p "$dir"
  # The server's user passes through the work directory to its own.
  chmod 711 "$work"
  [ "$(id -u)" -ne 0 ] || chown "${SRFSN_PG_OS_USER:-nobody}" "$dir"
  chmod 700 "$dir"
  "${as_server_user[@]}" "$pg_bindir/initdb" -D "$dir/data" -U srfsn -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=reject >"$dir/initdb.log" 2>&1 || return 1
  "${as_server_user[@]}" "$pg_bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir'" start >/dev/null || return 1
  own_cluster="$dir"
  export PGHOST="$dir" PGUSER=srfsn PGPORT=5432
}

pg_skip=""
if [ "$use_pg" != 1 ]; then
  pg_skip="PG=$use_pg"
elif ! command -v psql >/dev/null; then
  pg_skip="falta psql (postgresql-client)"
elif [ -z "${PGHOST:-}" ]; then
  if [ ! -x "$pg_bindir/initdb" ]; then
    pg_skip="PGHOST no esta definido y falta $pg_bindir/initdb"
  elif ! start_own_cluster; then
    pg_skip="no arranco el servidor propio: $(tail -q -n 1 "$work/pg/initdb.log" \
      "$work/pg/server.log" 2>/dev/null || true)"
  fi
fi
if [ -z "$pg_skip" ] && ! psql -d postgres -Atqc "SELECT 1" >/dev/null 2>"$work/pg.txt"; then
  pg_skip="no responde el servidor de PGHOST=$PGHOST: $(head -n 1 "$work/pg.txt")"
fi

pg_db() { echo "srfsn_bench_$$_$1"; }
pg_uri() { echo "postgresql:///$(pg_db "$1")"; }

# A table's columns for copying out of SQLite: dates as NULL when empty.
sqlite_columns() {
  sqlite3 "$1" "SELECT group_concat(CASE WHEN upper(type) = 'DATE'
    THEN 'NULLIF(' || name || ', '''')' ELSE name END, ', ') FROM pragma_table_info('$2')"
}
sqlite_names() {
  sqlite3 "$1" "SELECT group_concat(name, ', ') FROM pragma_table_info('$2')"
}

# Copies a table from SQLite ($1) into PostgreSQL ($2, a database name).
copy_table() {
  local from="$1" to="$2" table="$3" columns names
  # One sqlite3 at a time: two opening the same file at once can find it
  # locked while the first one reads its write-ahead log.
  columns=$(sqlite_columns "$from" "$table")
  names=$(sqlite_names "$from" "$table")
  sqlite3 -csv "$from" "SELECT $columns FROM $table" |
    psql -v ON_ERROR_STOP=1 -d "$to" -qc "\\copy $table ($names) FROM STDIN WITH (FORMAT csv)" ||
    die "no se pudo copiar $table a PostgreSQL"
}

# A new database of collation C.UTF-8 with srfsn's tables, without the
# company's history index.  EMV is left out of autovacuum: its statistics
# stay those of its last ANALYZE, when it was empty (reset_pg).
new_pg_company() {
  local key="$1" db
  db=$(pg_db "$key")
  psql -v ON_ERROR_STOP=1 -d postgres -qc "CREATE DATABASE $db TEMPLATE template0 ENCODING 'UTF8'
    LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'" >/dev/null || die "no se pudo crear la base $db"
  pg_databases+=("$db")
  "$srfsn" init --tables-only --db "$(pg_uri "$key")" >/dev/null 2>&1 || die "srfsn init fallo en $db"
  # srfsn's own index of that name, quoted or not, makes way for the
  # company's.
  psql -v ON_ERROR_STOP=1 -d "$db" -qc "SET client_min_messages = warning" \
    -c "DROP INDEX IF EXISTS \"ACUMULADO_EMP\"" \
    -c "DROP INDEX IF EXISTS ACUMULADO_EMP" \
    -c "ALTER TABLE EMV SET (autovacuum_enabled = false)" >/dev/null ||
    die "no se pudo preparar $db"
}

company_index() {
  psql -v ON_ERROR_STOP=1 -d "$1" -qc "SET maintenance_work_mem = '1GB'" \
    -c "CREATE INDEX ACUMULADO_EMP ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)" >/dev/null ||
    die "no se pudo crear el indice de la empresa en $1"
}

# A PostgreSQL company: srfsn init, the company's own history index, then
# the rows of the SQLite company $2.
make_pg_company() {
  local key="$1" from="$2" db t
  db=$(pg_db "$key")
  new_pg_company "$key"
  company_index "$db"
  for t in $(sqlite_tables "$from" "''"); do
    copy_table "$from" "$db" "$t"
  done
  psql -d "$db" -qc "VACUUM ANALYZE" >/dev/null || die "VACUUM ANALYZE fallo en $db"
}

# A PostgreSQL company of $3 years of history made from the SQLite source
# $2 as make_company makes it (a 29 February a year earlier is the 1st of
# March, as SQLite's date() gives it), so that the larger SQLite company
# can be removed before it is made; the history index is built after the
# history.
make_pg_years() {
  local key="$1" from="$2" n_years="$3" db t
  db=$(pg_db "$key")
  new_pg_company "$key"
  for t in $(sqlite_tables "$from" "''"); do
    copy_table "$from" "$db" "$t"
  done
  psql -v ON_ERROR_STOP=1 -d "$db" -qc "INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO,
      CONCEPTO, FECHA, VALOR)
    SELECT a.COD_ACUM, a.TIPO_NOM, a.EMPLEADO, a.CONCEPTO, d.FECHA, a.VALOR
    FROM EMP e JOIN ACUMULADO a ON rtrim(a.EMPLEADO) = rtrim(e.EMPLEADO)
      CROSS JOIN generate_series(1, $n_years - 1) y
      CROSS JOIN LATERAL (SELECT CASE WHEN to_char(a.FECHA, 'MM-DD') = '02-29'
        THEN make_date(extract(year FROM a.FECHA)::int - y, 3, 1)
        ELSE (a.FECHA - make_interval(years => y))::date END AS FECHA) d
    WHERE d.FECHA >= e.F_ANTIGUEDAD" >/dev/null || die "no se pudo cargar el historial en $db"
  company_index "$db"
  psql -d "$db" -qc "VACUUM ANALYZE" >/dev/null || die "VACUUM ANALYZE fallo en $db"
}

# The PostgreSQL company of $million employees from the SQLite source $2,
# as make_million does; the history index is built after the history.
make_pg_million() {
  local key="$1" from="$2" db t
  db=$(pg_db "$key")
  new_pg_company "$key"
  for t in $(sqlite_tables "$from" "'ACUMULADO', 'BENCH_MES'"); do
    copy_table "$from" "$db" "$t"
  done
  psql -v ON_ERROR_STOP=1 -d "$db" -qc "CREATE TABLE BENCH_MES (IDX INTEGER, COD_ACUM TEXT,
    CONCEPTO TEXT, FECHA DATE, VALOR DOUBLE PRECISION)" >/dev/null ||
    die "no se pudo crear BENCH_MES en $db"
  copy_table "$from" "$db" BENCH_MES
  psql -v ON_ERROR_STOP=1 -d "$db" -qc "INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO,
      CONCEPTO, FECHA, VALOR)
    SELECT m.COD_ACUM, 'ME', 'E' || lpad((k * $small + m.IDX)::text, 7, '0'), m.CONCEPTO,
           m.FECHA, m.VALOR
    FROM generate_series(0, $(million_copies) - 1) k CROSS JOIN BENCH_MES m
    WHERE k * $small + m.IDX <= $million" -c "DROP TABLE BENCH_MES" >/dev/null ||
    die "no se pudo cargar el historial en $db"
  company_index "$db"
  psql -d "$db" -qc "VACUUM ANALYZE" >/dev/null || die "VACUUM ANALYZE fallo en $db"
}

# Puts back what a run writes, from the source SQLite company $2, as
# reset_sqlite does; EMV is analyzed while empty and then filled.
reset_pg() {
  local uri="$1" src="$2" debug="$3" db t
  fresh_out
  db="${uri##*/}"
  psql -v ON_ERROR_STOP=1 -d "$db" -q -c "TRUNCATE EMP, EMV, VARCPT" -c "ANALYZE EMV" >/dev/null ||
    die "no se pudo restablecer $db"
  for t in EMP EMV VARCPT; do copy_table "$src" "$db" "$t"; done
  psql -v ON_ERROR_STOP=1 -d "$db" -q \
    -c "DELETE FROM VARCPT WHERE CONTEXTO = 'RET' AND CLAVE IN ('RetDebug', 'RetDebugEmp')" \
    -c "INSERT INTO VARCPT (CONTEXTO, CLAVE, VALOR) VALUES ('RET', 'RetDebug', '$debug'), ('RET', 'RetDebugEmp', '')" \
    -c "VACUUM ANALYZE EMP" -c "VACUUM ANALYZE VARCPT" >/dev/null || die "no se pudo restablecer $db"
}

# "collation rows_at_last_analyze rows_now" of a company's database and its
# EMV table, for the report.
pg_conditions() {
  psql -d "$1" -Atq -F ' ' -c "SELECT d.datcollate, c.reltuples::bigint, (SELECT COUNT(*) FROM EMV)
    FROM pg_database d, pg_class c WHERE d.datname = current_database()
    AND c.oid = to_regclass('EMV')"
}

pg_size() { psql -d "$1" -Atqc "SELECT pg_database_size(current_database())"; }

if [ -z "$pg_skip" ]; then
  probe=$(pg_db probe)
  psql -d postgres -qc "CREATE DATABASE $probe" >/dev/null 2>"$work/pg.txt" ||
    pg_skip="no se pudo crear una base: $(head -n 1 "$work/pg.txt")"
  if [ -z "$pg_skip" ]; then
    pg_databases+=("$probe")
    "$srfsn" init --tables-only --db "$(pg_uri probe)" >/dev/null 2>"$work/pg.txt" ||
      pg_skip="srfsn no acepta --db postgresql://: $(head -n 1 "$work/pg.txt")"
  fi
fi

if [ -z "$pg_skip" ]; then
  prefix=P
  # The server's CPU time is counted when it runs on this machine and its
  # data directory can be read.
  pg_postmaster=$(head -n 1 "$(psql -d postgres -Atqc "SHOW data_directory" 2>/dev/null)/postmaster.pid" \
    2>/dev/null) || pg_postmaster=""
  [ -n "$pg_postmaster" ] && [ -r "/proc/$pg_postmaster/stat" ] || pg_postmaster=""
  record_info server_cpu "$([ -n "$pg_postmaster" ] && echo 1 || echo 0)"
  record_info own_cluster "$([ -n "$own_cluster" ] && echo 1 || echo 0)"
  record_info version "$(psql -d postgres -Atqc "SHOW server_version" | awk '{ print $1 }')"
  measure_server=1
  echo "PostgreSQL: copiando las empresas..."
  make_pg_company small4 "$work/small4.db"
  make_pg_company small1 "$work/small1.db"
  rm -f "$work/small1.db"
  record_size small4 "$(pg_size "$(pg_db small4)")"
  scan_cmd=(psql -d "$(pg_db small4)" -Atqc "SELECT SUM(VALOR) FROM ACUMULADO")
  measure_small "$(pg_uri small4)" "$(pg_uri small1)" reset_pg "$work/src-small.db"
  record_info conditions "$(pg_conditions "$(pg_db small4)" | tr ' ' ',')"
  if [ "$employees" -gt 0 ]; then
    make_pg_years large4 "$work/src-large.db" "$years"
    record_size large4 "$(pg_size "$(pg_db large4)")"
    record_info rows_large "$(psql -d "$(pg_db large4)" -Atqc "SELECT COUNT(*) FROM ACUMULADO")"
    measure_large "$(pg_uri large4)" reset_pg "$work/src-large.db" "$employees" "$repeat" al
    psql -d postgres -qc "DROP DATABASE $(pg_db large4)" >/dev/null || true
    rm -f "$work/src-large.db"
  fi
  if [ "$million" -gt 0 ]; then
    start=$(now)
    make_pg_million million "$work/src-million.db"
    record_info load_million "$((($(now) - start) / 1000000000))"
    record_size million "$(pg_size "$(pg_db million)")"
    record_info rows_million "$(psql -d "$(pg_db million)" -Atqc "SELECT COUNT(*) FROM ACUMULADO")"
    echo "PostgreSQL: empresa de $million empleados en $((($(now) - start) / 1000000000)) s," \
      "$(($(pg_size "$(pg_db million)") / 1048576)) MB"
    scan_cmd=(psql -d "$(pg_db million)" -Atqc "SELECT SUM(VALOR) FROM ACUMULADO")
    measure_large "$(pg_uri million)" reset_pg "$work/src-million.db" "$million" 1 m scan
    record_info conditions_million "$(pg_conditions "$(pg_db million)" | tr ' ' ',')"
    psql -d postgres -qc "DROP DATABASE $(pg_db million)" >/dev/null || true
  fi
fi

print_report
exit "$report_status"
