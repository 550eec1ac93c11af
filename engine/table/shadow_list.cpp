/*
 * Lists a shadow of a disk. Read closes any earlier shadow and opens a new one over the real disk.
 * It replays the plan's copies and writes onto the shadow's device in order, then scans it. Close
 * frees the list only after a scan was started, then closes the shadow. Find matches a record by
 * start, size, type, table place and logical bit.
 */
#include "engine/table/shadow_list.h"

#include "engine/api/result_codes.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_check.h"

int ShadowList::Read(const DiskInfo* real, DiskClassifier classify, TableScanState* scan, const WritePlan* plan) {
  Close();
  if (int rc = shadow_.Open(real)) return rc;
  if (plan != nullptr) {
    // The plan laid down again in order: its writes and copies as the finisher made them.
    PlannedDisk* device = shadow_.Device();
    for (const PlannedStep& step : plan->Steps()) {
      if (step.What == PlannedStep::Kind::Copy) {
        // A copy that fails answers kSectorNotFound and stops the replay there.
        if (!device->TakeCopy(step.From, step.First, step.Count, step.Tolerant)) return kSectorNotFound;
      } else if (int rc = device->Write(step.First, step.Count, step.Bytes->data())) {
        return rc;
      }
    }
  }
  // Set before the scan, so Close frees the list whatever the scan answers.
  listed_ = true;
  return ScanShadowDisk(shadow_.Disk(), classify, scan);
}

void ShadowList::Close() {
  if (listed_) FreePiList(shadow_.Disk());
  listed_ = false;
  shadow_.Close();
}

pi* ShadowList::Find(const pi& like) {
  for (pi* q = shadow_.Disk()->FirstPi; q != nullptr; q = q->Next) {
    if (q->StartSect == like.StartSect && q->NumSects == like.NumSects && q->SysType == like.SysType &&
        q->TableSect == like.TableSect && q->TableSlot == like.TableSlot &&
        (q->Flags & kPiLogical) == (like.Flags & kPiLogical)) {
      return q;
    }
  }
  return nullptr;
}
