#!/usr/bin/env bash
# Our FAT-to-HPFS conversion against fsck.fat -n on the same 1 GiB FAT16 volume of about 20,000 files: both
# read the whole directory tree once; the conversion also writes every new structure, durably.
# Usage: bench/convert/run.sh [work-dir] [rounds]
# Installs what it needs, builds the engine driver (Release, in build-bench), makes the image once in the
# work directory (kept for the next run), then in each round times fsck.fat -n on the volume and the
# conversion of a fresh copy, both with the page cache dropped first, and prints the median wall times,
# their ratio and the peak memory of each, and the partition type the last conversion left.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/sorvane-bench-convert}
rounds=${2:-3}
mkdir -p "$work"

bash "$repo/scripts/install-deps.sh" --bench
bash "$repo/bench/build-driver.sh" "$repo/bench/convert/convert_bench.cpp" "$work/convert_bench"

heads=64 sectors=63
cyl=$((heads * sectors))
disk="$work/disk.img"
volume="$work/volume.img"
start=$sectors
if [ ! -f "$volume" ]; then
  echo "making the volume (once)..."
  rm -f "$disk"
  partCyls=$(( (1024 * 1024 * 1024 / 512 + sectors) / cyl ))
  truncate -s $((partCyls * cyl * 512)) "$disk"
  printf 'n\np\n1\n1\n%d\nt\n6\nw\n' "$partCyls" | fdisk -c=dos -u=cylinders -H $heads -S $sectors "$disk" >/dev/null 2>&1
  count=$((partCyls * cyl - sectors))
  mkfs.fat -F 16 -s 64 --offset $start -n BENCH "$disk" $((count / 2)) >/dev/null 2>&1
  # 20,000 files of 1 to 60 KiB in 100 directories (about 600 MiB), a fifth with long names, in one mcopy.
  tree="$work/tree"
  rm -rf "$tree"
  python3 - "$tree" <<'PY'
import os, random, sys
random.seed(17)
root = sys.argv[1]
for d in range(100):
    sub = os.path.join(root, "DIR%02d" % d if d % 5 else "Directory number %d" % d)
    os.makedirs(sub)
    for f in range(200):
        name = "F%05d.DAT" % (d * 200 + f) if f % 5 else "A longer file name %d.data" % f
        with open(os.path.join(sub, name), "wb") as out:
            out.write(os.urandom(random.randint(1024, 60 * 1024)))
PY
  MTOOLS_SKIP_CHECK=1 mcopy -s -i "$disk@@$((start * 512))" "$tree"/* ::/
  rm -rf "$tree"
  dd if="$disk" of="$volume" bs=512 skip=$start count=$((partCyls * cyl - sectors)) conv=sparse status=none
fi

source "$repo/bench/timing.sh"
fsckRun() { fsck.fat -n "$volume" >/dev/null; }

fsck=() conv=() fsckMem=0 convMem=0
for _ in $(seq "$rounds"); do
  cp --sparse=always "$disk" "$work/copy.img"
  drop_cache "$volume"
  read -r t m < <(timed fsck.fat -n "$volume"); fsck+=("$t"); fsckMem=$m
  drop_cache "$work/copy.img"
  read -r t m < <(timed "$work/convert_bench" "$work/copy.img"); conv+=("$t"); convMem=$m
done
fsckMedian=$(median "${fsck[@]}")
convMedian=$(median "${conv[@]}")
echo "rounds: $rounds (page cache dropped before each timed run)"
echo "conversion:   ${convMedian} s (runs: ${conv[*]}), peak memory ${convMem} KiB"
echo "fsck.fat -n:  ${fsckMedian} s (runs: ${fsck[*]}), peak memory ${fsckMem} KiB"
awk -v a="$convMedian" -v b="$fsckMedian" 'BEGIN { if (b > 0) printf "ratio (conversion / fsck.fat): %.2f\n", a / b }'
echo "partition type after the conversion: $(sfdisk --part-type "$work/copy.img" 1)"
