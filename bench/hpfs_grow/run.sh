#!/usr/bin/env bash
# Our HPFS grow against reading the added sectors once (dd, the I/O floor of its surface test), on the
# 1 GiB HPFS volume of 20,000 files of the check benchmark, grown by 512 MiB into sectors that hold data
# (not holes of a sparse file).
# Usage: bench/hpfs_grow/run.sh [work-dir] [rounds]
# Builds the engine driver (Release, in build-bench) and the volume tool (Release, in build-bench-hpfs),
# makes the image once in the work directory (kept for the next run), then, each round, grows a fresh copy
# and reads the added sectors with dd, the page cache dropped before each timed run; prints the median wall
# times, their ratio and the peak memory of each, and checks the last grown copy with the engine's check.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/sorvane-bench-hpfs-grow}
rounds=${2:-5}
mkdir -p "$work"

bash "$repo/scripts/install-deps.sh" --bench
bash "$repo/bench/build-driver.sh" "$repo/bench/hpfs_resize_bench.cpp" "$work/hpfs_grow_bench"
bash "$repo/bench/build-driver.sh" "$repo/bench/hpfs_check/hpfs_check_bench.cpp" "$work/hpfs_check_bench"

tools="$repo/build-bench-hpfs"
skip="diskimage;gui;resources;dos"
for area in "$repo"/tests/*/; do
  name=$(basename "$area")
  case "$name" in support | hpfs_builder | kernel_oracle | hpfs) ;; *) skip="$skip;tests/$name" ;; esac
done
cmake -S "$repo" -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_SKIP="$skip" >/dev/null
cmake --build "$tools" --target hpfs_bench_volume >/dev/null

start=63
old=$((2 * 1024 * 1024))
added=$((1024 * 1024))
new=$((old + added))
base="$work/base.img"
if [ ! -f "$base" ]; then
  echo "making the volume (once)..."
  "$tools/tests/hpfs/hpfs_bench_volume" "$base" "$work/runs.txt"
  # The added sectors hold bytes, as a disk's do: written, not left as holes.
  dd if=/dev/zero of="$base" bs=512 seek=$((start + old)) count=$((added + 64)) conv=notrunc,fsync status=none
fi

disk="$work/disk.img"
source "$repo/bench/timing.sh"

ours=() floor=() ourMem=0 floorMem=0
for _ in $(seq "$rounds"); do
  cp --sparse=always "$base" "$disk"
  sync
  drop_cache "$base" "$disk"
  read -r t m < <(timed "$work/hpfs_grow_bench" "$disk" "$new"); ours+=("$t"); ourMem=$m
  echo "our grow: $(cat "$work/run.out")"
  drop_cache "$base" "$disk"
  read -r t m < <(timed dd if="$base" of=/dev/null bs=1M iflag=skip_bytes skip=$(((start + old) * 512)) \
    count=$((added / 2048)) status=none); floor+=("$t"); floorMem=$m
done
echo "the grown volume, checked: $("$work/hpfs_check_bench" "$disk")"
ourMedian=$(median "${ours[@]}")
floorMedian=$(median "${floor[@]}")
echo "rounds: $rounds (page cache dropped before each timed run)"
echo "our grow:              ${ourMedian} s (runs: ${ours[*]}), peak memory ${ourMem} KiB"
echo "reading the added part: ${floorMedian} s (runs: ${floor[*]}), peak memory ${floorMem} KiB"
awk -v a="$ourMedian" -v b="$floorMedian" 'BEGIN { if (b > 0) printf "ratio (grow / floor): %.2f\n", a / b }'
