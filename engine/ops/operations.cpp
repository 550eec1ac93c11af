// The engine's entry points: each dispatches on the partition's kind and passes the first nonzero code up.
#include <algorithm>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/notices.h"
#include "engine/api/result_codes.h"
#include "engine/api/ui_callbacks.h"
#include "engine/api/volume_info.h"
#include "engine/base/cylinder_grid.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/late_write_failure.h"
#include "engine/base/library_state.h"
#include "engine/base/part_made.h"
#include "engine/base/partition_name.h"
#include "engine/base/platform.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/switches.h"
#include "engine/convert/conversion.h"
#include "engine/fat/fat_check_info.h"
#include "engine/fat/fat_resize.h"
#include "engine/hpfs/hpfs_check_info.h"
#include "engine/hpfs/hpfs_resize.h"
#include "engine/move/partition_move.h"
#include "engine/move/partition_movers.h"
#include "engine/ops/finish_interrupted.h"
#include "engine/ops/library.h"
#include "engine/ops/partition_usage.h"
#include "engine/table/allowed_ops.h"
#include "engine/table/operation_session.h"
#include "engine/table/table_check.h"
#include "engine/table/table_edit.h"
#include "engine/table/unformatted_type.h"

int enOpen(int argMode, const char* programPath, int argc, char** argv, int* pendingOperation, int) {
  StoreEngineArguments(argMode, programPath, argc, argv);
  int rc = kvLibOpen();
  if (pendingOperation != nullptr) *pendingOperation = 0;
  // The disks are read: every change cut off there that cannot be finished is named.
  if (rc == kOk) ReportUnfinishableChanges(true);
  return rc;
}

int enClose() {
  ForgetFinishVerdicts();
  return kvLibClose();
}

int enGetDiskList(DiskInfo** first) { return kvGetDiskList(first); }

int enCheck(pi* p) {
  const uint8_t failedBefore = p->Flags & kPiCheckFailed;
  if (int rc = StartProgressPhase(0, 0, 100)) return rc;
  int rc;
  if (p->FsKind == kKindFat) {
    HeapBlock<FatCheckResult> record;
    rc = record.Allocate(1);
    if (rc == kOk) rc = GetFatCheckInfo(p, record.get());
    if (rc == kOk) rc = uiShowFatCheck(record.get());
  } else {
    HeapBlock<HpfsCheckResult> record;
    rc = record.Allocate(1);
    if (rc == kOk) rc = GetHpfsCheckInfo(p, record.get());
    if (rc == kOk) rc = uiShowHpfsCheck(record.get());
  }
  if (rc == kOk && (p->Flags & kPiCheckFailed) != failedBefore) rc = SetAllowedOps(p);
  return rc;
}

int enInfo(pi* p) {
  int rc;
  if (p->FsKind == kKindFat) {
    HeapBlock<FatInfo> info;
    rc = info.Allocate(1);
    if (rc == kOk) rc = GetFatInfo(p, info.get());
    if (rc == kOk) rc = uiShowFatInfo(info.get());
  } else {
    HeapBlock<HpfsInfo> info;
    rc = info.Allocate(1);
    if (rc == kOk) rc = GetHpfsInfo(p, info.get());
    if (rc == kOk) rc = uiShowHpfsInfo(info.get());
  }
  return rc;
}

namespace {
bool IsUnformatted(const pi* p) { return (p->Flags & kPiUnformatted) != 0; }

// What a change tells the user besides its code, once it answered. A change made whose later write failed
// (its record's clearing) answers success: the user learns what failed. A change that failed with the
// partition left marked (a write past its point of no return, or an undo that could not be made durable)
// shows the partition so, and the user learns that the next start offers to finish it.
void TellAfterChange(pi* p, const char* change, int rc) {
  const std::string late = TakeLateWriteFailure();
  const std::string name = DiskName(p->Disk) + ": " + PartitionName(p).c_str() + ": ";
  if (rc == kOk && !late.empty()) {
    sorvane::Notify(sorvane::Notice::DiskProblem,
                    name + "the " + change + " was made. " + late + "; the record lies where nothing reads it");
    return;
  }
  const PartMade part = TakePartMade();
  if (rc == kOk || rc == kTableChangedOnDisk) return;
  if ((p->Flags2 & kPi2InProgressType) != 0) ShowInProgress(p);
  // What of the change stands, and what does not.
  const std::string made = part.Made.empty() ? "" : part.Made + "; ";
  if (p->SysType == kInProgressType) {
    sorvane::Notify(sorvane::Notice::DiskProblem, name + made + "the " + change +
                                                      " stopped and the partition keeps its in-progress mark; the "
                                                      "next start offers to finish the " + change);
  } else if (!part.Made.empty()) {
    sorvane::Notify(sorvane::Notice::DiskProblem, name + "the " + change + " stopped: " + made + part.NotMade);
  }
}

// An operation that found the table changed by another program wrote nothing; the list it worked from is
// replaced by the one on the disk now (the records of the old list, p among them, are gone).
[[nodiscard]] int ListReadAgainIfChanged(int rc) {
  // 117 stands: the front end reads the list again and meets there what the rebuild left.
  if (rc == kTableChangedOnDisk && RebuildDiskList() == kOk) ReportUnfinishableChanges(false);
  return rc;
}
}  // namespace

int enMove(pi* p, uint32_t newStart) {
  DebugPrint("enMove: Move %s from %lu to %lu\n", PartitionName(p).c_str(), static_cast<unsigned long>(p->StartSect),
             static_cast<unsigned long>(newStart));
  if (int rc = PollCancel()) return rc;
  int rc = kvMove(p, newStart);
  TellAfterChange(p, "move", rc);
  if (rc == kTableChangedOnDisk) return ListReadAgainIfChanged(rc);
  if (rc == kOk && !IsUnformatted(p) && p->FsKind != kKindExtended) {
    rc = GetPartitionUsage(p);
    const int offered = SetAllowedOps(p);
    if (rc == kOk) rc = offered;
  }
  if (rc == kOk) rc = DumpPartitionInfo(p->Disk);
  return rc;
}

namespace {

// The size the request becomes on the grid and within the limits; 508 when no size other than the current
// one is possible.
[[nodiscard]] int FitSizeToLimits(pi* p, uint32_t requested, const ResizeLimits& limits, uint32_t* size) {
  const uint64_t cyl = p->CylSects;
  if (cyl == 0) return kBadArgument;
  if (limits.MinSects > limits.MaxSects) return kNoChange;
  uint64_t s = RoundSizeToCylinder(p->FirstCylSects, p->CylSects, requested, kRoundNearest);
  if (s < limits.MinSects) s += (limits.MinSects - s + cyl - 1) / cyl * cyl;
  if (s > limits.MaxSects) {
    uint64_t steps = (s - limits.MaxSects + cyl - 1) / cyl;
    if (steps * cyl > s) return kNoChange;
    s -= steps * cyl;
  }
  if (s < limits.MinSects || s > limits.MaxSects || s == 0) return kNoChange;
  *size = static_cast<uint32_t>(s);
  return kOk;
}

[[nodiscard]] int ResizeUnformatted(pi* p, uint32_t size) {
  OperationSession session(p);
  int rc = session.Begin();
  if (rc == kOk) rc = ResizeTableEntry(p, size);
  if (rc == kOk) {
    p->FreeSects = p->NumSects;
    (void)SweepProgress();  // the table is written: a Cancel changes nothing now
    session.TellSystemOnEnd(true);
    rc = FixUnformattedType(p);
  }
  return rc;
}

// The extended partition's entry alone: no volume lives in it, so only the table is held.
[[nodiscard]] int ResizeExtended(pi* p, uint32_t size) {
  OperationSession session(p, OperationSession::Hold::TableOnly);
  int rc = session.Begin();
  if (rc == kOk) rc = ResizeTableEntry(p, size);
  if (rc == kOk) (void)SweepProgress();  // the table is written: a Cancel changes nothing now
  return KeepFirst(rc, session.End());
}

[[nodiscard]] int ResizeHpfsAsked(pi* p, uint32_t size) {
  const bool alreadyPast = (p->Flags2 & kPi2PastCyl1023) != 0;
  if (!alreadyPast && static_cast<uint64_t>(p->StartSect) + size > p->Disk->Cyl1024Sect) {
    int answer = uiAskYesNo("Resizing past cylinder 1023",
                            "The partition will not be bootable.\nAre you sure you want to do this?");
    if (answer != kOk) return answer;
  }
  return ResizeHpfs(p, size);
}

}  // namespace

int enResize(pi* p, uint32_t newSize) {
  DebugPrint("enResize: Resize %s from %lu to %lu\n", PartitionName(p).c_str(), static_cast<unsigned long>(p->NumSects),
             static_cast<unsigned long>(newSize));
  int rc = PollCancel();
  if (rc == kOk) {
    ResizeLimits limits{};
    rc = enGetResizeLimits(p, &limits);
    uint32_t size = 0;
    if (rc == kOk) rc = FitSizeToLimits(p, newSize, limits, &size);
    if (rc == kOk && size == p->NumSects) {
      DebugPrint("enResize: ulNumSects == pi->NumSects\n");
      rc = kNoChange;
    }
    if (rc == kOk) {
      if (IsUnformatted(p)) {
        rc = ResizeUnformatted(p, size);
      } else if (p->FsKind == kKindFat) {
        rc = ResizeFat(p, size);
      } else if (p->FsKind == kKindHpfs) {
        rc = ResizeHpfsAsked(p, size);
      } else if (p->FsKind == kKindExtended) {
        rc = ResizeExtended(p, size);
      } else {
        rc = kNotSupported;
      }
      TellAfterChange(p, "resize", rc);
    }
  }
  if (rc == kTableChangedOnDisk) return ListReadAgainIfChanged(rc);
  if (rc == kOk) rc = DumpPartitionInfo(p->Disk);
  if (rc == kOk && !IsUnformatted(p) && p->FsKind != kKindExtended) {
    rc = GetPartitionUsage(p);
    const int offered = SetAllowedOps(p);
    if (rc == kOk) rc = offered;
  }
  return rc;
}

int enConvert(pi* p, ConvertOptions* options) {
  if (p->FsKind == kKindFat && sorvane::ActivePlatform().Rules().AskBeforeConversion) {
    const int answer = uiAskYesNo("Converting to HPFS",
                                  "Only OS/2 and Windows NT will be able to access the partition.\n"
                                  "Are you sure you want to do this?");
    if (answer != kOk) return answer;
  }
  DebugPrint("enConvert: Convert %s\n", PartitionName(p).c_str());
  int rc = kNotSupported;
  if (p->FsKind == kKindFat) {
    uint32_t word = 0;
    rc = ConvertPartition(p, &word, options);
    TellAfterChange(p, "conversion", rc);
    if (rc == kOk) {
      // The volume is HPFS now: Cancel is no longer offered.
      CancelBlock done;
      (void)ProgressDone();  // no Cancel inside the block
    }
    const int offered = SetAllowedOps(p);
    if (rc == kOk) rc = offered;
  }
  if (rc == kOk) rc = GetPartitionUsage(p);
  if (rc == kOk) rc = DumpPartitionInfo(p->Disk);
  return rc;
}

int enTestLock(pi* p) {
  int rc;
  {
    OperationSession session(p);
    rc = session.Begin();
  }
  if (rc == kCannotLock || rc == 31) return kInUse;
  return ListReadAgainIfChanged(rc);
}

int enTestCancel() { return kvTestBreak(); }

bool enEndRequested() { return EndRequested(); }

int enReboot() {
  const char* found = nullptr;
  (void)FindSwitch("NRB", &found, 0);  // the switch is told by found
  kvReboot(found == nullptr);
  return kOk;
}

int enIdleHook() { return 1; }
