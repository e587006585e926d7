#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then bash tools/setup.sh; else sudo bash tools/setup.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENMOOR_TESTS=OFF -DBRENMOOR_BENCH=OFF
cmake --build build -j "$(nproc)"
exec ./build/brenmoor "$@"
