#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang in build-fuzz/ and runs each
# one: first once over the inputs that once broke it (tests/fuzz/<target>),
# then for FUZZ_SECONDS seconds (default 10) from its seeds, all targets at
# the same time.  An input that breaks a target is kept in
# build-fuzz/crashes/<target>/; once the fault is mended it goes into
# tests/fuzz/<target>/, so that every later run (and the test suite) replays
# it first.  Without clang and its libFuzzer the script says so and does
# nothing, unless SRFSN_FUZZ_REQUIRED=1 (CI), where that is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-10}"
targets=(number picture date filter row)

probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if ! command -v clang++ >/dev/null ||
   ! echo "$probe" | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  if [ "${SRFSN_FUZZ_REQUIRED:-0}" = 1 ]; then
    echo "fuzz: falta clang con libFuzzer (paquetes clang y libclang-rt-dev)" >&2
    exit 1
  fi
  echo "fuzz: clang con libFuzzer no esta instalado; no se ejecutan los objetivos de fuzzing" >&2
  exit 0
fi

dir=build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DSRFSN_FUZZ=ON -DSRFSN_TESTS=OFF >/dev/null
cmake --build "$dir" --target srfsn_fuzzers

failed=0
for t in "${targets[@]}"; do
  bin="$dir/fuzz/fuzz_$t"
  mapfile -t regressions < <(find "tests/fuzz/$t" -type f 2>/dev/null | sort)
  if [ ${#regressions[@]} -gt 0 ] && ! "$bin" "${regressions[@]}" >"$dir/fuzz-$t-replay.log" 2>&1; then
    echo "fuzz: $t falla con una entrada de tests/fuzz/$t:" >&2
    tail -n 30 "$dir/fuzz-$t-replay.log" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/crashes/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  seeds=("fuzz/seeds/$t")
  [ -d "tests/fuzz/$t" ] && seeds+=("tests/fuzz/$t")
  "$dir/fuzz/fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -max_len=512 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$dir/crashes/$t/" -print_final_stats=1 \
    "$dir/corpus/$t" "${seeds[@]}" >"$dir/fuzz-$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz: $t $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$dir/fuzz-$t.log" |
      grep -o '[0-9]*$') entradas en ${seconds} s, sin fallas"
  else
    echo "fuzz: $t fallo; la entrada quedo en $dir/crashes/$t/:" >&2
    grep -E -A12 'regla rota|ERROR:|runtime error' "$dir/fuzz-$t.log" | head -n 40 >&2
    failed=1
  fi
done
exit "$failed"
