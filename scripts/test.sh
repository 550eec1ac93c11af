#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build"
# The engine's areas depend one way only, in their includes and in what their libraries need.
python3 scripts/check_engine_layers.py --build "$build"
# SORVANE_ONLY_LABELS / SORVANE_SKIP_LABELS: regular expressions of the test labels this run is limited to
# or leaves out (CI splits the tests between its two builds with them).
labels=()
[ -n "${SORVANE_ONLY_LABELS:-}" ] && labels+=(-L "$SORVANE_ONLY_LABELS")
[ -n "${SORVANE_SKIP_LABELS:-}" ] && labels+=(-LE "$SORVANE_SKIP_LABELS")
# Two tests more than cores: the tests wait on fsync and on the tools they start often enough to leave a
# core idle otherwise.
ctest --test-dir "$build" --output-on-failure -j "$(( $(nproc) + 2 ))" "${labels[@]}"
