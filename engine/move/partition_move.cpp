// kvMove: the new start on the cylinder grid and within the limits, the volume lock, and the mover for the
// kind of partition.
#include "engine/move/partition_move.h"

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/api/ui_callbacks.h"
#include "engine/base/cylinder_grid.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/late_write_failure.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/fat/fat_check_info.h"
#include "engine/hpfs/hpfs_check_info.h"
#include "engine/move/finish_move.h"
#include "engine/move/move_limits.h"
#include "engine/move/partition_movers.h"
#include "engine/table/allowed_ops.h"
#include "engine/table/operation_session.h"
#include "engine/table/table_edit.h"

namespace {

// A requested start above this is taken as sector 0, so the move goes toward the disk's start as
// far as the limits allow.
constexpr uint32_t kHighestRequest = 0xF0000000u;

[[nodiscard]] int NoChange() {
  DebugPrint("kvMove: ulStartSect == pi->StartSect\n");
  return kNoChange;
}

// The requested start on the grid of the partition's cylinder offset, and no further than the limits
// allow; 508 when no grid position lies between the current start and the limit.
[[nodiscard]] int FitStartToLimits(const pi* p, uint32_t requested, const MoveLimits& limits, uint32_t* out) {
  const uint64_t cyl = p->CylSects;
  const uint64_t start = p->StartSect;
  // A zero cylinder size would make the grid steps below divide by zero, so it counts as no
  // change.
  if (cyl == 0 || requested == start) return NoChange();
  uint64_t s;
  if (requested < start) {
    s = RoundStartToCylinder(p->FirstCylSects, p->CylSects, requested, kRoundDown);
    // Clamped at 0 so that free room larger than the start cannot wrap. Example: start 1000,
    // cylinder 100, FreeBefore 250 gives lowest 750; a request rounded down to 600 is stepped up
    // by (750-600+99)/100*100 = 200 to 800.
    const uint64_t lowest = start > limits.FreeBefore ? start - limits.FreeBefore : 0;
    if (s < lowest) s += (lowest - s + cyl - 1) / cyl * cyl;
    // Stepping up to the lowest allowed start may reach the current start; then no grid position
    // lies in between.
    if (s >= start) return NoChange();
  } else {
    s = RoundStartToCylinder(p->FirstCylSects, p->CylSects, requested, kRoundUp);
    const uint64_t highest = start + limits.FreeAfter;
    if (s > highest) {
      // Whole cylinders back from the limit. Example: start 1000, FreeAfter 250, so highest is
      // 1250; a start rounded up to 1400 goes back (150+99)/100*100 = 200 to 1200.
      const uint64_t back = (s - highest + cyl - 1) / cyl * cyl;
      // A step back as large as s would wrap below sector 0.
      if (back >= s) return NoChange();
      s -= back;
    }
    if (s <= start) return NoChange();
  }
  *out = static_cast<uint32_t>(s);
  return kOk;
}

bool IsUnformatted(const pi* p) { return (p->Flags & kPiUnformatted) != 0; }

}  // namespace

// Must run before anything changes: the movers and their undo steps read the Orig fields back as
// the partition's place and type before the move.
pi* SaveOriginals(pi* p) {
  p->OrigStartSect = p->StartSect;
  p->OrigNumSects = p->NumSects;
  p->OrigTableSect = p->TableSect;
  p->OrigTableSlot = p->TableSlot;
  p->OrigSysType = p->SysType;
  p->OrigFsKind = p->FsKind;
  return p;
}

// Unformatted partitions pass unchecked; FAT gets the FAT check, and every other kind is tried
// with the HPFS check.
int VerifyFileSystem(pi* p) {
  if (IsUnformatted(p)) return kOk;
  if (p->FsKind == kKindFat) {
    HeapBlock<FatCheckResult> record;
    if (int rc = record.Allocate(1)) return rc;
    return GetFatCheckInfo(p, record.get());
  }
  HeapBlock<HpfsCheckResult> record;
  if (int rc = record.Allocate(1)) return rc;
  const int rc = GetHpfsCheckInfo(p, record.get());
  // This engine has no check for such volumes; they move unchecked, as a whole.
  return rc == kNotSupported ? kOk : rc;
}

int CopyForMove(pi* dst, pi* src, MoveState* state, int* lost, MoveRecord* record) {
  const int rc = CopyPartitionData(dst, src, state, record);
  // A failure that leaves the state at kMoveNothingPending came after a complete copy (sectors
  // lost), so the mover still closes the window and reports it later through *lost.
  if (rc == kOk || *state != kMoveNothingPending) return rc;
  *lost = rc;
  return kOk;
}

int WrittenAgainOnce(const std::function<int()>& write) {
  const int rc = write();
  if (rc == kOk) return kOk;
  DebugPrint("A write that closes the move failed (%d); it is written again\n", rc);
  // The second attempt's code is the final one, so the write must be one that can be repeated.
  return write();
}

void ClearRecordAfterMove(MoveRecord* record) {
  // Only noted, not returned: the move itself stands.
  if (int rc = record->Clear()) NoteLateWriteFailure("Clearing the move's finish record", rc);
}

int EndMoveWindow(OperationSession& session, pi* p, const PartitionType& moved, MoveRecord* record) {
  // The record is cleared only once the entry is unmarked; a failed unmark keeps it for the next
  // start.
  if (int rc = WrittenAgainOnce([&] { return session.Unmark(p, moved.Type, moved.Kind); })) return rc;
  ClearRecordAfterMove(record);
  return kOk;
}

int CheckMovedVolume(pi* p) {
  // The move is done: Cancel is no longer offered.
  CancelBlock done;
  (void)StartProgressPhase(4, 0, 100);  // bounds in order
  const int rc = VerifyFileSystem(p);
  (void)ProgressDone();  // no Cancel inside the block
  return rc;
}

int kvMove(pi* p, uint32_t newStart) {
  if (newStart > kHighestRequest) {
    DebugPrint("GUI error, kvMove( pi, %lu)\n", static_cast<unsigned long>(newStart));
    newStart = 0;
  }
  SaveOriginals(p);
  // Weights for the progress phases 1 to 4 that the movers start.
  if (int rc = SetProgressWeights(5, 45, 45, 5)) return rc;
  if (int rc = StartProgressPhase(1, 0, 100)) return rc;
  MoveLimits limits{};
  if (int rc = GetMoveLimits(p, &limits)) return rc;
  uint32_t target = 0;
  if (int rc = FitStartToLimits(p, newStart, limits, &target)) return rc;

  const bool extended = p->FsKind == kKindExtended;
  // Asked only when the start moves toward the end, the partition is not extended, is not already
  // flagged as past cylinder 1023, and would end beyond it; any answer but kOk stops before the
  // session begins.
  if (target > p->StartSect && !extended && (p->Flags2 & kPi2PastCyl1023) == 0 &&
      static_cast<uint64_t>(target) + p->NumSects > p->Disk->Cyl1024Sect) {
    const int answer = uiAskYesNo("Moving past cylinder 1023",
                                  "The partition will not be bootable.\nAre you sure you want to do this?");
    if (answer != kOk) return answer;
  }

  OperationSession session(p);
  if (int rc = session.Begin()) return rc;

  MoveState state = kMoveNothingPending;
  bool tellSystem = true;
  int rc;
  if (extended) {
    // The extended mover takes no state, and its move never tells the system.
    rc = MoveExtended(session, p, target, kMoveExtendedSweep);
    tellSystem = false;
  } else if ((p->Flags & kPiLogical) != 0) {
    rc = MoveLogicalPartition(session, target, &state);
  } else {
    rc = MovePrimary(session, target, &state);
  }

  if (rc != kOk) {
    if (state == kMoveTableChanged) tellSystem = false;
    // The undo could not unmark the entry, so it is shown as in progress.
    if ((p->Flags2 & kPi2InProgressType) != 0) ShowInProgress(p);
  } else if (IsUnformatted(p) && p->FsKind != p->OrigFsKind) {
    // The move gave the entry the type of its new place (TypeAtPlace): another kind offers other commands.
    rc = SetAllowedOps(p);
  }
  session.TellSystemOnEnd(tellSystem);
  // The mover's error is kept ahead of the session's own.
  rc = KeepFirst(rc, session.End());
  return rc;
}
