#!/usr/bin/env bash
# Builds the engine (Release, in build-bench) and links one benchmark driver against it.
# Usage: bench/build-driver.sh DRIVER-SOURCE OUTPUT
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-bench"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF \
  -DSORVANE_SKIP="text;diskimage" >/dev/null
cmake --build "$build" --target sorvane_ops sorvane_host_system >/dev/null
# The engine is one library per area (engine/CMakeLists.txt), in one group with the platform layer's
# library; the platform file that provides DefaultPlatform() is compiled in, as the programs get it.
areas=()
for area in ops move convert fat hpfs recovery table base; do areas+=("$build/engine/libsorvane_$area.a"); done
c++ -std=c++20 -O2 -D_FILE_OFFSET_BITS=64 -I"$repo" "$1" "$repo/tests/fuzz/quiet_ui.cpp" \
  "$repo/engine/host/host_platform.cpp" \
  -Wl,--start-group "${areas[@]}" "$build/engine/host/libsorvane_host_system.a" -Wl,--end-group \
  -o "$2"
