/*
 * Lays a one-partition table on the memory disk, copies each fuzz record into the partition's
 * sectors, and only then opens the engine over it.
 */
#include "tests/fuzz/hpfs_fuzz_disk.h"

#include "tests/fuzz/one_partition_disk.h"

namespace sorvane::fuzz {

HpfsFuzzDisk::HpfsFuzzDisk(const uint8_t* records, size_t size) {
  PutOnePartitionTable(disk_, 128, 0x07);
  const uint32_t partition = kSectors - kFuzzPartitionStart;
  for (size_t at = 0; at + 2 < size; at += kRecordBytes) {
    // Taken modulo the 4080 partition sectors (4096 - 16), so a number of 4081 lands on partition
    // sector 1, disk sector 17.
    const uint32_t sector = (records[at] | (records[at + 1] << 8)) % partition;
    const size_t bytes = size - at - 2 < 512 ? size - at - 2 : 512;
    disk_.Put(kFuzzPartitionStart + sector, records + at + 2, bytes);
  }
  partition_ = OpenFuzzEngine(platform_, kKindHpfs, &open_);
}

HpfsFuzzDisk::~HpfsFuzzDisk() {
  CloseFuzzEngine(open_);
}

}  // namespace sorvane::fuzz
