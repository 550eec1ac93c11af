/*
 * Keeps the open disk devices in a fixed table indexed by DiskInfo::hDevice and the partition
 * handles in a second table of pi pointers, and sends every transfer through them. Whole-disk
 * reads and writes go straight to the device and tick the keep-alive; writes also tell the single
 * write observer. Partition reads and writes first check the range against the partition, then let
 * an active SectorStaging hold the writes or overlay the reads. File-system transfers scale offset
 * and count by the partition's FsSectFactor and then take the same path. A disk must be opened
 * (OpenDiskHandle or OpenShadowDevice) and a handle taken (kvLogOpen) before any transfer.
 */
#include "engine/base/sector_access.h"

#include <memory>

#include "engine/api/result_codes.h"
#include "engine/base/library_state.h"
#include "engine/base/platform.h"
#include "engine/base/progress_keep_alive.h"
#include "engine/base/sector_staging.h"

namespace {

// One table entry: the device that serves the sectors and the name used in messages. A slot with
// no device is free.
struct OpenDevice {
  std::unique_ptr<sorvane::SectorDevice> device;
  std::string name;
};

// The disks the library opened, then the shadows (planned_disk.h) that stand for one of them for a while.
constexpr uint32_t kShadowSlots = 2;

// Slots 0 to kMaxDisks - 1 are the real disks by number, and the next kShadowSlots are shadows. A
// handle beyond the whole table is folded onto the real disks by handle % kMaxDisks.
OpenDevice& Device(uint32_t handle) {
  static OpenDevice devices[kMaxDisks + kShadowSlots];
  return devices[handle < kMaxDisks + kShadowSlots ? handle : handle % kMaxDisks];
}

// A partition handle is in use while partition is set. p is the caller's partition record, stored
// as a pointer.
struct HandleSlot {
  bool partition = false;
  pi* p = nullptr;
};

HandleSlot& Slot(int h) {
  static HandleSlot slots[kMaxHandles];
  return slots[h];
}

// The single observer that WriteDiskSectors calls; null means none.
DiskWriteObserver& WriteObserver() {
  static DiskWriteObserver observer = nullptr;
  return observer;
}

bool IsPartitionHandle(int h) { return h >= 0 && h < kMaxHandles && Slot(h).partition; }

// Bounds of a transfer inside a partition, in 64 bits so that no offset + count can wrap.
[[nodiscard]] int CheckRange(const pi* p, uint64_t offset, uint64_t count) {
  // The order of the checks picks the code: a count above kMaxTransferSects is the caller's error,
  // and a range past NumSects is an internal one. Example: StartSect 0xFFFFFF00, NumSects 0x200,
  // offset 0x100 and count 0x10 pass the second test, but the range ends at 0x100000010, so the
  // answer is kSectorNotFound.
  if (count > kMaxTransferSects) return kBadArgument;
  if (offset + count > p->NumSects) return kInternalError;
  // A damaged table entry may reach past sector 2^32 - 1; such sectors do not exist.
  if (p->StartSect + offset + count > 0x100000000ull) return kSectorNotFound;
  return kOk;
}

}  // namespace

int LbaToChs(uint32_t lba, const DiskInfo* disk, uint16_t* cylinder, uint16_t* head, uint16_t* sector) {
  // The narrowing casts keep whatever ChsOfSector gives, and the answer is always kOk.
  const ChsAddress c = ChsOfSector(lba, ChsShapeOf(disk));
  *cylinder = static_cast<uint16_t>(c.cylinder);
  *head = static_cast<uint16_t>(c.head);
  *sector = static_cast<uint16_t>(c.sector);
  return kOk;
}

int OpenDiskHandle(int n, DiskInfo* disk) {
  sorvane::OpenedDisk opened;
  int rc = sorvane::ActivePlatform().OpenDisk(n, &opened);
  if (rc != kOk) return rc;
  const sorvane::DiskGeometry& g = opened.Geometry;
  // A missing device, or a geometry with zero heads or zero sectors per track, is refused before
  // any slot is touched.
  if (opened.Device == nullptr || g.Heads == 0 || g.SectsPerTrack == 0) {
    return kEngineRequestFault;
  }
  // If a device wrapper is installed, it gets the device before it is stored, so every later
  // transfer on this disk passes through the wrapper.
  if (const auto& wrap = sorvane::CurrentDeviceWrapper()) opened.Device = wrap(n, std::move(opened.Device));
  // The slot index is the disk number itself. The move assignment releases any device already in
  // that slot.
  OpenDevice& slot = Device(static_cast<uint32_t>(n));
  slot.device = std::move(opened.Device);
  slot.name = opened.Name;
  disk->hDevice = static_cast<uint32_t>(n);
  disk->Cylinders = g.Cylinders;
  disk->Heads = g.Heads;
  disk->SectsPerTrack = g.SectsPerTrack;
  return kOk;
}

int OpenShadowDevice(const DiskInfo* real, std::unique_ptr<sorvane::SectorDevice> device, DiskInfo* shadow) {
  // Only the slots after the real disks are searched, and the first one with no device is taken.
  for (uint32_t slot = kMaxDisks; slot < kMaxDisks + kShadowSlots; ++slot) {
    OpenDevice& d = Device(slot);
    if (d.device) continue;
    d.device = std::move(device);
    d.name = DiskName(real);
    *shadow = DiskInfo{};
    shadow->hDevice = slot;
    shadow->DiskNum = real->DiskNum;
    shadow->Cylinders = real->Cylinders;
    shadow->Heads = real->Heads;
    shadow->SectsPerTrack = real->SectsPerTrack;
    shadow->Cyl1024Sect = real->Cyl1024Sect;
    shadow->LimitSect = real->LimitSect;
    return kOk;
  }
  return kNoMemory;
}

void CloseShadowDevice(DiskInfo* shadow) {
  // Handles below kMaxDisks are real disks and are left open; only a shadow slot is released.
  if (shadow->hDevice >= kMaxDisks) Device(shadow->hDevice).device.reset();
}

bool PlannedCopy(const DiskInfo* disk, uint32_t from, uint32_t to, uint32_t count, bool tolerant) {
  OpenDevice& d = Device(disk->hDevice);
  // False when the slot has no device or when the device declines the copy.
  return d.device && d.device->TakeCopy(from, to, count, tolerant);
}

int CopyDiskSectors(const DiskInfo* disk, uint32_t from, uint32_t to, uint32_t count, uint8_t* buffer) {
  // When the device does not take the copy as a planned step, all count sectors are read into
  // buffer before any is written. Overlapping source and target ranges therefore copy as they
  // stood before the write.
  if (PlannedCopy(disk, from, to, count, false)) return kOk;
  if (int rc = ReadDiskSectors(disk, from, buffer, count)) return rc;
  return WriteDiskSectors(disk, to, buffer, count);
}

int CloseDiskHandle(uint32_t handle) {
  // Resets the slot whatever it held. The name stays until the slot is opened again.
  Device(handle).device.reset();
  return kOk;
}

std::string DiskName(const DiskInfo* disk) { return Device(disk->hDevice).name; }

uint64_t DeviceSectors(const DiskInfo* disk) {
  const OpenDevice& d = Device(disk->hDevice);
  // 0 when nothing is open in the slot.
  return d.device ? d.device->SectorCount() : 0;
}

int ReadDiskSectors(const DiskInfo* disk, uint32_t lba, void* buffer, uint32_t count) {
  OpenDevice& d = Device(disk->hDevice);
  // A free slot answers kNotReady and does not tick the keep-alive.
  if (!d.device) return kNotReady;
  const int rc = d.device->Read(lba, count, static_cast<uint8_t*>(buffer));
  sorvane::KeepAliveTick();
  return rc;
}

int WriteDiskSectors(const DiskInfo* disk, uint32_t lba, const void* buffer, uint32_t count) {
  OpenDevice& d = Device(disk->hDevice);
  if (!d.device) return kNotReady;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  const int rc = d.device->Write(lba, count, bytes);
  // The observer hears of the write whatever its result, with written false on failure, before the
  // keep-alive tick.
  if (DiskWriteObserver observer = WriteObserver()) observer(disk, lba, count, bytes, rc == kOk);
  sorvane::KeepAliveTick();
  return rc;
}

void SetDiskWriteObserver(DiskWriteObserver observer) { WriteObserver() = observer; }

int kvLogOpen(pi* p, int* handle) {
  // Only a partition marked kPiClassified gets a handle. The same record may be opened in several
  // slots.
  if (p == nullptr || (p->Flags & kPiClassified) == 0) return kBadArgument;
  for (int h = 0; h < kMaxHandles; ++h) {
    if (!Slot(h).partition) {
      Slot(h) = {true, p};
      *handle = h;
      return kOk;
    }
  }
  // When all kMaxHandles slots are in use, the answer is kBadHandle.
  return kBadHandle;
}

int kvLogClose(int handle) {
  // Closing a free or out-of-range handle answers kBadArgument, not kBadHandle.
  if (!IsPartitionHandle(handle)) return kBadArgument;
  Slot(handle) = {};
  return kOk;
}

int kvLogRead(int handle, uint32_t offset, void* buffer, uint32_t count) {
  if (!IsPartitionHandle(handle)) return kBadHandle;
  const pi* p = Slot(handle).p;
  if (int rc = CheckRange(p, offset, count)) return rc;
  // The disk is read first, then the held sectors of an active staging are copied over it, so the
  // buffer shows the last writes.
  if (int rc = ReadDiskSectors(p->Disk, p->StartSect + offset, buffer, count)) return rc;
  SectorStaging::OverlayRead(p, p->StartSect + offset, count, buffer);
  return kOk;
}

int kvLogWrite(int handle, uint32_t offset, const void* buffer, uint32_t count) {
  // Writes need the library open; reads do not.
  if (!LibraryIsOpen()) return kNotOpen;
  if (!IsPartitionHandle(handle)) return kBadHandle;
  const pi* p = Slot(handle).p;
  if (int rc = CheckRange(p, offset, count)) return rc;
  // A staging that takes the write keeps it in memory, and the disk is not written.
  if (SectorStaging::TakeWrite(p, p->StartSect + offset, count, buffer)) return kOk;
  return WriteDiskSectors(p->Disk, p->StartSect + offset, buffer, count);
}

namespace {
// File-system sectors are FsSectFactor disk sectors each; the factor scales both offset and count.
[[nodiscard]] int FatRange(int handle, uint64_t offset, uint64_t count, const pi** out, uint64_t* diskOffset,
             uint64_t* diskCount) {
  if (!IsPartitionHandle(handle)) return kBadHandle;
  const pi* p = Slot(handle).p;
  // A factor of 0 is refused as kNotSupported. Example: factor 4, offset 10 and count 3 give disk
  // offset 40 and 12 disk sectors.
  uint64_t f = p->FsSectFactor;
  if (f == 0) return kNotSupported;
  *diskOffset = offset * f;
  *diskCount = count * f;
  if (int rc = CheckRange(p, *diskOffset, *diskCount)) return rc;
  *out = p;
  return kOk;
}
}  // namespace

int kvFatRead(int handle, uint32_t offset, void* buffer, uint32_t count) {
  const pi* p;
  uint64_t off, n;
  if (int rc = FatRange(handle, offset, count, &p, &off, &n)) return rc;
  // CheckRange kept StartSect + off + n at or below 2^32, so the cast to 32 bits keeps the value.
  const uint32_t first = static_cast<uint32_t>(p->StartSect + off);
  if (int rc = ReadDiskSectors(p->Disk, first, buffer, static_cast<uint32_t>(n))) return rc;
  SectorStaging::OverlayRead(p, first, static_cast<uint32_t>(n), buffer);
  return kOk;
}

int kvFatWrite(int handle, uint32_t offset, const void* buffer, uint32_t count) {
  if (!LibraryIsOpen()) return kNotOpen;
  const pi* p;
  uint64_t off, n;
  if (int rc = FatRange(handle, offset, count, &p, &off, &n)) return rc;
  const uint32_t first = static_cast<uint32_t>(p->StartSect + off);
  if (SectorStaging::TakeWrite(p, first, static_cast<uint32_t>(n), buffer)) return kOk;
  return WriteDiskSectors(p->Disk, first, buffer, static_cast<uint32_t>(n));
}

int kvFatWriteThrough(int handle, uint32_t offset, const void* buffer, uint32_t count) {
  if (!LibraryIsOpen()) return kNotOpen;
  const pi* p;
  uint64_t off, n;
  if (int rc = FatRange(handle, offset, count, &p, &off, &n)) return rc;
  const uint32_t first = static_cast<uint32_t>(p->StartSect + off);
  if (int rc = WriteDiskSectors(p->Disk, first, buffer, static_cast<uint32_t>(n))) return rc;
  // Held copies of the written sectors are dropped, so later reads through the staging see the
  // disk and not older held data.
  SectorStaging::Forget(p, first, static_cast<uint32_t>(n));
  return kOk;
}

bool kvFatPlannedCopy(int hSrc, uint32_t srcOffset, int hDst, uint32_t dstOffset, uint32_t count, bool tolerant) {
  const pi* src;
  const pi* dst;
  uint64_t srcOff, dstOff, n, m;
  if (FatRange(hSrc, srcOffset, count, &src, &srcOff, &n) != kOk) return false;
  if (FatRange(hDst, dstOffset, count, &dst, &dstOff, &m) != kOk) return false;
  // Both partitions must be on one disk and must give the same number of disk sectors. Their
  // factors may differ, which makes n and m unequal.
  if (src->Disk != dst->Disk || n != m) return false;
  const uint32_t from = static_cast<uint32_t>(src->StartSect + srcOff), to = static_cast<uint32_t>(dst->StartSect + dstOff);
  // Reads and writes a staging takes part in are no plain copy of the disk's sectors.
  if (SectorStaging::Engaged(src) || SectorStaging::Engaged(dst)) return false;
  // The copy is planned on dst's disk, which is the same disk as src's.
  return PlannedCopy(dst->Disk, from, to, static_cast<uint32_t>(n), tolerant);
}

int kvLogGetPi(int handle, pi** out) {
  if (!LibraryIsOpen()) return kNotOpen;
  if (!IsPartitionHandle(handle)) return kBadHandle;
  *out = Slot(handle).p;
  return kOk;
}

bool CloseAllPartitionHandles() {
  bool any = false;
  // Answers true when at least one slot was in use.
  for (int h = 0; h < kMaxHandles; ++h) {
    if (Slot(h).partition) {
      any = true;
      (void)kvLogClose(h);  // a slot in use always closes
    }
  }
  return any;
}
