// Every sector the engine reads or writes passes through here: whole disks by absolute sector, and
// partitions through handles with bounds checks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/api/records.h"
#include "engine/base/chs_address.h"
#include "engine/base/platform.h"

constexpr int kMaxHandles = 8;
// One transfer moves at most this many sectors.
constexpr uint32_t kMaxTransferSects = 65535;

// The disk's heads and sectors per track, for addresses in table entries.
inline ChsShape ChsShapeOf(const DiskInfo* disk) { return {disk->Heads, disk->SectsPerTrack}; }
[[nodiscard]] int LbaToChs(uint32_t lba, const DiskInfo* disk, uint16_t* cylinder, uint16_t* head, uint16_t* sector);

// Opens disk n (0-based) into disk->hDevice and its geometry. kNoSuchDisk (platform.h) when there is none.
[[nodiscard]] int OpenDiskHandle(int n, DiskInfo* disk);
[[nodiscard]] int CloseDiskHandle(uint32_t handle);
// Name of the opened disk, for messages.
std::string DiskName(const DiskInfo* disk);
// Sectors the opened device holds, whole cylinders or not.
uint64_t DeviceSectors(const DiskInfo* disk);

[[nodiscard]] int ReadDiskSectors(const DiskInfo* disk, uint32_t lba, void* buffer, uint32_t count);
[[nodiscard]] int WriteDiskSectors(const DiskInfo* disk, uint32_t lba, const void* buffer, uint32_t count);

// count sectors copied from `from` to `to` on disk through buffer (room for count sectors). A disk that only
// plans its writes (planned_disk.h) takes the copy as one step of its plan. 0 or an I/O code.
[[nodiscard]] int CopyDiskSectors(const DiskInfo* disk, uint32_t from, uint32_t to, uint32_t count, uint8_t* buffer);
// Whether disk plans its writes and took that copy as a step (tolerant: see PlannedStep); false: the
// caller copies the sectors itself.
bool PlannedCopy(const DiskInfo* disk, uint32_t from, uint32_t to, uint32_t count, bool tolerant);
// The same for count file-system sectors between two partition handles on one disk.
bool kvFatPlannedCopy(int hSrc, uint32_t srcOffset, int hDst, uint32_t dstOffset, uint32_t count, bool tolerant);
// A shadow of real: shadow gets real's geometry, number and name, and device gives its sectors. 0, or
// kNoMemory when every shadow slot is taken. CloseShadowDevice drops the device.
[[nodiscard]] int OpenShadowDevice(const DiskInfo* real, std::unique_ptr<sorvane::SectorDevice> device,
                                   DiskInfo* shadow);
void CloseShadowDevice(DiskInfo* shadow);

// Hears of every write to a disk once it has ended (written false when it failed, and the sectors may then
// hold anything): a cache of sectors read earlier keeps itself true by it. One at a time; null for none.
using DiskWriteObserver = void (*)(const DiskInfo* disk, uint32_t lba, uint32_t count, const uint8_t* bytes,
                                   bool written);
void SetDiskWriteObserver(DiskWriteObserver observer);

[[nodiscard]] int kvLogOpen(pi* p, int* handle);
[[nodiscard]] int kvLogClose(int handle);
[[nodiscard]] int kvLogRead(int handle, uint32_t offset, void* buffer, uint32_t count);
[[nodiscard]] int kvLogWrite(int handle, uint32_t offset, const void* buffer, uint32_t count);
[[nodiscard]] int kvFatRead(int handle, uint32_t offset, void* buffer, uint32_t count);
[[nodiscard]] int kvFatWrite(int handle, uint32_t offset, const void* buffer, uint32_t count);
// kvFatWrite straight to the disk even while the partition's writes are held (sector_staging.h).
[[nodiscard]] int kvFatWriteThrough(int handle, uint32_t offset, const void* buffer, uint32_t count);
[[nodiscard]] int kvLogGetPi(int handle, pi** out);

// Closes every open partition handle; answers whether one was open.
bool CloseAllPartitionHandles();
