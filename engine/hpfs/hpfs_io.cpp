/*
 * Routes a handle's HPFS sector transfers either through one installed hold or to the disk. A
 * single process-wide record keeps the hold and its handle. HpfsRead and HpfsWrite consult that
 * record, while the Disk variants skip it and split each run into requests of at most
 * kHpfsTransferSects. OverlayHpfsIoHold lets readers that bypass HpfsRead apply the hold's
 * contents.
 */
#include "engine/hpfs/hpfs_io.h"

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

namespace {

struct Installed {
  // A handle of -1 means no hold is installed, so HoldOf matches no handle.
  int Handle = -1;
  HpfsIoHold* Hold = nullptr;
};

Installed& Current() {
  static Installed installed;
  return installed;
}

HpfsIoHold* HoldOf(int handle) {
  const Installed& i = Current();
  // A hold applies only to the handle it was installed for; every other handle reaches the disk.
  return i.Hold != nullptr && i.Handle == handle ? i.Hold : nullptr;
}

// Moves count sectors from first in pieces of at most kHpfsTransferSects.
template <class Buffer, class Transfer>
[[nodiscard]] int InPieces(int handle, uint32_t first, uint32_t count, Buffer* buffer, Transfer transfer) {
  // done is 64-bit so first + done cannot wrap; for example, a count of 2500 goes out as pieces of
  // 1024, 1024 and 452.
  for (uint64_t done = 0; done < count;) {
    const uint32_t piece = count - done < kHpfsTransferSects ? static_cast<uint32_t>(count - done) : kHpfsTransferSects;
    // A piece that would start beyond 32-bit sector addressing ends the run with kSectorNotFound.
    if (first + done > 0xFFFFFFFFull) return kSectorNotFound;
    // The first failing piece stops the run and its code is returned; earlier pieces have already
    // been transferred.
    if (int rc = transfer(handle, static_cast<uint32_t>(first + done), buffer + done * kSectorBytes, piece)) return rc;
    done += piece;
  }
  return kOk;
}

}  // namespace

// The single slot means installing a hold replaces any previous one, and a null hold stores handle
// -1.
void InstallHpfsIoHold(int handle, HpfsIoHold* hold) { Current() = {hold != nullptr ? handle : -1, hold}; }

void OverlayHpfsIoHold(int handle, uint32_t first, uint32_t count, uint8_t* buffer) {
  if (const HpfsIoHold* hold = HoldOf(handle)) hold->Overlay(first, count, buffer);
}

int HpfsReadDisk(int handle, uint32_t first, uint32_t count, uint8_t* buffer) {
  return InPieces(handle, first, count, buffer, kvLogRead);
}

int HpfsWriteDisk(int handle, uint32_t first, uint32_t count, const uint8_t* buffer) {
  return InPieces(handle, first, count, buffer, kvLogWrite);
}

int HpfsRead(int handle, uint32_t first, uint32_t count, uint8_t* buffer) {
  if (HpfsIoHold* hold = HoldOf(handle)) return hold->Read(first, count, buffer);
  return HpfsReadDisk(handle, first, count, buffer);
}

int HpfsWrite(int handle, uint32_t first, uint32_t count, const uint8_t* buffer) {
  if (HpfsIoHold* hold = HoldOf(handle)) return hold->Write(first, count, buffer);
  return HpfsWriteDisk(handle, first, count, buffer);
}
