// The finish record of a partition move: how a move cut off while its widened entry carries the
// in-progress type 0x3C is finished later (finish_record.h has the record's format).
//
// The record lies in the last two sectors of the range the widened entry spans (the top of the old place
// toward the disk's start, the top of the new place toward its end), and only when the volume holds no data
// there: those two sectors then lie in free clusters or past the last cluster. The FAT-aware copy reads and
// writes only the sectors that hold data, and the one place never reaches the other's top two sectors (the
// places lie at least two sectors apart), so neither the copy nor the table changes ever overwrite the
// record. Before the entry is marked the record is written into both sectors. An overlapping copy destroys
// its source as it goes; after each piece is on the disk the new progress goes into the older of the two
// copies, with a sequence number one higher, so a write cut off in the middle leaves the other copy whole,
// and that older progress is still a safe place to start again: a piece is never longer than the distance,
// so the old place from the start of the last noted piece on is untouched. A copy that does not overlap
// never touches its source and is started again from its beginning.
//
// Both ends of the window keep the record in the entry's last sector while the entry is marked. Toward the
// disk's start the entry is marked while it still spans the old place (whose top is the widened range's
// top), and at the end, the complete volume lying at the widened entry's start, it is narrowed to the new
// place and takes the volume's own type with one write; the record, left above the new place, is cleared
// after. Toward the end the entry is widened before it is marked (the volume still lies at its start), and
// narrowed to the new place (whose top holds the record) before the type goes back. The finish of an
// interrupted move closes the window the same way, so that no cut of the finish either leaves an entry of
// the volume's own type larger than its volume.
//
// The type the entry takes at the end is the one of the new place (TypeAtPlace: an unformatted partition's
// follows its place and size), given in that closing write and kept in the record, so that a finished move
// ends with the type an uninterrupted one does. Whether the partition held a volume is kept in the record
// too (kMoveRecordUnformatted): the finish must leave what the move found, whatever the old place holds by
// then.
//
// A move that copies every sector (an HPFS volume, a partition of a kind this engine cannot read) has no
// free sectors to lend: the top two sectors of the widened range hold the volume's last two. Their bytes (the
// displaced sectors) are kept elsewhere while the record takes their place, the record says where (with
// their checksum), and the copy leaves them out until its end. They lie in free space in front of the old
// place (toward the disk's start) or stay where they are (toward its end) until a piece of the copy would
// overwrite them; then they go, before that piece, into sectors of the old place that are already copied,
// beyond the piece's reach, and the record notes their new place. Toward the disk's start they go to the
// new place's top after the last piece; toward the end they go into the record's own sectors at the very
// end. Two moments have no record at the top: toward the disk's start between marking the entry and
// writing the record there (the top still holds the volume's last sectors), and toward the end once the
// displaced sectors are back in the top. A record in the widened entry's first sector, which holds nothing
// of the volume then, bridges both. Marking and widening (toward the start) and narrowing and unmarking
// (toward the end) are each one write of the table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/api/records.h"
#include "engine/base/sector_bytes.h"
#include "engine/recovery/finish_record.h"

class MoveRecord {
 public:
  // Before the entry is marked: when p is a formatted FAT volume whose top two sectors hold no data and no
  // bad sector was listed for them, writes the record into both and reads it back; when p is copied sector
  // for sector and the places leave room (kLeastSectorMoveSects), the record of such a move (see above).
  // Otherwise the move goes on without one (Active() false). Answers 0, or a code when the record could not
  // be written.
  [[nodiscard]] int Begin(pi* p, int handle, uint32_t newStart);
  // Once the widened entry is marked: the record of a move that copies every sector, toward the disk's
  // start, goes into the top two sectors (the displaced sectors are kept already). 0 or an I/O code.
  [[nodiscard]] int AfterMark();
  // A finisher's record, read from the disk; further notes go on from its sequence. The displaced
  // sectors of a move that copies every sector are read and checked: 0, kNotSupported when they do not
  // match the record, or an I/O code.
  [[nodiscard]] int Resume(const pi* p, const FinishRecord& record);
  bool Active() const { return active_; }
  // A move that copies every sector (the second kind of record above).
  bool CopiesSectors() const { return active_ && record_.Operation == kFinishSectorMove; }
  const FinishRecord& Record() const { return record_; }
  // Whether the copy destroys its source as it goes and so needs a note after each piece.
  bool NeedsNotes() const;
  // The copy came to progress (see FinishRecord::Progress). 0 or an I/O code.
  [[nodiscard]] int Note(uint32_t progress);
  // No record of the move is left, and what the record displaced is back: both copies overwritten with
  // zeros (a FAT volume), or the displaced sectors back in the top of the widened range (a move that copies
  // every sector toward the disk's start; toward its end, the top is free space and gets zeros, or, once
  // the move is sealed, the record in the first sector goes). Inactive afterwards. 0 or an I/O code.
  [[nodiscard]] int Clear();
  // A FAT move once its bad sectors are dealt with and before its copy writes anything: both copies of the
  // record say so, with the clusters its moved FAT marks bad (a finisher then copies sector for sector and
  // marks them as the move does; before, it makes the whole FAT-aware copy itself). When there are too many,
  // or a bad sector lies under the record itself, the record is cleared instead. 0 or an I/O code.
  [[nodiscard]] int CopyBegins(const uint16_t* targets, uint32_t count, bool underRecord);
  // The absolute sector of the record's upper copy (the top of the widened range).
  uint32_t Top() const { return top_; }
  // A move that does not happen after all (undone before its point of no return): as Clear, and the free
  // sectors a move that copies every sector lent to its record and its displaced sectors get back what they
  // held. 0 or an I/O code.
  [[nodiscard]] int Withdraw();
  // The first step of an undo, while the widened entry still carries the in-progress type: the volume's last
  // two sectors back in the top of the widened range (a move that copies every sector toward the disk's
  // start), where the record had taken their place. The record in the widened entry's first sector still
  // names the move, so a finisher can take it up until the entry is back. 0 or an I/O code.
  [[nodiscard]] int GiveBackVolumeSectors();

  // The copy of a move that copies every sector, from the record's progress on: every sector but the last
  // two, in pieces of at most most sectors (never longer than the distance allows), each noted when the
  // copy overlaps its source. Toward the disk's start the displaced sectors then go to their place at
  // the top of the new place. before is asked before each piece with the sectors done so far and whether
  // the old place will no longer be whole after it; a nonzero answer ends the copy with that code.
  using PieceHook = std::function<int(uint64_t done, bool pastReturn)>;
  [[nodiscard]] int CopySectors(uint64_t most, const PieceHook& before);
  // Toward the end, once CopySectors is done: the record into the widened entry's first sector, the
  // displaced sectors into the top, and the record again saying they are there. 0 or an I/O code.
  [[nodiscard]] int SealTowardEnd();

 private:
  [[nodiscard]] int WriteSlot(uint32_t sect);
  [[nodiscard]] int BeginSectorMove(pi* p, uint32_t newStart);
  [[nodiscard]] int WriteRecordAt(uint32_t sect);
  [[nodiscard]] int PlaceDisplaced(uint64_t at);
  DiskInfo* disk_ = nullptr;
  uint32_t top_ = 0;  // absolute: the last sector of the widened range
  FinishRecord record_;
  bool active_ = false;
  bool sealed_ = false;  // toward the end: the record lives in the first sector
  uint8_t displaced_[2 * kSectorBytes] = {};
  uint8_t lent_[3 * kSectorBytes] = {};  // what the free sectors held that Begin lent to the record

};

// The record of p's move to newStart, before anything is copied: the widened range, the types, the places.
FinishRecord NewMoveRecord(const pi* p, uint32_t newStart, uint32_t operation);

inline bool MovesTowardEnd(const FinishRecord& r) { return r.NewStart > r.OldStart; }
inline uint64_t MoveDistance(const FinishRecord& r) {
  return MovesTowardEnd(r) ? uint64_t{r.NewStart} - r.OldStart : uint64_t{r.OldStart} - r.NewStart;
}

// Toward the disk's start, once the volume is whole at the widened entry's start: the entry narrowed to the n
// sectors from newStart and given type and kind with one write, so that no cut leaves an entry of the
// volume's own type over more than its volume (a logical partition's EPBR lies a track in front of newStart
// already). The move and the finish of an interrupted one close their window so. 0 or the table write's code.
[[nodiscard]] int NarrowOntoNewPlace(pi* p, uint32_t newStart, uint32_t n, uint8_t type, uint8_t kind);

// Toward the disk's end, once the data are whole at the new place: the entry narrowed to it with type and
// kind in one write of the table (a logical partition: its new EPBR, which the chain then reaches with one
// write). *listRc gets the code of the records' shape. 0 or the code of the table write.
[[nodiscard]] int SwitchToNewPlace(pi* p, uint32_t newStart, uint32_t n, uint8_t type, uint8_t kind, int* listRc);

// Whether FinishInterruptedMove can take up the move of p that r describes: a record is outside bytes, and
// what it would make the finisher write must lie where the move itself could have written. Its flags agree
// with the entry (a logical partition or a primary one) and with each other (the hidden sectors of a primary
// volume follow its start, nothing else's does); a logical partition's EPBR keeps its track in front
// of it, so the places lie at least a track apart; and an entry still over the old place (toward the disk's
// start) may only be widened over sectors that no other partition or EPBR holds, from the first track on
// (for a logical partition, from the extended partition's start on, its new EPBR included). 0, or kTableBad
// or kOverlap with *why saying it for the user.
[[nodiscard]] int CheckMoveFinishable(const pi* p, const FinishRecord& r, std::string* why);

// Finishes the move of the marked partition p (its entry spans the old and the new place) from its record:
// the rest of the copy, the Dual Boot files, and the table entry at the new place with its own type.
// 0, kNotSupported when CheckMoveFinishable refuses the record, or the code of the step that failed; the
// record stays while anything is left to do.
[[nodiscard]] int FinishInterruptedMove(pi* p, const FinishRecord& record);
