#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, once with AddressSanitizer and
# UndefinedBehaviorSanitizer. Tests run under a private session bus and a virtual X display. Last,
# the fuzz harnesses are built with clang's libFuzzer and each is run for a few seconds
# (tools/fuzz_long.sh runs them for long).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then bash tools/setup.sh; else sudo bash tools/setup.sh; fi

jobs=$(nproc)
run_tests() {
  local dir=$1
  # Each test program gets its own display; -a picks a free server number.
  dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
run_tests build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRENMOOR_SANITIZE=ON -DBRENMOOR_BENCH=OFF
cmake --build build-asan -j "$jobs"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  run_tests build-asan

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRENMOOR_FUZZ=ON -DBRENMOOR_TESTS=OFF -DBRENMOOR_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz_harnesses
ctest --test-dir build-fuzz -L fuzz -j "$jobs" --output-on-failure --timeout 300
