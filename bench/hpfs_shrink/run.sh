#!/usr/bin/env bash
# Our HPFS shrink against copying the data it must move with dd conv=fsync (the I/O floor), on a 2 GiB
# HPFS volume about 40 % full shrunk to 1.2 GiB, with large files and a directory of 2,000 files whose
# dirblks lie outside the band past the new end.
# Usage: bench/hpfs_shrink/run.sh [work-dir] [rounds]
# Builds the engine driver (Release, in build-bench) and the volume tool (Release, in build-bench-hpfs),
# makes the image once in the work directory (kept for the next run), then, each round, shrinks a fresh
# copy and copies as many sectors as lie past the new end with dd, the page cache dropped before each timed
# run; prints the median wall times, their ratio and the peak memory of each, the requests each shrink made
# of the disk (reads, writes, sectors read, sectors read again, seek distance) against one sweep over the
# volume's metadata, and checks the last shrunk copy with the engine's check.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/sorvane-bench-hpfs-shrink}
rounds=${2:-5}
mkdir -p "$work"

bash "$repo/scripts/install-deps.sh" --bench
bash "$repo/bench/build-driver.sh" "$repo/bench/hpfs_resize_bench.cpp" "$work/hpfs_shrink_bench"
bash "$repo/bench/build-driver.sh" "$repo/bench/hpfs_check/hpfs_check_bench.cpp" "$work/hpfs_check_bench"
bash "$repo/bench/build-driver.sh" "$repo/bench/finish_question_bench.cpp" "$work/finish_question_bench"

tools="$repo/build-bench-hpfs"
skip="diskimage;gui;resources;dos"
for area in "$repo"/tests/*/; do
  name=$(basename "$area")
  case "$name" in support | hpfs_builder | kernel_oracle | hpfs | hpfs_grow | hpfs_shrink | convert) ;; *) skip="$skip;tests/$name" ;; esac
done
cmake -S "$repo" -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_SKIP="$skip" >/dev/null
cmake --build "$tools" --target hpfs_shrink_bench_volume >/dev/null

start=63
new=$((1228 * 2048))
base="$work/base.img"
if [ ! -f "$base" ]; then
  echo "making the volume (once)..."
  "$tools/tests/hpfs_shrink/hpfs_shrink_bench_volume" "$base.new" "$new" >"$work/volume.txt"
  cat "$work/volume.txt"
  mv "$base.new" "$base"
fi
past=$(sed -n 's/.*; \([0-9]*\) sectors past sector.*/\1/p' "$work/volume.txt")
# The requests of the check that opens the shrink, and of one ascending sweep over the metadata it reads
# (the floor of the shrink's reading of metadata).
checked=$("$work/hpfs_check_bench" "$base")
echo "the volume, checked (counted, not timed): $checked"

disk="$work/disk.img"
copy="$work/floor.img"
source "$repo/bench/timing.sh"

ours=() floor=() ourMem=0 floorMem=0
for _ in $(seq "$rounds"); do
  cp --sparse=always "$base" "$disk"
  rm -f "$copy"
  sync
  drop_cache "$base" "$disk"
  read -r t m < <(timed "$work/hpfs_shrink_bench" "$disk" "$new"); ours+=("$t"); ourMem=$m
  echo "our shrink: $(cat "$work/run.out")"
  drop_cache "$base"
  read -r t m < <(timed dd if="$base" of="$copy" bs=1M iflag=skip_bytes,count_bytes skip=$(((start + new) * 512)) \
    count=$((past * 512)) conv=fsync status=none); floor+=("$t"); floorMem=$m
done
echo "the shrunk volume, checked: $("$work/hpfs_check_bench" "$disk")"
ourMedian=$(median "${ours[@]}")
floorMedian=$(median "${floor[@]}")
echo "rounds: $rounds (page cache dropped before each timed run)"
echo "our shrink:                 ${ourMedian} s (runs: ${ours[*]}), peak memory ${ourMem} KiB"
echo "copying what moves (dd):    ${floorMedian} s (runs: ${floor[*]}), peak memory ${floorMem} KiB"
awk -v a="$ourMedian" -v b="$floorMedian" 'BEGIN { if (b > 0) printf "ratio (shrink / floor): %.2f\n", a / b }'

# A shrink cut off in its first window of moves, as a power loss cuts it: the next start's question whether
# to finish it, from a cold cache, against the sectors one check of the volume reads.
cut="$work/cut.img"
cp --sparse=always "$base" "$cut"
"$work/finish_question_bench" cut "$cut" "$new"
drop_cache "$cut"
"$work/finish_question_bench" ask "$cut" | tee "$work/question.out"
sectors() { sed -n "s/^$1: .* write requests, \([0-9]*\) sectors read.*/\1/p" | head -1; }
checkSectors=$(printf '%s\n' "$checked" | sectors "the check")
questionSectors=$(sectors "the open and the question" <"$work/question.out")
awk -v q="$questionSectors" -v c="$checkSectors" \
  'BEGIN { if (c > 0) printf "sectors read to the question / one check of the volume: %.2f (aim: at most 1.3)\n", q / c }'
