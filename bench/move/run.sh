#!/usr/bin/env bash
# Moving a 1 GiB FAT16 partition with about 700 MiB in use, against dd copying the same number of bytes on
# the same image.
# Usage: bench/move/run.sh [work-dir]
# Builds the engine (Release) in build-bench, makes the image once in the work directory (kept for
# the next run; every run ends with the partition back where it began), then makes four moves: toward the
# disk's end and back by 40 cylinders (313 MiB, the places overlap), then toward the end and back by 151
# cylinders (1.2 GiB, apart). Before each move, dd copies the bytes the volume uses from the partition into
# free space of the same image (bs=1M, conv=fsync). The page cache of the image is dropped before every
# timed run. Prints each move's wall time and throughput beside dd's, their ratio and both peak memories.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/sorvane-bench-move}
mkdir -p "$work"

bash "$repo/scripts/install-deps.sh" --bench
bash "$repo/bench/build-driver.sh" "$repo/bench/move/move_bench.cpp" "$work/move_bench"

heads=255 sectors=63
cyl=$((heads * sectors))
cylinders=460
home=170         # the partition's first cylinder
size=131         # its cylinders: 1,052,257,280 bytes
scratch=1        # where dd copies to: free space before the partition at every step
disk="$work/disk.img"
if [ ! -f "$disk" ]; then
  echo "making the image (once)..."
  truncate -s $((cylinders * cyl * 512)) "$disk"
  printf 'n\np\n1\n%d\n%d\nt\n6\nw\n' $((home + 1)) $((home + size)) |
    fdisk -c=dos -u=cylinders -H $heads -S $sectors "$disk" >/dev/null 2>&1
  mkfs.fat -F 16 --offset $((home * cyl)) -n MOVEBENCH "$disk" $((size * cyl / 2)) >/dev/null
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree/DATA" "$tree/MORE/DEEPER"
  for i in $(seq -w 1 60); do head -c $((10 * 1024 * 1024)) /dev/urandom >"$tree/DATA/FILE$i.BIN"; done
  for i in $(seq -w 1 40); do head -c $((2500 * 1024)) /dev/urandom >"$tree/MORE/DEEPER/PART$i.BIN"; done
  MTOOLS_SKIP_CHECK=1 mcopy -s -i "$disk@@$((home * cyl * 512))" "$tree"/* ::/
  rm -rf "$tree"
fi

start_of_partition() { sfdisk --dump "$disk" | awk -F'[=,]' '/start=/ { gsub(/ /, "", $2); print $2; exit }'; }
drop_cache() { dd if="$disk" iflag=nocache count=0 status=none; }
# One timed run: prints "seconds peak-kilobytes".
timed() {
  local begin end
  drop_cache
  begin=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time.out" "$@" >"$work/run.out" 2>&1 || { cat "$work/run.out" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(awk -v n=$((end - begin)) 'BEGIN { printf "%.3f", n / 1e9 }') $(cat "$work/time.out")"
}

if [ "$(start_of_partition)" != $((home * cyl)) ]; then
  echo "moving the partition home first"
  "$work/move_bench" "$disk" $((home * cyl)) >/dev/null
fi
# The bytes the volume uses: the engine's count, from a move to where the partition already is.
used=$("$work/move_bench" "$disk" $((home * cyl)) | sed -n 's/.*, \([0-9]*\) bytes used.*/\1/p' || true)
echo "volume: $((size * cyl * 512)) bytes, $used in use"
printf '%-34s %9s %9s %9s %9s %7s %10s %10s\n' "move" "ours s" "dd s" "ours MB/s" "dd MB/s" "ratio" "ours KiB" "dd KiB"
for step in "toward the end, overlapping:210" "toward the start, overlapping:170" \
            "toward the end, apart:321" "toward the start, apart:170"; do
  name=${step%%:*}
  to=$((${step##*:} * cyl))
  from=$(start_of_partition)
  read -r ddTime ddMem < <(timed dd if="$disk" of="$disk" bs=1M iflag=skip_bytes,count_bytes oflag=seek_bytes \
    skip=$((from * 512)) seek=$((scratch * cyl * 512)) count="$used" conv=notrunc,fsync status=none)
  read -r ourTime ourMem < <(timed "$work/move_bench" "$disk" $to)
  grep -q '^code 0:' "$work/run.out" || { cat "$work/run.out" >&2; exit 1; }
  awk -v n="$name" -v a="$ourTime" -v b="$ddTime" -v u="$used" -v am="$ourMem" -v bm="$ddMem" 'BEGIN {
    printf "%-34s %9.3f %9.3f %9.1f %9.1f %7.2f %10d %10d\n", n, a, b, u / a / 1e6, u / b / 1e6, b / a, am, bm }'
done
echo "ratio: our throughput over dd's (1.00 = as fast as the plain copy)"
