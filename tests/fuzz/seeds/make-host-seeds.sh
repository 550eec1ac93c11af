#!/usr/bin/env bash
# Seeds of the host-parser target: the first sector of disks partitioned by fdisk and sfdisk (from which
# the geometry is inferred) followed by the disk's size in sectors, disk arguments as a user types them,
# and pairs of the disk names the system lists.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=fuzz_host_parsers
mkdir -p "$out"
mbr_seed() {  # name, image: its MBR and its size in sectors (32 bits, little-endian)
  head -c 512 "$2" > "$out/$1"
  python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack("<I", int(sys.argv[1])))' \
    $(($(stat -c %s "$2") / 512)) >> "$out/$1"
}
# Cylinder-aligned tables of 16 and 2 heads, a primary, an extended and a logical partition each.
img="$work/classic.img"
truncate -s $((130 * 16 * 63 * 512)) "$img"
printf '%s\n' n p 1 1 20 n e 2 21 110 n l 21 60 w | fdisk -c=dos -u=cylinders -H 16 -S 63 "$img" >/dev/null 2>&1
mbr_seed classic-16-63 "$img"
img="$work/small.img"
truncate -s $((400 * 2 * 8 * 512)) "$img"
printf '%s\n' n p 1 1 100 n p 2 101 400 w | fdisk -c=dos -u=cylinders -H 2 -S 8 "$img" >/dev/null 2>&1
mbr_seed two-heads "$img"
# What sfdisk writes today: 1 MiB alignment, addresses of 255 heads.
img="$work/aligned.img"
truncate -s 300M "$img"
printf 'label: dos\n\n2048,200000,6\n,,5\n' | sfdisk -q "$img"
mbr_seed aligned-255-63 "$img"
for arg in "disk.img:16/63" "/dev/sdb:255/63" "images/old disk.img:2/8" "x.img:0/63" sdbsdaa nvme2n1nvme10n1 \
  mmcblk0xvda; do
  printf '%s' "$arg" > "$out/argument-$(printf '%s' "$arg" | md5sum | cut -c1-8)"
done
