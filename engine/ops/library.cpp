#include "engine/ops/library.h"
#include "engine/base/library_state.h"

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap.h"
#include "engine/base/platform.h"
#include "engine/base/sector_access.h"
#include "engine/base/switches.h"
#include "engine/ops/partition_classify.h"
#include "engine/table/disk_scan.h"
#include "engine/table/listed_tables.h"
#include "engine/table/partition_list.h"

namespace {

// Gives back everything the scan built: records, devices, the heap.
void ReleaseDisks() {
  DiskInfo* disks = DiskArray();
  for (int n = 0; n < kMaxDisks; ++n) {
    FreePiList(&disks[n]);
    (void)CloseDiskHandle(disks[n].hDevice);  // closing only lets go of the device
    disks[n] = DiskInfo{};
    ListedTablesOf(n).Clear();
  }
  SetFirstDisk(nullptr);
}

}  // namespace

int kvLibOpen() {
  const char* found = nullptr;
  (void)FindSwitch("IPE", &found, 0);  // the switch is told by found
  if (found != nullptr) SetIgnoreTableErrors(true);
  if (LibraryIsOpen()) return kIllegalOperation;
  ClearEndRequest();

  sorvane::Platform& platform = sorvane::ActivePlatform();
  platform.InstallBreakHandler(BreakSignalHandler);
  platform.SetDiskArguments(DiskArguments());

  int rc = LibOpenMem();
  if (rc == kOk) rc = ScanDisks(ClassifyDisk);
  if (rc != kOk) {
    ReleaseDisks();
    (void)LibCloseMem();  // cleanup after the failure we answer
    SetIgnoreTableErrors(false);
    return rc;
  }
  SetLibraryOpen(true);
  return kOk;
}

int RebuildDiskList() {
  if (!LibraryIsOpen()) return kNotOpen;
  ReleaseDisks();
  const int rc = ScanDisks(ClassifyDisk);
  // A list that could not be read whole offers nothing: every disk is left out until the next start.
  if (rc != kOk) {
    DebugPrint("RebuildDiskList: the scan failed: %d\n", rc);
    ReleaseDisks();
    return rc;
  }
  return kOk;
}

int kvLibClose() {
  if (!LibraryIsOpen()) {
    DebugPrint("kvLibClose() called more than once\n");
    return kNotOpen;
  }
  SetLibraryOpen(false);
  bool handleWasOpen = CloseAllPartitionHandles();
  // Locks still held (an operation that failed to give them back) end with the library.
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if ((p->Flags & kPiLocked) != 0 && p->hDasd >= 0) sorvane::ActivePlatform().UnlockVolume(p->hDasd);
    }
  }
  ReleaseDisks();
  int rc = LibCloseMem();
  if (rc == kOk && handleWasOpen) rc = kClosedWithOpens;
  const bool restart = RestartNeeded();
  KeepOnlyRestartFlag();
  return restart ? kMustReboot : rc;
}

int kvGetDiskList(DiskInfo** first) {
  if (!LibraryIsOpen()) return kNotOpen;
  *first = FirstDisk();
  return kOk;
}

void kvReboot(bool restartMachine) { sorvane::ActivePlatform().Restart(DisksNeedingRestart(), restartMachine); }
