#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build"
# SORVANE_SKIP_LABELS: a regular expression of test labels left out of this run (CI's sanitizer pass).
skip=()
[ -n "${SORVANE_SKIP_LABELS:-}" ] && skip=(-LE "$SORVANE_SKIP_LABELS")
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${skip[@]}"
