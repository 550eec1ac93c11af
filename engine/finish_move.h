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
// Both ends of the window keep the record in the entry's last sector. Toward the disk's start the entry is
// marked while it still spans the old place (whose top is the widened range's top), and at the end the type
// goes back first (the complete volume then lies at the widened entry's start), the record is cleared, and
// the entry is narrowed last. Toward the end the entry is widened before it is marked (the volume still
// lies at its start), and narrowed to the new place (whose top holds the record) before the type goes back.
#pragma once

#include <cstdint>

#include "engine/finish_record.h"
#include "engine/records.h"

class MoveRecord {
 public:
  // Before the entry is marked: when p is a formatted FAT volume whose top two sectors hold no data and no
  // bad sector was listed for them, writes the record into both and reads it back; otherwise the move goes
  // on without one (Active() false). Answers 0, or a code when the record could not be read back.
  int Begin(pi* p, int handle, uint32_t newStart);
  // A finisher's record, read from the disk; further notes go on from its sequence.
  void Resume(const pi* p, const FinishRecord& record);
  bool Active() const { return active_; }
  const FinishRecord& Record() const { return record_; }
  // Whether the copy destroys its source as it goes and so needs a note after each piece.
  bool NeedsNotes() const;
  // The copy came to progress (see FinishRecord::Progress). 0 or an I/O code.
  int Note(uint32_t progress);
  // Both copies overwritten with zeros; inactive afterwards. 0 or an I/O code.
  int Clear();

 private:
  int WriteSlot(uint32_t sect);
  DiskInfo* disk_ = nullptr;
  uint32_t top_ = 0;  // absolute: the last sector of the widened range
  FinishRecord record_;
  bool active_ = false;
};

// Finishes the move of the marked partition p (its entry spans the old and the new place) from its record:
// the rest of the copy, the Dual Boot files, and the table entry at the new place with its own type.
// 0 or the code of the step that failed; the record stays while anything is left to do.
int FinishInterruptedMove(pi* p, const FinishRecord& record);
