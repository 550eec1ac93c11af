#!/usr/bin/env bash
# Builds the engine (Release, in build-bench) and links one benchmark driver against it.
# Usage: bench/build-driver.sh DRIVER-SOURCE OUTPUT
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-bench"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF \
  -DSORVANE_SKIP="text;diskimage" >/dev/null
cmake --build "$build" --target sorvane_engine sorvane_host >/dev/null
c++ -std=c++20 -O2 -I"$repo" "$1" "$repo/tests/fuzz/quiet_ui.cpp" \
  -Wl,--start-group "$build/engine/libsorvane_engine.a" "$build/engine/host/libsorvane_host.a" \
  "$build/engine/host/libsorvane_host_system.a" -Wl,--end-group \
  -o "$2"
