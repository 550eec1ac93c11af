/*
 * Read and Write both go through Transfer, which walks the disk in cylinder, head and sector
 * order. Each piece stops at a track's end or at kMaxSectorsPerCall. TrackIo cuts each piece again
 * to the transfer buffer's capacity, copies between the caller's buffer and low memory, and issues
 * INT 13h. A failing status is kept in lastStatus_ and mapped to an engine code.
 */
#include "dos/bios_sector_device.h"

#include <algorithm>
#include <cstring>

#include "dos/bios_codes.h"
#include "dos/bios_status.h"
#include "engine/api/result_codes.h"
#include "engine/base/chs_address.h"
#include "engine/base/sector_bytes.h"

namespace sorvane::bios {

int BiosSectorDevice::Read(uint32_t first, uint32_t count, uint8_t* buffer) {
  return Transfer(kReadSectors, first, count, buffer);
}

int BiosSectorDevice::Write(uint32_t first, uint32_t count, const uint8_t* buffer) {
  // A write only reads from the buffer.
  return Transfer(kWriteSectors, first, count, const_cast<uint8_t*>(buffer));
}

int BiosSectorDevice::Transfer(uint8_t function, uint32_t first, uint32_t count, uint8_t* buffer) {
  const uint32_t sectors = geometry_.SectsPerTrack;
  // Sector numbers in a track start at 1: after the last one they wrap to 1.
  ChsAddress at = ChsOfSector(first, {geometry_.Heads, sectors});
  while (count > 0) {
    // Checked for each piece, so the pieces before cylinder 1024 have already moved.
    if (at.cylinder >= kBiosCylinders) return kCylinderTooLarge;
    // E.g. 63 sectors per track, starting at sector 60: at most 4 sectors in this piece.
    const uint32_t n = std::min({count, sectors + 1 - at.sector, kMaxSectorsPerCall});
    const uint8_t status = TrackIo(function, at.cylinder, at.head, at.sector, n, buffer);
    // A corrected read is a success.
    if (status != kBiosOk && status != kBiosCorrected) {
      lastStatus_ = status;
      return MapBiosError(status, function == kWriteSectors);
    }
    count -= n;
    buffer += uint64_t{n} * kSectorBytes;
    at.sector += n;
    // Past the track's last sector: next head, and after the last head the next cylinder.
    if (at.sector > sectors) {
      at.sector = 1;
      if (++at.head == geometry_.Heads) {
        at.head = 0;
        ++at.cylinder;
      }
    }
  }
  return kOk;
}

uint8_t BiosSectorDevice::TrackIo(uint8_t function, uint32_t cylinder, uint32_t head, uint32_t sector,
                                  uint32_t count, uint8_t* buffer) {
  // Every buffer of the engine lies above the first megabyte, where the BIOS cannot reach: each piece
  // goes through the transfer buffer.
  const uint32_t linear = uint32_t{transfer_->Segment} * 16;
  // No transfer buffer is reported as 0x12, mapped to kRealModeCallFailed.
  if (transfer_->Sectors == 0) return kBiosCallFailed;
  bool corrected = false;
  while (count > 0) {
    const uint32_t n = std::min(count, transfer_->Sectors);
    uint8_t* low = memory_->At(linear, n * kSectorBytes);
    // A write copies into low memory before the call; a read copies out after it.
    if (function == kWriteSectors) std::memcpy(low, buffer, n * kSectorBytes);

    RealModeRegisters r;
    r.ah = function;
    r.al = static_cast<uint8_t>(n);
    uint8_t chs[kChsBytes];
    // The packed bytes go to DH, CL and CH in that order.
    PutChs(chs, 0, {cylinder, head, sector});
    r.dh = chs[0];
    r.cl = chs[1];
    r.ch = chs[2];
    r.dl = drive_;
    r.es = transfer_->Segment;
    r.bx = 0;
    bios_->Int13(r);
    if (r.carry) {
      // A corrected read goes on, and the piece then answers 0x11.
      if (r.ah != kBiosCorrected) return r.ah;
      corrected = true;
    }

    if (function == kReadSectors) std::memcpy(buffer, low, n * kSectorBytes);
    count -= n;
    // This stays within the track, since Transfer cut the piece at the track's end.
    sector += n;
    buffer += n * kSectorBytes;
  }
  return corrected ? kBiosCorrected : kBiosOk;
}

}  // namespace sorvane::bios
