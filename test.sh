#!/usr/bin/env bash
# Builds and runs every test. --sanitize builds into build-asan/ with ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_deps

build_dir=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  options=(-DDUNVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi

cmake -S . -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build_dir" --output-on-failure -j2
