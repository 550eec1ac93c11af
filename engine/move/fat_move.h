// The FAT-aware copy of a moving FAT partition: only the reserved sectors, the FATs, the root directory
// and the clusters that hold data are copied, and the volume moves past the bad sectors of its new place.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/move/partition_movers.h"

// Copies the volume of src (at its place, OrigNumSects long) to dst. Every bad sector that the moved
// volume will cover ends up under a cluster that holds no data and is marked bad in the moved FAT:
// clusters that would land on one are emptied first in the source volume. Before the copy overwrites the
// old place, any failure leaves the source volume whole with its own bad-cluster marks and *state
// kMoveTableChanged; after that point, sectors that cannot be read or written are logged, the copy goes
// on to its end, and the first such I/O code is answered with *state kMoveNothingPending.
// 0, 3, 2010 (a bad sector in the moved system area), 7 (cancelled during the surface test), or the
// codes of the volume reader, the vacating, the surface test and the sector layer.
// record (may be null): the move's finish record; when the move meets bad sectors it learns the clusters
// the moved FAT marks bad (finish_move.h), and an overlapping copy notes its progress there after every
// piece.
[[nodiscard]] int MoveFatContents(int hDst, pi* dst, int hSrc, pi* src, MoveState* state, MoveRecord* record);

// Before a move of p to newStart touches the table: the FAT-aware copy's surface test of the new place and
// the emptying of the source clusters that will lie on bad sectors, so that a crash in that emptying never
// meets a marked entry, and the copy, run after the entry is marked, finds nothing left to empty. Nothing
// to do for a partition that is not a formatted FAT volume. 0 or the codes of MoveFatContents before its
// copy (nothing is written then but by the emptying, which the roll-back takes back where it can).
[[nodiscard]] int PrepareFatMove(pi* p, uint32_t newStart);

// Bytes of the longest run of clusters that moves with one read and one write (at least 32 clusters go
// together); 0 puts back the default (4 MiB, less when the engine has little memory). Tests make it small
// so that a copy runs through many writes.
void SetFatMoveRunBytes(uint32_t bytes);
