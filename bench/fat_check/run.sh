#!/usr/bin/env bash
# Our FAT check against fsck.fat -n on the same 1 GiB FAT16 volume of about 20,000 files.
# Usage: bench/fat_check/run.sh [work-dir] [rounds]
# Builds the engine (Release) in build-bench, makes the image once in the work directory (kept for the
# next run), then times both checkers alternately and prints the median wall times, their ratio and the
# peak memory of each.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/sorvane-bench-fat}
rounds=${2:-5}
mkdir -p "$work"

bash "$repo/scripts/install-deps.sh" --bench
bash "$repo/bench/build-driver.sh" "$repo/bench/fat_check/fat_check_bench.cpp" "$work/fat_check_bench"

disk="$work/disk.img"
volume="$work/volume.img"
if [ ! -f "$volume" ]; then
  echo "making the volume (once)..."
  heads=64 sectors=63
  cylinders=$(( (1024 * 1024 * 1024 / 512 + 63) / (heads * sectors) + 1 ))
  truncate -s $(( cylinders * heads * sectors * 512 )) "$disk"
  printf 'n\np\n1\n\n\nt\n6\nw\n' | fdisk -c=dos -u=cylinders -H $heads -S $sectors "$disk" >/dev/null 2>&1
  start=$sectors
  count=$(( cylinders * heads * sectors - sectors ))
  mkfs.fat -F 16 --offset $start -n BENCH "$disk" $(( count / 2 )) >/dev/null
  # 200 directories of 100 files each, sizes 0 to 16 KiB, some with long names, in one mcopy.
  tree="$work/tree"
  rm -rf "$tree"
  python3 - "$tree" <<'PY'
import os, random, sys
random.seed(7)
root = sys.argv[1]
for d in range(200):
    sub = os.path.join(root, "DIR%03d" % d if d % 3 else "Directory number %d" % d)
    os.makedirs(sub)
    for f in range(100):
        name = "F%05d.DAT" % (d * 100 + f) if f % 4 else "A longer file name %d.data" % f
        with open(os.path.join(sub, name), "wb") as out:
            out.write(os.urandom(random.randint(0, 16384)))
PY
  MTOOLS_SKIP_CHECK=1 mcopy -s -i "$disk@@$((start * 512))" "$tree"/* ::/
  rm -rf "$tree"
  dd if="$disk" of="$volume" bs=512 skip=$start count=$count conv=sparse status=none
fi

echo "fsck.fat:    $(fsck.fat -n "$volume" | tail -n 1)"
echo "our check:   $("$work/fat_check_bench" "$disk")"

source "$repo/bench/timing.sh"
ours=() theirs=() ourMem=0 theirMem=0
for _ in $(seq "$rounds"); do
  read -r t m < <(timed "$work/fat_check_bench" "$disk"); ours+=("$t"); ourMem=$m
  read -r t m < <(timed fsck.fat -n "$volume"); theirs+=("$t"); theirMem=$m
done
ourMedian=$(median "${ours[@]}")
theirMedian=$(median "${theirs[@]}")
echo "rounds: $rounds"
echo "our check:   ${ourMedian} s (runs: ${ours[*]}), peak memory ${ourMem} KiB"
echo "fsck.fat -n: ${theirMedian} s (runs: ${theirs[*]}), peak memory ${theirMem} KiB"
awk -v a="$ourMedian" -v b="$theirMedian" 'BEGIN { if (b > 0) printf "ratio (ours / fsck.fat): %.2f\n", a / b }'
