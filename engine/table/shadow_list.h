// The list of partitions of a shadow of a disk (engine/base/planned_disk.h): the disk as a plan of writes
// would leave it, read by the same scan that lists the disk itself.
#pragma once

#include "engine/api/records.h"
#include "engine/base/planned_disk.h"
#include "engine/base/write_plan.h"
#include "engine/table/disk_scan.h"

class ShadowList {
 public:
  ShadowList() = default;
  ~ShadowList() { Close(); }
  ShadowList(const ShadowList&) = delete;
  ShadowList& operator=(const ShadowList&) = delete;

  // Opens the shadow of real with plan's steps laid over it (none: the disk as it stands) and lists it
  // through classify. 0, or the code the scan answered (its faults in scan).
  [[nodiscard]] int Read(const DiskInfo* real, DiskClassifier classify, TableScanState* scan,
                         const WritePlan* plan = nullptr);
  void Close();

  DiskInfo* Disk() { return shadow_.Disk(); }
  PlannedDisk* Device() const { return shadow_.Device(); }
  // The record of this list that stands where like stands in its own list: the same entry, start, size
  // and type. Null when there is none.
  pi* Find(const pi& like);

 private:
  ShadowDisk shadow_;
  bool listed_ = false;
};
