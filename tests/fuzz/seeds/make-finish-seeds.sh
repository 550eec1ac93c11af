#!/usr/bin/env bash
# Seeds of the finisher target: the last sectors of a partition holding a finish journal of three blocks
# (one of them written to two places) and its record, checksums left for the target to put right (flag 3),
# and the same with the record's checksum alone put right by the target (flag 2); that journal under the
# record of an HPFS grow; and under a conversion's record inside its KV sector (flag 7).
set -euo pipefail
cd "$(dirname "$0")/fuzz_finish_record"
python3 - <<'PY'
import struct
parts = 2032           # the target's partition: sectors 16 .. 2047 of its disk
tail = 8               # sectors in the seed: the journal, then the record
first = parts - tail   # where the journal starts, partition-relative
blocks = [(0, 1, 0), (1, 2, 1), (40, 2, 1), (100, 3, 3)]  # target, count, data sector
data_sects = 6
journal = bytearray(512 * (1 + data_sects))
for i, (t, c, a) in enumerate(blocks):
    struct.pack_into('<III', journal, 12 * i, t, c, a)
for s in range(data_sects):
    journal[512 * (1 + s):512 * (2 + s)] = bytes([0x41 + s]) * 512
record = bytearray(512)
struct.pack_into('<IIIIII', record, 0, 0x2A201A4C, 5, 1, 16, parts, parts)
struct.pack_into('<BBB', record, 0x18, 0x06, 0x06, 1)
struct.pack_into('<IIIII', record, 0x1C, 1000, 1900, first, len(journal) // 512, len(blocks))
body = bytes(journal) + bytes(512 * (tail - 1 - len(journal) // 512)) + bytes(record)
open('journal-three-blocks', 'wb').write(bytes([3]) + body)
open('record-only-fixed', 'wb').write(bytes([2]) + body)
# The same journal under the record of an HPFS grow of a hidden volume.
struct.pack_into('<I', record, 8, 2)
struct.pack_into('<BBB', record, 0x18, 0x17, 0x17, 7)
body = bytes(journal) + bytes(512 * (tail - 1 - len(journal) // 512)) + bytes(record)
open('hpfs-grow-three-blocks', 'wb').write(bytes([3]) + body)
# A conversion's KV sector (kind 1, boot area being replaced) with the record of the conversion inside it.
struct.pack_into('<I', record, 8, 7)
struct.pack_into('<BBB', record, 0x18, 0x06, 0x07, 7)
kv = bytearray(512)
struct.pack_into('<IIHH', kv, 0, 0x2A201A4C, 1, 0, 2)
kv[0x20] = 0x06
kv[0x100:0x148] = record[0:0x48]
kv[0x1FE:0x200] = b'KV'
body = bytes(journal) + bytes(512 * (tail - 1 - len(journal) // 512)) + bytes(kv)
open('conversion-in-kv-sector', 'wb').write(bytes([7]) + body)
PY
