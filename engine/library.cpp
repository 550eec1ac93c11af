/*
 * Keeps the library's process-wide state in one function-local static: the open, restart and
 * ignore-table-errors flags, the disk array, listed tables and a shared sector buffer. kvLibOpen
 * installs the break handler, opens memory and scans disks; kvLibClose undoes this and reports
 * whether a restart is owed. Partitions are locked and unlocked per handle. An unlock that cannot
 * apply a volume change records the disk, and kvReboot hands the collected disks to the platform.
 * Breaks arrive as signal flags polled by kvTestBreak.
 */
#include "engine/library.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/disk_scan.h"
#include "engine/heap.h"
#include "engine/listed_tables.h"
#include "engine/partition_list.h"
#include "engine/platform.h"
#include "engine/result_codes.h"
#include "engine/sector_access.h"
#include "engine/switches.h"

namespace {

enum : uint8_t { kLibOpen = 0x01, kLibRestart = 0x02, kLibIgnoreTableErrors = 0x04 };

struct LibraryState {
  uint8_t flags = 0;
  DiskInfo disks[kMaxDisks] = {};
  DiskInfo* first = nullptr;
  uint8_t tableBuffer[kSectorBytes] = {};
  std::vector<std::string> disksNeedingRestart;
  ListedTables tables[kMaxDisks];
};

// Built on first use and kept for the life of the process.
LibraryState& Lib() {
  static LibraryState state;
  return state;
}

// Written by the break handler and read by kvTestBreak and EndRequested; end_flag is reset only by
// kvLibOpen.
volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t end_flag = 0;

sorvane::Volume VolumeOf(const pi* p) {
  return {static_cast<int>(p->Disk->hDevice), p->StartSect, p->NumSects, p->DriveLetter};
}

pi* PiOfHandle(int handle, int* rc) {
  pi* p = nullptr;
  *rc = kvLogGetPi(handle, &p);
  return p;
}

// Gives back everything the scan built: records, devices, the heap.
void ReleaseDisks() {
  LibraryState& l = Lib();
  for (DiskInfo& d : l.disks) {
    FreePiList(&d);
    CloseDiskHandle(d.hDevice);
    d = DiskInfo{};
  }
  for (ListedTables& tables : l.tables) tables.Clear();
  l.first = nullptr;
}

}  // namespace

bool LibraryIsOpen() { return (Lib().flags & kLibOpen) != 0; }
bool IgnoreTableErrors() { return (Lib().flags & kLibIgnoreTableErrors) != 0; }
bool RestartNeeded() { return (Lib().flags & kLibRestart) != 0; }
uint8_t* TableBuffer() { return Lib().tableBuffer; }
DiskInfo* DiskArray() { return Lib().disks; }
ListedTables& ListedTablesOf(int diskNumber) { return Lib().tables[diskNumber]; }
DiskInfo* FirstDisk() { return Lib().first; }
void SetFirstDisk(DiskInfo* disk) { Lib().first = disk; }

void BreakSignalHandler(int kind) {
  break_flag = 1;
  if (kind == sorvane::kBreakEnd) end_flag = 1;
}

bool EndRequested() { return end_flag != 0; }

// Each break is reported once: the flag is cleared as it is read.
int kvTestBreak() {
  if (break_flag != 0) {
    break_flag = 0;
    return kCancelled;
  }
  return kOk;
}

int kvLibOpen() {
  LibraryState& l = Lib();
  const char* found = nullptr;
  FindSwitch("IPE", &found, 0);
  if (found != nullptr) l.flags |= kLibIgnoreTableErrors;
  if (LibraryIsOpen()) return kIllegalOperation;
  end_flag = 0;

  sorvane::Platform& platform = sorvane::ActivePlatform();
  platform.InstallBreakHandler(BreakSignalHandler);
  platform.SetDiskArguments(DiskArguments());

  int rc = LibOpenMem();
  if (rc == kOk) rc = ScanDisks();
  // A failed open releases disks and memory and drops the ignore-table-errors flag, so the library
  // stays closed.
  if (rc != kOk) {
    ReleaseDisks();
    LibCloseMem();
    l.flags &= static_cast<uint8_t>(~kLibIgnoreTableErrors);
    return rc;
  }
  l.flags |= kLibOpen;
  return kOk;
}

int RebuildDiskList() {
  if (!LibraryIsOpen()) return kNotOpen;
  ReleaseDisks();
  const int rc = ScanDisks();
  // A list that could not be read whole offers nothing: every disk is left out until the next start.
  if (rc != kOk) {
    DebugPrint("RebuildDiskList: the scan failed: %d\n", rc);
    ReleaseDisks();
  }
  return rc;
}

int kvLibClose() {
  LibraryState& l = Lib();
  if (!LibraryIsOpen()) {
    DebugPrint("kvLibClose() called more than once\n");
    return kNotOpen;
  }
  // The open flag goes first, then handles, leftover locks, disks and memory, in that order.
  l.flags &= static_cast<uint8_t>(~kLibOpen);
  bool handleWasOpen = CloseAllPartitionHandles();
  // Locks still held (an operation that failed to give them back) end with the library.
  for (DiskInfo* d = l.first; d != nullptr; d = d->Next) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if ((p->Flags & kPiLocked) != 0 && p->hDasd >= 0) sorvane::ActivePlatform().UnlockVolume(p->hDasd);
    }
  }
  ReleaseDisks();
  int rc = LibCloseMem();
  if (rc == kOk && handleWasOpen) rc = kClosedWithOpens;
  bool restart = (l.flags & kLibRestart) != 0;
  // Only the restart flag survives a close, and kMustReboot takes precedence over any other
  // result.
  l.flags = restart ? kLibRestart : 0;
  return restart ? kMustReboot : rc;
}

int kvGetDiskList(DiskInfo** first) {
  if (!LibraryIsOpen()) return kNotOpen;
  *first = Lib().first;
  return kOk;
}

int kvLogLock(int handle) {
  if (!LibraryIsOpen()) return kNotOpen;
  int rc;
  pi* p = PiOfHandle(handle, &rc);
  if (rc != kOk) return kBadHandle;
  if ((p->Flags & kPiLocked) != 0) return kAlreadyLocked;
  p->hDasd = -1;
  // With a restart pending no platform lock is taken: hDasd stays -1 yet the partition is marked
  // locked.
  if ((p->Flags2 & kPi2RestartPending) == 0) {
    int token = -1;
    rc = sorvane::ActivePlatform().LockVolume(VolumeOf(p), &token);
    // Running from the partition is passed through as it is; every other failure becomes
    // kCannotLock.
    if (rc == kRunningFromPartition) {
      DebugPrint("kvLogLock: Fail - we're running from that partition.\n");
      return rc;
    }
    if (rc != kOk) {
      DebugPrint("kvLogLock: DosOpen failed = %d\n", rc);
      return kCannotLock;
    }
    p->hDasd = token;
  }
  p->Flags |= kPiLocked;
  return kOk;
}

int kvLogUnlock(int handle, int mode) {
  LibraryState& l = Lib();
  if (!LibraryIsOpen()) return kNotOpen;
  int rc;
  pi* p = PiOfHandle(handle, &rc);
  if (rc != kOk) return kBadHandle;
  if ((p->Flags & kPiLocked) == 0) return kNotLocked;
  // Our own hold on the volume would keep the kernel from taking the new table: let go first.
  if (p->hDasd >= 0) sorvane::ActivePlatform().UnlockVolume(p->hDasd);
  p->hDasd = -1;
  // Bit 1 of mode asks for the volume change to be applied. If that fails, the restart is recorded
  // once per partition and each disk name once.
  if ((mode & 1) != 0 && (p->Flags2 & kPi2RestartPending) == 0 &&
      !sorvane::ActivePlatform().ApplyVolumeChange(VolumeOf(p))) {
    p->Flags2 |= kPi2RestartPending;
    l.flags |= kLibRestart;
    const std::string disk = DiskName(p->Disk);
    if (std::find(l.disksNeedingRestart.begin(), l.disksNeedingRestart.end(), disk) == l.disksNeedingRestart.end()) {
      l.disksNeedingRestart.push_back(disk);
    }
  }
  p->Flags &= static_cast<uint8_t>(~kPiLocked);
  return kOk;
}

// Always reports kOk.
int RedetermineMedia(int, const char*) { return kOk; }

// The platform receives every disk collected by failed unlocks since the library state was built.
void kvReboot(bool restartMachine) { sorvane::ActivePlatform().Restart(Lib().disksNeedingRestart, restartMachine); }
