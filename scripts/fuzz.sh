#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a few seconds (first
# argument, default 10) on its corpus in fuzz/corpus/, so that they keep building and finding nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_deps
seconds=${1:-10}

options=()
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDUNVIK_FUZZ=ON -DDUNVIK_GUI=OFF -DCMAKE_BUILD_TYPE=Debug "${options[@]}"
cmake --build build-fuzz --target dir_fuzz registry_fuzz content_fuzz png_fuzz game_text_fuzz
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in dir registry content png game_text; do
  # New inputs go to a folder of the run's own; the corpus in the tree is only read.
  found=$(mktemp -d)
  trap 'rm -rf "$found"' EXIT
  echo "Fuzzing ${target}_fuzz for ${seconds} s"
  build-fuzz/bin/${target}_fuzz -max_total_time="$seconds" -print_final_stats=0 "$found" "fuzz/corpus/$target"
  rm -rf "$found"
done
