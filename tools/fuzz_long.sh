#!/usr/bin/env bash
# Long fuzzing runs with libFuzzer. Builds every harness of fuzz/ with clang (coverage, AddressSanitizer
# and UndefinedBehaviorSanitizer) in build-fuzz/, then runs each for RUNS inputs or SECONDS_EACH
# seconds, whichever comes first, JOBS harnesses at a time.
#
#   tools/fuzz_long.sh                       every harness, 10,000,000 inputs each
#   tools/fuzz_long.sh gdl90_fuzz nmea_fuzz  only these
#   RUNS=1000000 SECONDS_EACH=600 JOBS=8 tools/fuzz_long.sh
#
# Each harness starts from its seeds (fuzz/seeds/<name>/) and what earlier runs kept
# (build-fuzz/fuzz/corpus/<name>/, which grows). Its log is build-fuzz/fuzz/logs/<name>.log; a finding
# is written to build-fuzz/fuzz/artifacts/<name>-crash-... (or -leak-, -timeout-, -oom-): turn it into
# a test or a seed once fixed. At the end one line per harness gives the inputs run and the outcome;
# the script fails when any harness found something.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build-fuzz}
runs=${RUNS:-10000000}
seconds=${SECONDS_EACH:-86400}
jobs=${JOBS:-4}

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
  mkdir -p "$build/fuzz/corpus/$name"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$build/fuzz/$name" -runs="$runs" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$name-" \
    "$build/fuzz/corpus/$name" "fuzz/seeds/$name" >"$build/fuzz/logs/$name.log" 2>&1
}
export -f run_one
export build runs seconds

status=0
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1

for name in "${names[@]}"; do
  log="$build/fuzz/logs/$name.log"
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if grep -q "^==[0-9]*==ERROR\|^SUMMARY: \|Test unit written to" "$log"; then
    outcome="FINDING (see $log)"
  elif grep -q "^Done [0-9]* runs" "$log"; then
    outcome="no finding"
  else
    outcome="did not finish (see $log)"
  fi
  printf '%-24s %12s inputs  %s\n' "$name" "${units:-?}" "$outcome"
done
exit $status
