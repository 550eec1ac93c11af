// A memory disk of 128 cylinders of 2 heads x 16 sectors with one HPFS partition (type 07) from sector 16
// to the end, whose sectors come from the fuzz input: records of a 16-bit sector number (within the
// partition, little-endian) and up to 512 bytes of that sector. Sectors no record names are zero.
// Test-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/api/records.h"
#include "tests/support/memory_platform.h"

namespace sorvane::fuzz {

class HpfsFuzzDisk {
 public:
  static constexpr uint32_t kSectors = 128 * 2 * 16;
  static constexpr size_t kRecordBytes = 2 + 512;

  HpfsFuzzDisk(const uint8_t* records, size_t size);
  ~HpfsFuzzDisk();
  HpfsFuzzDisk(const HpfsFuzzDisk&) = delete;
  HpfsFuzzDisk& operator=(const HpfsFuzzDisk&) = delete;
  // The HPFS partition, once the engine opened the disk; null when it did not.
  pi* Partition() const { return partition_; }
  uint64_t writes() const { return disk_.writes(); }

 private:
  MemoryDisk disk_{kSectors};
  MemoryPlatform platform_{&disk_, DiskGeometry{128, 2, 16}};
  bool open_ = false;
  pi* partition_ = nullptr;
};

}  // namespace sorvane::fuzz
