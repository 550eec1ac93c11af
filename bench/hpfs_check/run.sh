#!/usr/bin/env bash
# Our HPFS check against reading every file's data once (the I/O floor) and against the Linux kernel's
# mount and full listing, on the same 1 GiB HPFS volume of 20,000 files.
# Usage: bench/hpfs_check/run.sh [work-dir] [rounds]
# Builds the engine driver (Release, in build-bench) and the volume and kernel tools (Release, in
# build-bench-hpfs), makes the image once in the work directory (kept for the next run), then times our
# check and the floor alternately with the image's page cache dropped before each run, prints the median
# wall times, their ratio and the peak memory of each, the requests the check made of the disk against one
# ascending sweep over the sectors it read, and finally one timing of the kernel.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/sorvane-bench-hpfs}
rounds=${2:-5}
mkdir -p "$work"

bash "$repo/scripts/install-deps.sh" --bench
bash "$repo/bench/build-driver.sh" "$repo/bench/hpfs_check/hpfs_check_bench.cpp" "$work/hpfs_check_bench"
cc -O2 "$repo/bench/hpfs_check/read_runs.c" -o "$work/read_runs"

# The builder and the kernel oracle come from the test tree; every other test area is left out.
tools="$repo/build-bench-hpfs"
skip="diskimage;gui;resources;dos"
for area in "$repo"/tests/*/; do
  name=$(basename "$area")
  case "$name" in support | hpfs_builder | kernel_oracle | hpfs) ;; *) skip="$skip;tests/$name" ;; esac
done
cmake -S "$repo" -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_SKIP="$skip" >/dev/null
cmake --build "$tools" --target hpfs_bench_volume hpfs_bench_kernel hpfs_probe >/dev/null
bash "$repo/tests/kernel_oracle/prepare.sh" "$tools/kernel_oracle" "$tools/tests/kernel_oracle/hpfs_probe" \
  "$repo/tests/kernel_oracle/init.sh"

disk="$work/disk.img"
runs="$work/runs.txt"
if [ ! -f "$disk" ] || [ ! -f "$runs" ]; then
  echo "making the volume (once)..."
  "$tools/tests/hpfs/hpfs_bench_volume" "$disk" "$runs"
fi

source "$repo/bench/timing.sh"

echo "our check: $("$work/hpfs_check_bench" "$disk")"
echo "floor:     $("$work/read_runs" "$disk" "$runs")"
ours=() floor=() warm=() ourMem=0 floorMem=0
for _ in $(seq "$rounds"); do
  drop_cache "$disk"
  read -r t m < <(timed "$work/hpfs_check_bench" "$disk"); ours+=("$t"); ourMem=$m
  read -r t m < <(timed "$work/hpfs_check_bench" "$disk"); warm+=("$t")
  drop_cache "$disk"
  read -r t m < <(timed "$work/read_runs" "$disk" "$runs"); floor+=("$t"); floorMem=$m
done
ourMedian=$(median "${ours[@]}")
floorMedian=$(median "${floor[@]}")
echo "rounds: $rounds (page cache dropped before each timed run)"
echo "our check:        ${ourMedian} s (runs: ${ours[*]}), peak memory ${ourMem} KiB"
echo "our check, warm:  $(median "${warm[@]}") s (runs: ${warm[*]})"
echo "reading the data: ${floorMedian} s (runs: ${floor[*]}), peak memory ${floorMem} KiB"
awk -v a="$ourMedian" -v b="$floorMedian" 'BEGIN { if (b > 0) printf "ratio (check / floor): %.2f\n", a / b }'

# The kernel under qemu (software emulation): one boot with the volume and one with a single file.
start=63
sectors=$((2 * 1024 * 1024))
"$tools/tests/hpfs/hpfs_bench_kernel" "$disk" "$start" "$sectors" "$work"
