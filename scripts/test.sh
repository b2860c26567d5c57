#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the core tests under ASan and
# UBSan, the core and screen tests, the benchmarks once in smoke mode, each fuzz target for a
# bounded time (about a minute in all), then the Windows runner's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs" --output-on-failure
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" --output-on-failure
scripts/fuzz.sh
scripts/windows.sh
