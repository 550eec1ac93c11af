// Whether an interrupted change can be finished on the disk as it is listed, checked when the disk is read,
// before the user is asked and again under the disk's hold before the first write. A record is outside
// bytes: its checksum says that it is whole, not that it fits this table (a table listed with /IPE may be
// damaged in any way). Every kind of record passes the same checks: the range the record says the change
// covers (which holds the marked entry, both places of a move, every journaled sector, every link an
// extended start's finisher rewrites) lies inside the disk, past its first track, and overlaps no other
// partition, extended boot record or the extended partition's boundary; the sizes the record gives agree
// with the volume its journal leaves (the FAT boot sector, the HPFS boot sector and super block) and the
// partition's size; the sectors a sector move keeps aside are the ones it kept; a move passes every check its
// finisher makes; and a move of the extended partition's start leaves the logical partitions of its chain
// alone and finds its record at both starts. A change that fails is refused with nothing written. What the
// finish itself would leave is judged after these (finish_plan.h, finish_judge.h).
#pragma once

#include <string>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"
#include "engine/move/extended_move_record.h"
#include "engine/recovery/finish_record.h"

// The interrupted change of a marked partition, as its record tells it.
struct MarkedChange {
  bool ExtendedStart = false;  // a move of the extended partition's start (Extended), else Record
  FinishRecord Record;
  ExtendedMoveRecord Extended;
};

// Before its record is read: the marked entry p lies inside the disk. 0, or kEndsAfterEnd with *reason.
[[nodiscard]] int CheckMarkedEntry(const pi* p, std::string* reason);
// The record of the marked partition p, read through handle (a handle of p): 0; kNotSupported when p holds
// none whose checksum holds and that names p, with *reason saying what lies there for the user; or an I/O
// code.
[[nodiscard]] int ReadMarkedChange(pi* p, int handle, MarkedChange* change, std::string* reason);
// Whether two reads found the same record.
bool SameMarkedChange(const MarkedChange& a, const MarkedChange& b);

// 0 when the change may be finished. Otherwise the code of the refusal, with *reason saying it for the
// user: kEndsAfterEnd (past the disk's end), kOverlap (over another partition, an extended boot record, the
// extended partition's boundary, the first track or a logical partition of a marked extended partition's
// chain), kTableBad (a record that does not fit the entry, a link that names no extended boot record of
// the chain, or a journal that writes where its change does not), kCrcError (the journal or the displaced
// sectors damaged), kBootSectorBad, kHpfsSuperInvalid or the FAT boot sector's own code (sizes that
// disagree with the volume), the HPFS check's code (a volume its journal leaves that cannot be told
// apart), or an I/O code.
// *journal gets the journal of a journaled change as read and checked here, the bytes a finish replays.
// When it holds one already (read by the check before the question), the journal read now must be the
// same byte for byte, else kTableChangedOnDisk without a reason.
[[nodiscard]] int CheckMarkedChange(const pi* p, int handle, const MarkedChange& change, HeapBlock<uint8_t>* journal,
                                    std::string* reason);
