#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format; lists the files that do not.
# --fix rewrites them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
dunvik_packages=(clang-format)
ensure_deps

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
bad=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror --style=file "$file" 2>/dev/null || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Mise en forme différente de .clang-format (scripts/check-format.sh --fix la corrige) :" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
