#!/usr/bin/env bash
# Long fuzzing runs with libFuzzer. Builds every harness of fuzz/ with clang (coverage, AddressSanitizer
# and UndefinedBehaviorSanitizer) in build-fuzz/, then runs each for RUNS inputs or SECONDS_EACH
# seconds, whichever comes first, JOBS harnesses at a time.
#
#   tools/fuzz_long.sh                       every harness, 10,000,000 inputs each
#   tools/fuzz_long.sh gdl90_fuzz nmea_fuzz  only these
#   RUNS=1000000 SECONDS_EACH=600 JOBS=8 tools/fuzz_long.sh
#   WORKERS=3 tools/fuzz_long.sh search_text_fuzz   three processes share one harness's RUNS and corpus
#
# Each harness starts from its seeds (fuzz/seeds/<name>/) and what earlier runs kept
# (build-fuzz/fuzz/corpus/<name>/, which grows). Its logs are in build-fuzz/fuzz/logs/<name>/; a finding
# is written to build-fuzz/fuzz/artifacts/<name>-crash-... (or -leak-, -timeout-, -oom-): turn it into
# a test or a seed once fixed. At the end one line per harness gives the inputs run and the outcome;
# the script fails when any harness found something.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${BUILD:-build-fuzz}")
runs=${RUNS:-10000000}
seconds=${SECONDS_EACH:-86400}
jobs=${JOBS:-4}
workers=${WORKERS:-1}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRENMOOR_FUZZ=ON -DBRENMOOR_TESTS=OFF -DBRENMOOR_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-4}" --target fuzz_harnesses

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
mkdir -p "$build/fuzz/logs" "$build/fuzz/artifacts"

run_one() {
  local name=$1
  local top=$PWD
  local extra=()
  # A search reads at most 256 characters (1,024 bytes of UTF-8): longer inputs test nothing more.
  [ "$name" = search_text_fuzz ] && extra+=(-max_len=1024)
  mkdir -p "$build/fuzz/corpus/$name" "$build/fuzz/logs/$name"
  rm -f "$build/fuzz/logs/$name"/*.log
  if [ "$workers" -le 1 ]; then
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$build/fuzz/$name" -runs="$runs" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$name-" "${extra[@]}" \
      "$build/fuzz/corpus/$name" "fuzz/seeds/$name" >"$build/fuzz/logs/$name/0.log" 2>&1
  else
    # Each worker runs its share of the inputs and writes its log (fuzz-N.log) where it starts.
    (cd "$build/fuzz/logs/$name" && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$build/fuzz/$name" \
      -jobs="$workers" -workers="$workers" -runs=$(( (runs + workers - 1) / workers )) -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$name-" "${extra[@]}" \
      "$build/fuzz/corpus/$name" "$top/fuzz/seeds/$name" >supervisor.txt 2>&1)
  fi
}
export -f run_one
export build runs seconds workers

status=0
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1

for name in "${names[@]}"; do
  logs=("$build/fuzz/logs/$name"/*.log)
  units=0
  outcome="no finding"
  for log in "${logs[@]}"; do
    [ -f "$log" ] || { outcome="did not run"; continue; }
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    units=$((units + ${n:-0}))
    if grep -q "^==[0-9]*==ERROR\|^SUMMARY: \|Test unit written to" "$log"; then
      outcome="FINDING (see $log)"
    elif ! grep -q "^Done [0-9]* runs" "$log" && [ "$outcome" = "no finding" ]; then
      outcome="did not finish (see $log)"
    fi
  done
  printf '%-24s %12s inputs  %s\n' "$name" "$units" "$outcome"
done
exit $status
