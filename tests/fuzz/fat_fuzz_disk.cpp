/*
 * Lays a one-partition table on the memory disk, copies the input in 512-byte pieces from sector
 * kStart until the input or the disk ends, then opens the engine.
 */
#include "tests/fuzz/fat_fuzz_disk.h"

#include "tests/fuzz/one_partition_disk.h"

namespace sorvane::fuzz {

FatFuzzDisk::FatFuzzDisk(const uint8_t* volume, size_t size) {
  PutOnePartitionTable(disk_, 64, 0x06);
  for (size_t at = 0, s = kStart; at < size && s < kSectors; at += 512, ++s) {
    disk_.Put(static_cast<uint32_t>(s), volume + at, size - at < 512 ? size - at : 512);
  }
  partition_ = OpenFuzzEngine(platform_, kKindFat, &open_);
}

FatFuzzDisk::~FatFuzzDisk() {
  CloseFuzzEngine(open_);
}

}  // namespace sorvane::fuzz
