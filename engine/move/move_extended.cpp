// Moving the start of the extended partition; the logical partitions stay where they are. The link
// entries of the EPBR chain count from the extended partition's start, so they are all rewritten; while
// that goes on, the extended partition's entry carries the in-progress type so that nobody follows a
// half-rewritten chain, and a finish record in the first EPBR at either start says how to complete it
// (extended_move_record.h). A failure puts the entries back from the saved values, and the sector where a
// new first EPBR was written gets its old contents back; a write that answered an error counts as one that
// may have landed.
#include <array>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/late_write_failure.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/move/extended_move_record.h"
#include "engine/move/partition_movers.h"
#include "engine/table/allowed_ops.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_edit.h"
#include "engine/table/table_entry.h"
#include "engine/table/table_navigation.h"

namespace {

// Rewrites every link entry of the chain, so that each counts from the extended partition's current
// start. (The entries of the logical partitions count from their own EPBR and stay as they are.)
[[nodiscard]] int RewriteChain(pi* ext) {
  for (pi* q = ext->Next; q != nullptr && (q->Flags & kPiLogical) != 0; q = q->Next) {
    if (q->FsKind != kKindEpbr || q->TableSlot == kNoTableSlot) continue;
    if (int rc = RewriteTableEntry(q, q->StartSect, PiEnd(*q))) return rc;
  }
  return kOk;
}

bool HasFirstEpbrRecord(const pi* ext) {
  const pi* n = ext->Next;
  return n != nullptr && n->FsKind == kKindEpbr && n->StartSect == ext->StartSect;
}

}  // namespace

int DropKeptExtendedRecord(DiskInfo* disk, ForLogicalMove* move) {
  if (!move->Kept) return kOk;
  move->Kept = false;
  return KeepFirst(ClearExtendedMoveRecord(disk, move->NewStart, move->NewFirst.data()),
                   ClearExtendedMoveRecord(disk, move->OldStart, move->OldFirst.data()));
}

int MoveExtended(OperationSession& session, pi* ext, uint32_t newStart, uint32_t flags, ForLogicalMove* forLogical) {
  DiskInfo* disk = ext->Disk;
  // A start at or past the end would leave no extended partition; its EPBR would land on whatever lies
  // behind it.
  if (newStart >= PiEnd(*ext)) return kBadArgument;
  const bool hadFree = (disk->Flags & kDiskFreePisExist) != 0;
  if (hadFree) DropFreePis(disk);
  const uint32_t oldStart = ext->StartSect;
  const uint64_t oldEnd = PiEnd(*ext);

  // Each step counts as taken once its write was tried: a write that answered an error may still have
  // reached the disk (its flush failed), so the undo puts back whatever it may have changed.
  bool typeTried = false, entryTried = false;
  int rc = DropStalePis(ext);
  // The record whose link entry moves into the new first EPBR, and where that entry lived before.
  pi* firstLink = rc == kOk ? FindPiInRange(ext, 0, 0, kClassFirstAnywhere | kClassEpbr) : nullptr;
  const uint32_t firstLinkSect = firstLink != nullptr ? firstLink->TableSect : kNoTableSect;
  const uint8_t firstLinkSlot = firstLink != nullptr ? firstLink->TableSlot : kNoTableSlot;
  bool created = false;
  SectorBytes overwritten{};
  pi* atNewStart = rc == kOk ? FindPiInRange(ext, newStart, newStart, kClassEpbr | kClassLogical) : nullptr;
  // The new first EPBR is written before the entry is marked: nothing reaches it until the entry moves.
  if (rc == kOk && atNewStart == nullptr) {
    rc = ReadDiskSectors(disk, newStart, overwritten.data(), 1);
    if (rc == kOk) {
      created = true;
      rc = kvCreate1stFree(ext, newStart);
    }
    if (rc == kOk && firstLink != nullptr) SetEntryPlace(firstLink, newStart, 1);
  } else if (atNewStart != nullptr && atNewStart == firstLink && firstLink->StartSect == newStart) {
    // The EPBR already there becomes the first one: nothing links to it any more.
    SetEntryPlace(firstLink, kNoTableSect, kNoTableSlot);
  }
  // The finish record, in the first EPBR at either start (extended_move_record.h), and what the code areas
  // held before it; a logical partition's move that began with this one keeps it (ForLogicalMove).
  ForLogicalMove own;
  ForLogicalMove& kept = forLogical != nullptr ? *forLogical : own;
  ExtendedMoveRecord record;
  if (rc == kOk && DescribeExtendedMove(ext, oldStart, newStart, created, &record)) {
    record.ForLogical = kept.LogicalStart;
    kept.OldStart = oldStart;
    kept.NewStart = newStart;
    rc = ReadDiskSectors(disk, oldStart, kept.OldFirst.data(), 1);
    if (rc == kOk) rc = ReadDiskSectors(disk, newStart, kept.NewFirst.data(), 1);
    if (rc == kOk) {
      kept.Kept = true;
      rc = WriteExtendedMoveRecord(disk, newStart, record);
    }
    if (rc == kOk) rc = WriteExtendedMoveRecord(disk, oldStart, record);
  }
  const auto dropRecord = [&] { return DropKeptExtendedRecord(disk, &kept); };
  if (rc == kOk) {
    typeTried = true;
    rc = session.Mark(ext);
  }
  if (rc == kOk) {
    entryTried = true;
    rc = RewriteTableEntry(ext, newStart, oldEnd);
  }
  if (rc == kOk) rc = RewriteChain(ext);
  bool unmarkTried = false, unmarked = false;
  if (rc == kOk) {
    unmarkTried = true;
    rc = session.Unmark(ext, kExtendedType, kKindExtended);
    unmarked = rc == kOk;
  }
  // The move is made. Its record goes, but for the first step of a logical partition's move, whose own mark
  // takes its place; a record left behind lies in the code area of an EPBR, which nothing reads while the
  // entry is unmarked.
  if (unmarked && forLogical == nullptr) {
    if (int late = dropRecord()) NoteLateWriteFailure("Clearing the move's finish record", late);
  }
  if (rc == kOk && created) rc = NewEpbrPi(ext, true);
  if (rc == kOk && (flags & kMoveExtendedSweep) != 0) {
    CancelBlock done;  // the table is written: no Cancel
    (void)SweepProgress();  // no Cancel inside the block
  }

  if (rc != kOk && !unmarked) {
    DebugPrint("MoveExtended failed: %d; restoring the extended partition at %lu\n", rc,
               static_cast<unsigned long>(oldStart));
    if (firstLink != nullptr) SetEntryPlace(firstLink, firstLinkSect, firstLinkSlot);
    // The entries go back while the mark keeps every other system off (a failed unmark may have taken it
    // away: it is written again first), then the mark, each step only once the one before it answered. The
    // record and the sector at the new start follow only once the entry is durably back: an undo that
    // cannot be made durable leaves the marked entry with its record, which the next start offers to finish.
    int undo = unmarkTried ? session.Mark(ext) : kOk;
    if (undo == kOk && entryTried) {
      undo = RewriteTableEntry(ext, oldStart, oldEnd);
      if (undo == kOk) undo = RewriteChain(ext);
    }
    if (undo == kOk && typeTried) undo = session.Unmark(ext, kExtendedType, kKindExtended);
    if (undo != kOk) {
      if (typeTried) ShowInProgress(ext);
    } else {
      undo = dropRecord();
      if (created) undo = KeepFirst(undo, WriteDiskSectors(disk, newStart, overwritten.data(), 1));
      if (!HasFirstEpbrRecord(ext)) undo = KeepFirst(undo, NewEpbrPi(ext, true));
    }
    if (undo != kOk) DebugPrint("MoveExtended: restoring failed: %d\n", undo);
  }
  if (hadFree) rc = KeepFirst(rc, ComputeFreeSpace(disk));
  return rc;
}
