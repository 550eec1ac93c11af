// The BIOS disk service (INT 13h) of an emulated PC whose hard disks are sector devices, usually disk
// image files. The BIOS-rules layer reaches disks only through it, as a DOS program does: by cylinder, head
// and sector, at most 127 sectors a call, into a buffer in the first megabyte. For tests it keeps a log of
// every call and answers chosen sectors with chosen statuses.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "dos/real_mode_memory.h"
#include "engine/base/platform.h"

namespace sorvane::bios {

// The registers of a real-mode interrupt call, as far as the disk service uses them.
struct RealModeRegisters {
  uint8_t ah = 0, al = 0, ch = 0, cl = 0, dh = 0, dl = 0;
  uint16_t es = 0, bx = 0, ds = 0, si = 0;
  bool carry = false;
};

enum Int13Function : uint8_t {
  kReadSectors = 0x02,
  kWriteSectors = 0x03,
  kGetDriveParameters = 0x08,
  kGetExtendedParameters = 0x48,
};

constexpr uint8_t kFirstHardDisk = 0x80;
constexpr uint32_t kMaxSectorsPerCall = 127;
// Ten bits of cylinder number: the BIOS reaches cylinders 0 to 1023 and reports at most 1024.
constexpr uint32_t kBiosCylinders = 1024;
// Size of the answer of function 48h.
constexpr uint32_t kExtendedParametersBytes = 0x1A;

// One call as the BIOS received and answered it.
struct Int13Call {
  uint8_t Function = 0;
  uint8_t Drive = 0;
  uint8_t Count = 0;  // sectors asked for (reads and writes)
  uint32_t Cylinder = 0, Head = 0, Sector = 0;
  uint32_t Buffer = 0;  // linear address of ES:BX
  uint8_t Status = 0;
  bool operator==(const Int13Call&) const = default;
};

class EmulatedBios {
 public:
  explicit EmulatedBios(RealModeMemory* memory) : memory_(memory) {}

  // The next hard disk, 0x80 + the number of disks before it. geometry holds its real cylinder count,
  // which may pass 1024; the BIOS reports and reaches at most 1024 of them.
  void AddDrive(std::unique_ptr<SectorDevice> device, DiskGeometry geometry);
  int DriveCount() const { return static_cast<int>(drives_.size()); }

  // INT 13h with the function in AH. Reads and writes: AL sectors from cylinder CH + (CL bits 6-7) x 256,
  // sector CL bits 0-5, head DH of drive DL, to or from ES:BX. Answers carry clear and AH 0, or carry set
  // with the status in AH and the sectors moved before the failing one in AL.
  void Int13(RealModeRegisters& r);

  // From now on a read (function 02h) or write (03h) that covers sector (counted from 0) of drive answers
  // status. 0x11 moves every sector and still reports the correction.
  void InjectStatus(uint8_t drive, uint32_t sector, uint8_t function, uint8_t status);
  const std::vector<Int13Call>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  struct Drive {
    std::unique_ptr<SectorDevice> Device;
    DiskGeometry Geometry;
  };
  void Transfer(RealModeRegisters& r, Int13Call& call);
  void DriveParameters(RealModeRegisters& r);
  void ExtendedParameters(RealModeRegisters& r);
  Drive* Find(uint8_t drive);

  RealModeMemory* memory_;
  std::vector<Drive> drives_;
  std::map<std::tuple<uint8_t, uint32_t, uint8_t>, uint8_t> injected_;
  std::vector<Int13Call> log_;
};

}  // namespace sorvane::bios
