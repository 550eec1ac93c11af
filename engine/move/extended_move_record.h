// The finish record of a move of the extended partition's start. Every link entry of the EPBR chain counts
// from the extended partition's start, so the move rewrites them one by one while the extended partition's
// entry carries the in-progress type; a crash in between leaves links that count from the old start and
// links that count from the new one. Before the entry is marked, the record is written into the code area
// of the EPBR at the old start and of the one at the new start (bytes that nothing reads): both starts,
// the entry's end and type, and every link entry as it must be after the move (the EPBR that holds it, the
// EPBR it names, its size). Whichever start the marked entry shows, its first sector holds the record,
// and a finisher writes every link again from it, then the entry's start and type.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/recovery/finish_record.h"

struct ExtendedMoveRecord {
  struct Link {
    uint32_t Holder = 0;  // the EPBR whose slot 1 holds the entry
    uint32_t Target = 0;  // the EPBR it names
    uint32_t Sects = 0;
  };
  static constexpr uint32_t kMostLinks = 34;  // as many as fit in an EPBR's code area

  uint32_t OldStart = 0, NewStart = 0;
  uint32_t EndSects = 0;      // the entry's size from the new start
  uint8_t FinalType = 0;      // the extended partition's own type
  bool Created = false;       // the EPBR at the new start is made by the move (no partition, one link)
  uint32_t LinkCount = 0;
  Link Links[kMostLinks];
  // The first step of a logical partition's move toward the disk's start: that partition's start (its
  // move comes after this one's), else 0. Finishing this move does not move that partition; the user is
  // told so.
  uint32_t ForLogical = 0;
};

// The record of ext's move to newStart from the records of the list, the new first EPBR already in place
// in memory (its link entries where RewriteChain writes them). False when the chain has too many links.
bool DescribeExtendedMove(const pi* ext, uint32_t oldStart, uint32_t newStart, bool created, ExtendedMoveRecord* r);
// Writes the record into the code area of the EPBR at sector (its table and signature stay). I/O code.
[[nodiscard]] int WriteExtendedMoveRecord(DiskInfo* disk, uint32_t sector, const ExtendedMoveRecord& r);
// Gives the code area of the EPBR at sector the bytes of saved (a whole sector as it was before the record),
// or zeros when saved is null; its table stays. I/O code.
[[nodiscard]] int ClearExtendedMoveRecord(DiskInfo* disk, uint32_t sector, const uint8_t* saved = nullptr);
// The record in the first sector of the marked primary entry p, when one there checks out and fits the
// entry. 0, kNotSupported, or an I/O code.
[[nodiscard]] int ReadExtendedMoveRecord(const pi* p, ExtendedMoveRecord* r);
// An unmarked extended partition ext whose start was moved as the first step of a logical partition's move
// toward the disk's start, and whose record the logical partition's own move has not overwritten yet (its
// new EPBR, the first one, takes the record's place when it is marked): the record, whole, in ext's first
// sector, its move complete, naming that logical partition. 0, kNotSupported, or an I/O code.
[[nodiscard]] int ReadLeftExtendedMoveRecord(const pi* ext, ExtendedMoveRecord* r);
// What the first sector of the marked primary entry p holds when ReadExtendedMoveRecord finds no record
// there (finish_record.h). 0 with *trace, or an I/O code.
[[nodiscard]] int TraceExtendedMoveRecord(const pi* p, RecordTrace* trace);
// Finishes the move from its record: the new first EPBR (when the move made it), the entry's new start,
// every link entry, the entry's own type, and the records cleared. 0 or the code of the step that failed.
[[nodiscard]] int FinishExtendedMove(pi* p, const ExtendedMoveRecord& r);
