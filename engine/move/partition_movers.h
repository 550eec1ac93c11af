// The steps of a partition move: one mover per kind of partition, the data copy between the old and the
// new place, and the state that tells a mover what to undo when a step fails.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/api/records.h"
#include "engine/base/sector_bytes.h"
#include "engine/table/operation_session.h"
#include "engine/table/unformatted_type.h"

class MoveRecord;

// How far a move has come, as far as undoing it is concerned.
enum MoveState : uint8_t {
  // Nothing to undo: before the table is touched, and again once the copy is complete.
  kMoveNothingPending = 0,
  // The copy has overwritten sectors of the old place: the data exist whole only across both places,
  // and the widened entry keeps the in-progress type.
  kMoveOldPlaceOverwritten = 1,
  // The table was changed but the old place is intact: the entry and its type are put back.
  kMoveTableChanged = 2,
};

// Copies StartSect, NumSects, TableSect, TableSlot, SysType and FsKind into the Orig fields.
pi* SaveOriginals(pi* p);

// The check of the partition's file system; 0 for an unformatted partition and for kinds this engine
// cannot check.
[[nodiscard]] int VerifyFileSystem(pi* p);

// The first nonzero of two codes, in the order of the steps that answered them.
[[nodiscard]] inline int KeepFirst(int rc, int next) { return rc != 0 ? rc : next; }

// The movers of the session's partition, inside the session that holds it. *state tells the caller what
// the failing step left (see MoveState); the table entries the movers write are put back by the movers
// themselves where the state allows it.
[[nodiscard]] int MovePrimary(OperationSession& session, uint32_t newStart, MoveState* state);
[[nodiscard]] int MoveLogicalPartition(OperationSession& session, uint32_t newStart, MoveState* state);
// A move of the extended partition's start made as the first step of its first logical partition's move
// toward the disk's start. Its record names that partition and stays once the start is moved: until the
// partition's own move is marked (whose new EPBR, the first one, takes the record's place), a cut leaves a
// record that tells the next start that the extended partition's start was moved and the logical partition
// was not. A move of the partition that stops before it is marked drops the record (the user is told at
// once).
struct ForLogicalMove {
  uint32_t LogicalStart = 0;
  bool Kept = false;  // the record stays at both starts
  uint32_t OldStart = 0, NewStart = 0;
  SectorBytes OldFirst{}, NewFirst{};  // what the code areas held before the record
};
// The kept record of such a move dropped from both starts. 0 or an I/O code.
[[nodiscard]] int DropKeptExtendedRecord(DiskInfo* disk, ForLogicalMove* move);

// Moves the extended partition's start only; the logical partitions stay where they are. flags bit 0
// shows the table-only progress sweep. A failure puts the entries back from the saved values. forLogical:
// the first step of that logical partition's move, or null.
[[nodiscard]] int MoveExtended(OperationSession& session, pi* ext, uint32_t newStart, uint32_t flags,
                               ForLogicalMove* forLogical = nullptr);
constexpr uint32_t kMoveExtendedSweep = 0x01;

// Copies the data of src (at its place, OrigNumSects long) to dst. On failure *state says whether the
// old place was overwritten. A result other than 0 with *state kMoveNothingPending means that the copy
// is complete but some sectors were lost; the move then goes on to its end and answers that code.
// record (may be null) is the move's finish record, which the copy keeps up to date (finish_move.h).
[[nodiscard]] int CopyPartitionData(pi* dst, pi* src, MoveState* state, MoveRecord* record);
// CopyPartitionData for a mover: a copy that is complete although sectors were lost answers 0 and leaves
// their code in *lost, for the mover to answer once the move is finished.
[[nodiscard]] int CopyForMove(pi* dst, pi* src, MoveState* state, int* lost, MoveRecord* record);
// A write made once a move's data are whole at the new place (one that closes its window, or patches the
// moved volume's Dual Boot files), tried again once when it fails: a write that answered an error may have
// landed or not, and only one that answers tells where the disk stands. (Before that point a failure is
// undone instead.)
[[nodiscard]] int WrittenAgainOnce(const std::function<int()>& write);
// Once the move is made, its record goes. A failure there changes nothing of the move (the record lies
// where the moved volume keeps nothing and its entry no longer carries the in-progress type): it is noted
// for the user (late_write_failure.h), and the move stands.
void ClearRecordAfterMove(MoveRecord* record);
// The end of a move's marked window once its data are in place: the type the partition takes at its new
// place in its entry (WrittenAgainOnce), then its finish record cleared (ClearRecordAfterMove).
[[nodiscard]] int EndMoveWindow(OperationSession& session, pi* p, const PartitionType& moved, MoveRecord* record);
// The check of the moved volume (a Cancel there no longer counts, and neither does one at the final report).
[[nodiscard]] int CheckMovedVolume(pi* p);
// After logical partition p moved toward the disk's end: when no logical partition lies in front of it any
// more, the extended partition gets its first EPBR again at its start. Answers the code of the tables;
// *listRc gets that of the records' shape.
[[nodiscard]] int KeepFirstEpbr(pi* p, int* listRc);

// The sector-for-sector copy of every partition but a formatted FAT volume; record (may be null) is the
// move's finish record, whose own copy keeps it up to date when it is one of a sector move.
[[nodiscard]] int CopyRawSectors(int hDst, pi* dst, int hSrc, pi* src, MoveState* state, MoveRecord* record);

// The boot sector's hidden-sectors field (offset 28) of a primary partition follows its start.
constexpr uint32_t kHiddenSectsOffset = 28;
