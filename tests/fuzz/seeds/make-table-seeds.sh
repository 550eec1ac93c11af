#!/usr/bin/env bash
# A seed of the partition-table target made of a real disk: fdisk's table with a primary FAT12 volume and an
# extended partition holding a FAT16 and a FAT12 logical volume (mkfs.fat, files by mtools), every sector of
# it that is not all zeros, in the target's record format (heads - 1, sectors - 1, flags, then a 16-bit
# sector number and the 512 bytes for each sector). The scan then classifies the volumes and counts their
# use from real boot sectors, FATs and directories.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
img="$work/disk.img"
cyl=$((16 * 63))
truncate -s $((64 * cyl * 512)) "$img"
printf '%s\n' n p 1 1 4 t 1 n e 2 5 64 n l 5 14 t 5 6 n l 15 20 t 6 1 a 1 w |
  fdisk -c=dos -u=cylinders -H 16 -S 63 "$img" >/dev/null 2>&1
volume() {  # first sector, sectors, mkfs options, label
  mkfs.fat $3 -n "$4" -i 5EED0001 --offset "$1" "$img" $(($2 / 2)) >/dev/null 2>&1
  local v="$img@@$(($1 * 512))"
  printf 'seed\r\n' > "$work/a"
  head -c 5000 /dev/zero | tr '\0' 's' > "$work/b"
  mcopy -i "$v" "$work/a" ::/A.TXT
  mmd -i "$v" ::/DIR
  mcopy -i "$v" "$work/b" "::/DIR/A long name.txt"
}
volume 63 $((4 * cyl - 63)) "-F 12" PRIMARY
volume $((4 * cyl + 63)) $((10 * cyl - 63)) "-F 16 -s 1" LOGICAL16
volume $((14 * cyl + 63)) $((6 * cyl - 63)) "-F 12" LOGICAL12
mkdir -p fuzz_partition_table
python3 - "$img" fuzz_partition_table/three-volumes <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
blob = bytearray([16 - 1, 63 - 1, 0])
for n in range(len(data) // 512):
    s = data[n * 512:(n + 1) * 512]
    if any(s): blob += struct.pack("<H", n) + s
open(sys.argv[2], "wb").write(blob)
PY
