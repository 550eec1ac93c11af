#!/usr/bin/env bash
# Seeds of the FAT fuzz targets: the first sectors of small volumes made by mkfs.fat and mtools, one plain,
# one with long names, a deep tree and an "EA DATA. SF" whose handles directory entries hold.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
make_volume() {  # name, mkfs options
  local v="$work/$1.img"
  truncate -s $((2032 * 512)) "$v"
  mkfs.fat $2 -n SEED -i 1234ABCD "$v" >/dev/null
  echo "$v"
}
fill() {  # image
  local v=$1
  printf 'hello\r\n' > "$work/a"
  head -c 3000 /dev/zero | tr '\0' 'x' > "$work/b"
  mcopy -i "$v" "$work/a" ::/A.TXT
  mmd -i "$v" ::/DIR ::/DIR/SUB
  mcopy -i "$v" "$work/b" ::/DIR/SUB/B.TXT
  mcopy -i "$v" "$work/a" "::/DIR/A long file name.text"
  mcopy -i "$v" "$work/a" ::/DIR/LONGNAME.TXT
}
# The attribute file: header cluster with "ED" and bases, index of 768 handles, records of handles 1-3.
ea_file() {  # bytes per cluster, output
  python3 - "$1" "$2" <<'PY'
import struct, sys
bpc, out = int(sys.argv[1]), sys.argv[2]
head = bytearray(bpc if bpc >= 1024 else 1024)
clusters = len(head) // bpc
head[0:2] = b"ED"
for g in range(240): struct.pack_into("<H", head, 32 + 2 * g, clusters)
for at in range(512, len(head), 2): struct.pack_into("<H", head, at, 0xFFFF)
records = bytearray()
for h in (1, 2, 3):
    struct.pack_into("<H", head, 512 + 2 * h, len(records) // bpc)
    rec = bytearray(30 + 40 * h)
    rec[0:2] = b"EA"
    struct.pack_into("<I", rec, 26, 4 + 40 * h)
    rec += bytes((-len(rec)) % bpc)
    records += rec
open(out, "wb").write(head + records)
PY
}
patch_handle() {  # image, 11-byte name, handle: first entry of that name in the first 64 sectors
  python3 - "$@" <<'PY'
import struct, sys
path, name, handle = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
data = bytearray(open(path, "rb").read())
for at in range(0, 64 * 512, 32):
    if data[at:at + 11] == name:
        struct.pack_into("<H", data, at + 20, handle)
        break
open(path, "wb").write(data)
PY
}
for target in fuzz_fat_loader fuzz_fat_check; do mkdir -p "$target"; done
plain=$(make_volume plain "-F 12 -r 16 -s 1")
fill "$plain"
long=$(make_volume long "-F 12 -r 64 -s 2")
fill "$long"
path=::/DEEP
mmd -i "$long" $path
for i in 1 2 3 4 5 6; do path=$path/D$i; mmd -i "$long" $path; done
ea=$(make_volume ea "-F 12 -r 32 -s 1")
fill "$ea"
ea_file 512 "$work/ea"
mcopy -i "$ea" "$work/ea" ::/EADATA.SF
python3 - "$ea" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
for at in range(0, 64 * 512, 32):
    if data[at:at + 11] == b"EADATA  SF ":
        data[at:at + 11] = b"EA DATA  SF"
open(path, "wb").write(data)
PY
patch_handle "$ea" "A       TXT" 1
patch_handle "$ea" "DIR        " 2
patch_handle "$ea" "B       TXT" 3
fsck.fat -n "$ea" >/dev/null
for v in plain long ea; do
  for target in fuzz_fat_loader fuzz_fat_check; do
    head -c $((48 * 512)) "$work/$v.img" > "$target/$v"
  done
done
