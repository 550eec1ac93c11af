#include "engine/ops/finish_plan.h"

#include "engine/api/result_codes.h"
#include "engine/base/planned_disk.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/dual_boot_files.h"
#include "engine/move/extended_move_record.h"
#include "engine/move/finish_move.h"
#include "engine/ops/partition_classify.h"
#include "engine/table/shadow_list.h"
#include "engine/recovery/finish_record.h"
#include "engine/table/operation_session.h"
#include "engine/table/table_check.h"

namespace {

// The rest of a FAT resize once the volume is whole: the Dual Boot files follow its new boot sector.
[[nodiscard]] int AfterFatResize(int handle, pi* p) {
  SectorBytes boot;
  if (int rc = kvLogRead(handle, 0, boot.data(), 1)) return rc;
  return UpdateDualBootFiles(boot.data(), handle, p);
}

// A journaled change: every block copied to its place, the entry's own type and final size, the record
// cleared, and what a FAT resize does after.
[[nodiscard]] int FinishJournaled(pi* p, const FinishRecord& record, const uint8_t* journal) {
  PartitionHandle handle;
  if (int rc = handle.Open(p)) return rc;
  if (int rc = ReplayLoadedJournal(handle.Get(), record, journal)) return rc;
  if (int rc = CloseFinishWindow(p, handle.Get(), record)) return rc;
  if (record.Operation == kFinishFatResize) return AfterFatResize(handle.Get(), p);
  return kOk;
}

[[nodiscard]] int RunFinisher(pi* p, const MarkedChange& change, const uint8_t* journal) {
  if (change.ExtendedStart) return FinishExtendedMove(p, change.Extended);
  const FinishRecord& r = change.Record;
  if (r.Operation == kFinishMove || r.Operation == kFinishSectorMove) return FinishInterruptedMove(p, r);
  return FinishJournaled(p, r, journal);
}

}  // namespace

int PlanFinish(const pi* p, const MarkedChange& change, const uint8_t* journal, WritePlan* plan, std::string* reason) {
  *plan = WritePlan{};
  // Nobody watches the finisher work in memory.
  ProgressMute mute;
  ShadowList shadow;
  // The disk listed by the rules it was listed by: the finisher works on the list as the user sees it.
  TableScanState scan;
  if (int rc = shadow.Read(p->Disk, ClassifyWithoutUsage, &scan)) {
    *reason = "the disk cannot be listed again as it was listed";
    return rc;
  }
  pi* marked = shadow.Find(*p);
  if (marked == nullptr) {
    *reason = "the partition is not listed again as it was listed";
    return kTableChangedOnDisk;
  }
  if (int rc = RunFinisher(marked, change, journal)) {
    *reason = "finishing it would stop with error #" + std::to_string(rc) + " before its end";
    return rc;
  }
  *plan = shadow.Device()->Plan();
  return kOk;
}
