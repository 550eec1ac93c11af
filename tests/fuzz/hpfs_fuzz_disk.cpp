#include "tests/fuzz/hpfs_fuzz_disk.h"

#include "engine/engine.h"
#include "tests/fuzz/one_partition_disk.h"

namespace sorvane::fuzz {

HpfsFuzzDisk::HpfsFuzzDisk(const uint8_t* records, size_t size) {
  PutOnePartitionTable(disk_, 128, 0x07);
  const uint32_t partition = kSectors - kFuzzPartitionStart;
  for (size_t at = 0; at + 2 < size; at += kRecordBytes) {
    const uint32_t sector = (records[at] | (records[at + 1] << 8)) % partition;
    const size_t bytes = size - at - 2 < 512 ? size - at - 2 : 512;
    disk_.Put(kFuzzPartitionStart + sector, records + at + 2, bytes);
  }
  SetPlatformOverride(&platform_);
  char prog[] = "fuzz";
  char* argv[] = {prog, nullptr};
  int pending = 0;
  open_ = enOpen(2, nullptr, 1, argv, &pending, 0) == 0;
  DiskInfo* d = nullptr;
  if (open_ && enGetDiskList(&d) == 0 && d != nullptr) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (p->FsKind == kKindHpfs) partition_ = p;
    }
  }
}

HpfsFuzzDisk::~HpfsFuzzDisk() {
  if (open_) enClose();
  SetPlatformOverride(nullptr);
}

}  // namespace sorvane::fuzz
