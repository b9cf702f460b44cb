#!/usr/bin/env bash
# Builds the program and starts it, with the archive given, if any.
set -euo pipefail
# The archive is named from the caller's folder; the build runs in the project's.
archive=()
[ $# -gt 0 ] && archive=("$(realpath -m -- "$1")")
cd "$(dirname "$0")"
# Said before the build, which takes minutes on a new machine, rather than after it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Aucun affichage graphique (ni DISPLAY ni WAYLAND_DISPLAY)." >&2
  echo "Sans écran, lancez : xvfb-run ./run.sh ${1:-}" >&2
  exit 1
fi
source scripts/deps.sh
ensure_deps

cmake -S . -B build -G Ninja
cmake --build build
exec build/bin/dunvik "${archive[@]}"
