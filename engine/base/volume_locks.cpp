/*
 * Locks and unlocks the volume behind a partition handle through the active platform. The lock is
 * recorded in the partition's flags, and the platform's token is kept in hDasd (-1 for none).
 * Unlock lets go of the token before asking the platform to take the change. When the platform
 * cannot take it, the partition is marked restart-pending and a restart is noted for the disk.
 */
#include "engine/base/volume_locks.h"

#include <string>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/library_state.h"
#include "engine/base/platform.h"
#include "engine/base/sector_access.h"

namespace {

sorvane::Volume VolumeOf(const pi* p) {
  return {static_cast<int>(p->Disk->hDevice), p->StartSect, p->NumSects, p->DriveLetter};
}

pi* PiOfHandle(int handle, int* rc) {
  pi* p = nullptr;
  *rc = kvLogGetPi(handle, &p);
  return p;
}

}  // namespace

int kvLogLock(int handle) {
  if (!LibraryIsOpen()) return kNotOpen;
  int rc;
  pi* p = PiOfHandle(handle, &rc);
  if (rc != kOk) return kBadHandle;
  if ((p->Flags & kPiLocked) != 0) return kAlreadyLocked;
  // While a restart is pending, no platform lock is taken, yet the partition is still marked
  // locked, with no token.
  p->hDasd = -1;
  if ((p->Flags2 & kPi2RestartPending) == 0) {
    int token = -1;
    rc = sorvane::ActivePlatform().LockVolume(VolumeOf(p), &token);
    // Running from the partition is passed on as is; any other failure becomes kCannotLock.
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
  if (!LibraryIsOpen()) return kNotOpen;
  int rc;
  pi* p = PiOfHandle(handle, &rc);
  if (rc != kOk) return kBadHandle;
  if ((p->Flags & kPiLocked) == 0) return kNotLocked;
  // Our own hold on the volume would keep the kernel from taking the new table: let go first.
  if (p->hDasd >= 0) sorvane::ActivePlatform().UnlockVolume(p->hDasd);
  p->hDasd = -1;
  // A partition that is already restart-pending is not offered to the platform again.
  if ((mode & 1) != 0 && (p->Flags2 & kPi2RestartPending) == 0 &&
      !sorvane::ActivePlatform().ApplyVolumeChange(VolumeOf(p))) {
    p->Flags2 |= kPi2RestartPending;
    NoteRestartNeeded(DiskName(p->Disk));
  }
  p->Flags &= static_cast<uint8_t>(~kPiLocked);
  return kOk;
}

void TellSystemOfChange(const DiskInfo* disk, uint32_t start, uint32_t sects, uint8_t letter) {
  // A refused change notes a restart for the disk, as kvLogUnlock does, but no partition flag is
  // set.
  if (!sorvane::ActivePlatform().ApplyVolumeChange({static_cast<int>(disk->hDevice), start, sects, letter})) {
    NoteRestartNeeded(DiskName(disk));
  }
}

int RedetermineMedia(int, const char*) { return kOk; }
