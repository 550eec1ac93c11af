// Finishing a change that was cut off while its partition carried the in-progress type 0x3C: the record
// in the partition's last sector says what the change was, and its journal holds every sector still to be
// written (finish_record.h). The user is asked first; nothing is written without a Yes.
#include <cstdio>

#include "engine/diagnostics.h"
#include "engine/disk_scan.h"
#include "engine/dual_boot_files.h"
#include "engine/engine.h"
#include "engine/extended_move_record.h"
#include "engine/finish_move.h"
#include "engine/finish_record.h"
#include "engine/library.h"
#include "engine/operation_session.h"
#include "engine/partition_name.h"
#include "engine/partition_usage.h"
#include "engine/result_codes.h"
#include "engine/sector_access.h"
#include "engine/table_check.h"
#include "engine/table_edit.h"
#include "engine/ui_callbacks.h"

namespace {

bool IsMoveRecord(const FinishRecord& r) { return r.Operation == kFinishMove || r.Operation == kFinishSectorMove; }

int Ask(const pi* p, const FinishRecord& record) {
  const char* change = IsMoveRecord(record)                    ? "move"
                       : record.Operation == kFinishConversion ? "conversion"
                                                               : "resize";
  char question[256];
  std::snprintf(question, sizeof question,
                "A %s was cut off before it was finished: %s.\n"
                "Its files can be read again once the %s is finished.\n"
                "Finish the %s now?",
                change, PartitionName(p).c_str(), change, change);
  char title[32];
  std::snprintf(title, sizeof title, "Interrupted %s", change);
  return uiAskYesNo(title, question);
}

// The rest of the resize once the volume is whole: the Dual Boot files follow its new boot sector.
int AfterFatResize(int handle, pi* p) {
  uint8_t boot[kSectorBytes];
  if (int rc = kvLogRead(handle, 0, boot, 1)) return rc;
  return UpdateDualBootFiles(boot, handle, p);
}

}  // namespace

int enFinishInterrupted(pi* p) {
  if (p->SysType != kInProgressType) return kNotSupported;
  FinishRecord record;
  int rc;
  {
    PartitionHandle reader;
    rc = reader.Open(p);
    if (rc == kOk) rc = ReadFinishRecord(reader.Get(), &record);
  }
  // The extended partition's entry, marked while its start moved: its record lies in its first EPBR.
  ExtendedMoveRecord extended;
  const bool extendedMove = rc == kNotSupported && ReadExtendedMoveRecord(p, &extended) == kOk;
  if (extendedMove) {
    record = FinishRecord{};
    record.Operation = kFinishMove;
    rc = kOk;
  }
  if (rc == kOk) rc = Ask(p, record);
  bool written = false;
  if (rc == kOk) {
    OperationSession session(p);
    rc = session.Begin();
    if (rc == kOk) {
      const int handle = session.Handle();
      written = true;
      session.TellSystemOnEnd(true);
      if (extendedMove) {
        DebugPrint("enFinishInterrupted: the extended partition's start, from %lu to %lu\n",
                   static_cast<unsigned long>(extended.OldStart), static_cast<unsigned long>(extended.NewStart));
        rc = FinishExtendedMove(p, extended);
      } else if (IsMoveRecord(record)) {
        DebugPrint("enFinishInterrupted: %s, move from %lu to %lu\n", PartitionName(p).c_str(),
                   static_cast<unsigned long>(record.OldStart), static_cast<unsigned long>(record.NewStart));
        rc = FinishInterruptedMove(p, record);
      } else {
        DebugPrint("enFinishInterrupted: %s, %u journal blocks\n", PartitionName(p).c_str(), record.BlockCount);
        rc = ReplayFinishJournal(handle, record);
        if (rc == kOk) rc = CloseFinishWindow(p, handle, record);
        if (rc == kOk && record.Operation == kFinishFatResize) rc = AfterFatResize(handle, p);
      }
    }
  }
  // Another program changed the table since it was listed: nothing was written, and p is gone with the
  // old list.
  // An extended partition's logical partitions come into the list with it once it is finished.
  if (rc == kTableChangedOnDisk || (extendedMove && written)) {
    const int listRc = RebuildDiskList();
    return rc != kOk ? rc : listRc;
  }
  if (written && p->SysType != kInProgressType) {
    // The partition is what the change made of it: listed and offered as such.
    ClassifyPartition(p);
    if (rc == kOk) rc = GetPartitionUsage(p);
    SetAllowedOps(p);
    if (rc == kOk) rc = DumpPartitionInfo(p->Disk);
  }
  return rc;
}
