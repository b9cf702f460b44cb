#!/usr/bin/env bash
# Builds and runs every test. --sanitize builds into build-asan/ with ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build
options=()
case "$#:${1:-}" in
  0:) ;;
  1:--sanitize)
    build_dir=build-asan
    options=(-DDUNVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    ;;
  *)
    echo "Argument inconnu : $*" >&2
    echo "Utilisation : ./test.sh [--sanitize]" >&2
    exit 2
    ;;
esac
source scripts/deps.sh
ensure_deps

# A compiler cache, where the machine has one, spares rebuilding what did not change; paths are
# taken from the project's folder so that every clone shares it.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
fi
cmake -S . -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build_dir" --output-on-failure -j2
