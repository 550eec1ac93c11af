#!/usr/bin/env bash
# Seeds of the BIOS-rules drive-table target: the table sectors, boot sectors and root directories of a small
# disk made by fdisk, mkfs.fat and mtools (a labelled primary FAT16 volume, an extended partition with a
# labelled FAT12 and an unlabelled FAT16 logical volume), in the partition-table target's record format.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
img="$work/disk.img"
cyl=$((16 * 63))
truncate -s $((60 * cyl * 512)) "$img"
printf '%s\n' n p 1 1 20 t 6 n e 2 21 60 n l 21 35 t 5 1 n l 36 60 t 6 4 w |
  fdisk -c=dos -u=cylinders -H 16 -S 63 "$img" >/dev/null 2>&1
mkfs.fat -F 16 -n ABCDEFGHIJK -i C0000001 --offset 63 "$img" $(((20 * cyl - 63) / 2)) >/dev/null
mkfs.fat -F 12 -n "LOG ONE" -i C0000005 --offset $((20 * cyl + 63)) "$img" $(((15 * cyl - 63) / 2)) >/dev/null
mkfs.fat -F 16 -i C0000006 --offset $((35 * cyl + 63)) "$img" $(((25 * cyl - 63) / 2)) >/dev/null
mlabel -i "$img@@$((20 * cyl * 512 + 63 * 512))" ::ANOTHER >/dev/null
mkdir -p fuzz_bios_drive_table
python3 - "$img" fuzz_bios_drive_table/disk <<'PY'
import struct, sys
img, out = sys.argv[1], sys.argv[2]
data = open(img, "rb").read()
def sector(n): return data[n * 512:(n + 1) * 512]
wanted = set([0])
def volume(start):
    boot = sector(start)
    reserved, fats, roots, spf = struct.unpack_from("<H", boot, 14)[0], boot[16], struct.unpack_from("<H", boot, 17)[0], struct.unpack_from("<H", boot, 22)[0]
    wanted.update([start, start + reserved + fats * spf])
cyl = 16 * 63
volume(63)
ext = 20 * cyl
epbr = ext
while True:
    wanted.add(epbr)
    t = sector(epbr)
    rel, = struct.unpack_from("<I", t, 446 + 8)
    volume(epbr + rel)
    link, = struct.unpack_from("<I", t, 462 + 8)
    if t[462 + 4] != 5: break
    epbr = ext + link
blob = bytes([16 - 1, 63 - 1, 0])
for n in sorted(wanted):
    blob += struct.pack("<H", n) + sector(n)
open(out, "wb").write(blob)
PY
