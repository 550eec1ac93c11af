/*
 * Int13 sends reads and writes to Transfer, function 08h to DriveParameters and 48h to
 * ExtendedParameters, and refuses anything else; it then logs the call with the status it ended
 * with. Transfer checks the drive, the count, the CHS address against the geometry capped at 1024
 * cylinders, the device size and then the buffer, in that order, before it touches the device. A
 * status injected for a sector cuts a transfer at that sector. A device failure becomes a BIOS
 * status. Drives are numbered 0x80 upward in the order AddDrive added them.
 */
#include "dos/emulated_bios.h"

#include <algorithm>
#include <cstring>

#include "dos/bios_status.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"

namespace sorvane::bios {
namespace {

// What a disk controller reports for the device's own failures.
uint8_t StatusOfDeviceCode(int code) {
  // Codes not listed answer the undefined-error status, and a read fault and a CRC error both
  // answer uncorrectable.
  switch (code) {
    case kSectorNotFound: return kBiosSectorNotFound;
    case kWriteProtected: return kBiosWriteProtected;
    case kNotReady: return kBiosNotReady;
    case kWriteFault: return kBiosWriteFault;
    case kReadFault:
    case kCrcError: return kBiosUncorrectable;
    default: return kBiosUndefined;
  }
}

// Every status but OK sets carry, including a corrected-data status, whose code then still reaches
// AH.
void Answer(RealModeRegisters& r, uint8_t status) {
  r.carry = status != kBiosOk;
  r.ah = status;
}

}  // namespace

void EmulatedBios::AddDrive(std::unique_ptr<SectorDevice> device, DiskGeometry geometry) {
  drives_.push_back({std::move(device), geometry});
}

EmulatedBios::Drive* EmulatedBios::Find(uint8_t drive) {
  // Diskette numbers below 0x80 and numbers past the last disk give nullptr; with two disks, 0x82
  // gives nullptr.
  if (drive < kFirstHardDisk || drive - kFirstHardDisk >= DriveCount()) return nullptr;
  return &drives_[drive - kFirstHardDisk];
}

void EmulatedBios::InjectStatus(uint8_t drive, uint32_t sector, uint8_t function, uint8_t status) {
  injected_[{drive, sector, function}] = status;
}

void EmulatedBios::Int13(RealModeRegisters& r) {
  Int13Call call;
  call.Function = r.ah;
  call.Drive = r.dl;
  switch (r.ah) {
    case kReadSectors:
    case kWriteSectors: Transfer(r, call); break;
    case kGetDriveParameters: DriveParameters(r); break;
    case kGetExtendedParameters: ExtendedParameters(r); break;
    default: Answer(r, kBiosBadCommand); break;
  }
  // This is read after the handler, so the log holds the final answer of every path, early
  // refusals included.
  call.Status = r.carry ? r.ah : uint8_t{kBiosOk};
  log_.push_back(call);
}

void EmulatedBios::Transfer(RealModeRegisters& r, Int13Call& call) {
  const bool writing = r.ah == kWriteSectors;
  call.Count = r.al;
  // CL bits 0-5 are the sector, and bits 6-7 are bits 8-9 of the cylinder. CH 0x10 and CL 0x81
  // give sector 1 and cylinder 0x10 | (0x80 << 2) = 0x210.
  call.Sector = r.cl & 0x3Fu;
  call.Cylinder = r.ch | ((r.cl & 0xC0u) << 2);
  call.Head = r.dh;
  call.Buffer = uint32_t{r.es} * 16 + r.bx;
  const uint32_t count = r.al;
  // AL is cleared before any check, so every refusal below reports zero sectors moved.
  r.al = 0;

  Drive* drive = Find(r.dl);
  if (drive == nullptr || count == 0 || count > kMaxSectorsPerCall) return Answer(r, kBiosBadCommand);
  const DiskGeometry& g = drive->Geometry;
  const uint32_t cylinders = std::min<uint32_t>(g.Cylinders, kBiosCylinders);
  // Sectors count from 1, and the whole run must fit in one track. With 63 sectors per track,
  // sector 60 and a count of 5 reach 64 and are not found.
  if (call.Sector == 0 || call.Sector + count - 1 > g.SectsPerTrack || call.Head >= g.Heads ||
      call.Cylinder >= cylinders) {
    return Answer(r, kBiosSectorNotFound);
  }
  // With 16 heads and 63 sectors per track, cylinder 2, head 3, sector 1 gives (2*16+3)*63 + 0 =
  // 2205.
  const uint64_t first = (uint64_t{call.Cylinder} * g.Heads + call.Head) * g.SectsPerTrack + call.Sector - 1;
  if (first + count > drive->Device->SectorCount()) return Answer(r, kBiosSectorNotFound);
  // DMA reaches only the first megabyte and cannot cross a 64 KiB boundary.
  const uint32_t bytes = count * kSectorBytes;
  uint8_t* buffer = memory_->At(call.Buffer, bytes);
  // At gives nullptr past the megabyte. A buffer at 0x1FE00 for 1024 bytes ends at 0x201FF, in
  // another 64 KiB page than its start, so it is refused.
  if (buffer == nullptr || call.Buffer / 0x10000 != (call.Buffer + bytes - 1) / 0x10000) {
    return Answer(r, kBiosDmaBoundary);
  }

  uint32_t moved = count;
  uint8_t status = kBiosOk;
  // The first injected sector in the run decides alone. A corrected status lets all count sectors
  // move, and any other status stops the move just before sector i.
  for (uint32_t i = 0; i < count; ++i) {
    auto found = injected_.find({call.Drive, static_cast<uint32_t>(first + i), call.Function});
    if (found == injected_.end()) continue;
    status = found->second;
    if (status != kBiosCorrected) moved = i;
    break;
  }
  // When the first sector is injected with a failure, moved is 0 and the device is never called.
  if (moved > 0) {
    const uint32_t lba = static_cast<uint32_t>(first);
    const int code = writing ? drive->Device->Write(lba, moved, buffer) : drive->Device->Read(lba, moved, buffer);
    // A device failure reports zero sectors moved, however many the device may have written or
    // read.
    if (code != kOk) {
      moved = 0;
      status = StatusOfDeviceCode(code);
    }
  }
  r.al = static_cast<uint8_t>(moved);
  Answer(r, status);
}

void EmulatedBios::DriveParameters(RealModeRegisters& r) {
  const Drive* drive = Find(r.dl);
  if (drive == nullptr) return Answer(r, kBiosBadCommand);
  const DiskGeometry& g = drive->Geometry;
  // The reported number is the last cylinder, so it is capped at 1023, and zero cylinders gives 0.
  const uint32_t lastCylinder = std::min<uint32_t>(g.Cylinders, kBiosCylinders) - (g.Cylinders > 0 ? 1 : 0);
  r.ch = static_cast<uint8_t>(lastCylinder);
  // The high two bits of the 10-bit cylinder go in CL bits 6-7. For 1023 (0x3FF), CH is 0xFF and
  // (0x3FF >> 2) & 0xC0 is 0xC0.
  r.cl = static_cast<uint8_t>((g.SectsPerTrack & 0x3F) | ((lastCylinder >> 2) & 0xC0));
  r.dh = static_cast<uint8_t>(g.Heads > 0 ? g.Heads - 1 : 0);
  // DL answers the number of hard disks, not the drive asked for.
  r.dl = static_cast<uint8_t>(DriveCount());
  Answer(r, kBiosOk);
}

void EmulatedBios::ExtendedParameters(RealModeRegisters& r) {
  const Drive* drive = Find(r.dl);
  // The whole 0x1A-byte answer at DS:SI must lie in the first megabyte.
  uint8_t* out = memory_->At(uint32_t{r.ds} * 16 + r.si, kExtendedParametersBytes);
  if (drive == nullptr || out == nullptr) return Answer(r, kBiosBadCommand);
  const DiskGeometry& g = drive->Geometry;
  std::memset(out, 0, kExtendedParametersBytes);
  PutLe16(out, 0, kExtendedParametersBytes);
  PutLe16(out, 2, 0x0002);  // cylinders, heads and sectors are valid
  PutLe32(out, 4, g.Cylinders);
  PutLe32(out, 8, g.Heads);
  PutLe32(out, 12, g.SectsPerTrack);
  PutLe32(out, 16, drive->Device->SectorCount());  // low half of the 64-bit count; the high half stays 0
  PutLe16(out, 24, kSectorBytes);
  Answer(r, kBiosOk);
}

}  // namespace sorvane::bios
