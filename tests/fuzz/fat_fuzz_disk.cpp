#include "tests/fuzz/fat_fuzz_disk.h"

#include "engine/engine.h"

namespace sorvane::fuzz {

FatFuzzDisk::FatFuzzDisk(const uint8_t* volume, size_t size) {
  // The table: one active partition of type 06 on the cylinder grid.
  uint8_t mbr[512] = {};
  uint8_t* e = mbr + 446;
  e[0] = 0x80;
  e[1] = 1;     // head 1
  e[2] = 1;     // sector 1, cylinder 0
  e[3] = 0;
  e[4] = 0x06;
  e[5] = 1;     // head 1
  e[6] = 16;    // sector 16
  e[7] = 63;    // cylinder 63
  const uint32_t count = kSectors - kStart;
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<uint8_t>(kStart >> (8 * i));
    e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  disk_.Put(0, mbr, sizeof mbr);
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
