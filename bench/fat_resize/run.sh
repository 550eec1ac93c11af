#!/usr/bin/env bash
# Our FAT resize against fatresize on copies of the same 1 GiB FAT16 volume of about 8,000 files (700 MiB).
# Usage: bench/fat_resize/run.sh [work-dir] [rounds]
# Installs what it needs, builds the engine (Release) in build-bench, makes the image once in
# the work directory (kept for the next run), then grows and shrinks fresh copies with each tool, `rounds`
# times each (3 by default), and prints the median wall times, their ratio, and for each tool's last result
# whether fsck.fat -n is clean and every file's hash survived.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/sorvane-bench-resize}
rounds=${2:-3}
mkdir -p "$work"

bash "$repo/scripts/install-deps.sh" --bench

bash "$repo/bench/build-driver.sh" "$repo/bench/fat_resize/fat_resize_bench.cpp" "$work/fat_resize_bench"

# A 2 GiB disk of 64 heads and 63 sectors (cylinders of 4,032 sectors); the partition from sector 63 fills
# 1 GiB, with the rest of the disk free to grow into. 32 KiB clusters: with 16 KiB ones a 1 GiB FAT16 volume
# is as large as FAT16 gets, and neither tool could grow it without turning it into FAT32.
heads=64 sectors=63
cyl=$((heads * sectors))
disk="$work/disk.img"
hashes="$work/hashes.txt"
start=$sectors
if [ ! -f "$hashes" ]; then
  echo "making the volume (once)..."
  rm -f "$disk"
  truncate -s $((2048 * 1024 * 1024)) "$disk"
  partCyls=$(( (1024 * 1024 * 1024 / 512 + sectors) / cyl ))
  printf 'n\np\n1\n1\n%d\nt\n6\nw\n' "$partCyls" | fdisk -c=dos -u=cylinders -H $heads -S $sectors "$disk" >/dev/null 2>&1
  count=$((partCyls * cyl - sectors))
  mkfs.fat -F 16 -s 64 --offset $start -n BENCH "$disk" $((count / 2)) >/dev/null 2>&1
  # 9,000 files of 1 to 190 KiB in 90 directories (850 MiB), a fifth with long names, in one mcopy; then
  # every eighth file goes, leaving about 8,000 files and 750 MiB spread over the whole used area.
  tree="$work/tree"
  rm -rf "$tree"
  python3 - "$tree" <<'PY'
import os, random, sys
random.seed(11)
root = sys.argv[1]
for d in range(90):
    sub = os.path.join(root, "DIR%02d" % d if d % 5 else "Directory number %d" % d)
    os.makedirs(sub)
    for f in range(100):
        name = "F%05d.DAT" % (d * 100 + f) if f % 5 else "A longer file name %d.data" % f
        with open(os.path.join(sub, name), "wb") as out:
            out.write(os.urandom(random.randint(1024, 190 * 1024)))
PY
  target="$disk@@$((start * 512))"
  MTOOLS_SKIP_CHECK=1 mcopy -s -i "$target" "$tree"/* ::/
  (cd "$tree" && find . -type f | sort | awk 'NR % 8 == 0') | sed 's|^\./|::/|' > "$work/delete.txt"
  xargs -d '\n' -a "$work/delete.txt" env MTOOLS_SKIP_CHECK=1 mdel -i "$target"
  rm -rf "$tree"
  mkdir "$tree"
  MTOOLS_SKIP_CHECK=1 mcopy -s -n -i "$target" ::/ "$tree/"
  (cd "$tree" && find . -type f -print0 | sort -z | xargs -0 sha256sum) > "$hashes"
  rm -rf "$tree"
fi
size=$(sfdisk --dump "$disk" | awk -F'size=' '/start=/ { split($2, a, ","); print a[1] + 0; exit }')
echo "volume: $(wc -l < "$hashes") files,$(MTOOLS_SKIP_CHECK=1 mdir -/ -i "$disk@@$((start * 512))" ::/ | tail -n 2 | tr -s ' ' | paste -sd ',')"

# Whether the partition of a disk image is clean and holds every file as before: "fsck clean|NOT clean,
# hashes equal|DIFFER".
verify() {
  local img=$1 out="$work/verify"
  local n
  n=$(sfdisk --dump "$img" | awk -F'size=' '/start=/ { split($2, a, ","); print a[1] + 0; exit }')
  dd if="$img" of="$out.vol" bs=512 skip=$start count="$n" conv=sparse status=none
  local fsck
  if fsck.fat -n "$out.vol" >"$out.fsck" 2>&1; then
    fsck="clean"
  else
    fsck="NOT clean ($(sed -n 2p "$out.fsck"))"
  fi
  rm -rf "$out.tree" && mkdir "$out.tree"
  local files="hashes DIFFER"
  if MTOOLS_SKIP_CHECK=1 mcopy -s -n -i "$img@@$((start * 512))" ::/ "$out.tree/" 2>/dev/null &&
     (cd "$out.tree" && find . -type f -print0 | sort -z | xargs -0 sha256sum) | cmp -s - "$hashes"; then
    files="hashes equal"
  fi
  rm -rf "$out.tree" "$out.vol"
  echo "$n sectors, fsck.fat -n $fsck, $files"
}

source "$repo/bench/timing.sh"

# One timed run of a command, this script's own (a fatresize run may fail without ending it): prints the
# seconds; its output goes to run.out.
timed() {
  local begin end
  begin=$(date +%s%N)
  "$@" >"$work/run.out" 2>&1 || { echo "failed: $*" >&2; cat "$work/run.out" >&2; }
  end=$(date +%s%N)
  awk -v n=$((end - begin)) 'BEGIN { printf "%.2f", n / 1e9 }'
}

run_case() {
  local what=$1 sectors=$2 ours=() theirs=() taken=0 ourOut
  for _ in $(seq "$rounds"); do
    cp --sparse=always "$disk" "$work/ours.img"
    ours+=("$(timed "$work/fat_resize_bench" "$work/ours.img" "$sectors")")
    ourOut=$(cat "$work/run.out")
    # fatresize takes bytes; it gets the size our resize took on its grid, and "no" to its question whether
    # the volume should become FAT32.
    taken=$(sfdisk --dump "$work/ours.img" | awk -F'size=' '/start=/ { split($2, a, ","); print a[1] + 0; exit }')
    cp --sparse=always "$disk" "$work/theirs.img"
    theirs+=("$(timed sh -c "yes no | timeout 3600 fatresize -n 1 -s $((taken * 512)) '$work/theirs.img'")")
  done
  local a b
  a=$(median "${ours[@]}")
  b=$(median "${theirs[@]}")
  echo "$what"
  echo "  ours:      ${a} s (runs: ${ours[*]}; $ourOut)"
  echo "             $(verify "$work/ours.img")"
  echo "  fatresize: ${b} s (runs: ${theirs[*]})"
  echo "             $(verify "$work/theirs.img")"
  awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "  ratio (ours / fatresize): %.2f\n", a / b }'
}

run_case "grow 1 GiB -> 1.5 GiB" $((1536 * 2048))
run_case "shrink 1 GiB -> 900 MiB" $((900 * 2048))
rm -f "$work/ours.img" "$work/theirs.img"
