#include "tests/fuzz/fat_fuzz_disk.h"

#include "engine/engine.h"
#include "tests/fuzz/one_partition_disk.h"

namespace sorvane::fuzz {

FatFuzzDisk::FatFuzzDisk(const uint8_t* volume, size_t size) {
  PutOnePartitionTable(disk_, 64, 0x06);
  for (size_t at = 0, s = kStart; at < size && s < kSectors; at += 512, ++s) {
    disk_.Put(static_cast<uint32_t>(s), volume + at, size - at < 512 ? size - at : 512);
  }
  SetPlatformOverride(&platform_);
  char prog[] = "fuzz";
  char* argv[] = {prog, nullptr};
  int pending = 0;
  open_ = enOpen(2, nullptr, 1, argv, &pending, 0) == 0;
  DiskInfo* d = nullptr;
  if (open_ && enGetDiskList(&d) == 0 && d != nullptr) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (p->FsKind == kKindFat) partition_ = p;
    }
  }
}

FatFuzzDisk::~FatFuzzDisk() {
  if (open_) enClose();
  SetPlatformOverride(nullptr);
}

}  // namespace sorvane::fuzz
