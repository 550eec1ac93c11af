// A memory disk of 64 cylinders of 2 heads x 16 sectors with one FAT partition from sector 16 to the end,
// whose volume sectors start with the fuzz input. Test-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/api/records.h"
#include "tests/support/memory_platform.h"

namespace sorvane::fuzz {

class FatFuzzDisk {
 public:
  static constexpr uint32_t kStart = 16;
  static constexpr uint32_t kSectors = 64 * 2 * 16;

  FatFuzzDisk(const uint8_t* volume, size_t size);
  ~FatFuzzDisk();
  // The FAT partition, once the engine opened the disk; null when it did not.
  pi* Partition() const { return partition_; }
  uint64_t writes() const { return disk_.writes(); }

 private:
  MemoryDisk disk_{kSectors};
  MemoryPlatform platform_{&disk_, DiskGeometry{64, 2, 16}};
  bool open_ = false;
  pi* partition_ = nullptr;
};

}  // namespace sorvane::fuzz
