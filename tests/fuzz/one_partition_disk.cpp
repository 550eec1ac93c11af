/*
 * Builds the disk's master boot record with one entry whose CHS and LBA fields agree on the 2 x 16
 * grid, and brackets a fuzz run with opening and closing the engine, installing and removing the
 * platform override around it.
 */
#include "tests/fuzz/one_partition_disk.h"

#include <cstdlib>

#include "engine/api/engine.h"

namespace sorvane::fuzz {

void PutOnePartitionTable(MemoryDisk& disk, uint16_t cylinders, uint8_t type) {
  uint8_t mbr[512] = {};
  uint8_t* e = mbr + 446;
  // With 128 cylinders the end entry names cylinder 127, whose bits 8-9 are zero, so byte 6 is
  // just 16.
  const uint16_t last = static_cast<uint16_t>(cylinders - 1);
  e[0] = 0x80;
  e[1] = 1;  // head 1
  e[2] = 1;  // sector 1, cylinder 0
  e[3] = 0;
  e[4] = type;
  e[5] = 1;                                                        // head 1
  // CHS byte: sector in the low six bits, cylinder bits 8-9 moved into the top two bits.
  e[6] = static_cast<uint8_t>(16 | ((last >> 2) & 0xC0));          // sector 16, cylinder bits 8-9
  e[7] = static_cast<uint8_t>(last);
  // For 128 cylinders: 128 * 32 - 16 = 4080 sectors.
  const uint32_t count = uint32_t{cylinders} * 2 * 16 - kFuzzPartitionStart;
  for (int i = 0; i < 4; ++i) {
    // Start and count are stored little-endian, low byte first.
    e[8 + i] = static_cast<uint8_t>(kFuzzPartitionStart >> (8 * i));
    e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  disk.Put(0, mbr, sizeof mbr);
}

pi* OpenFuzzEngine(MemoryPlatform& platform, uint8_t kind, bool* open) {
  SetPlatformOverride(&platform);
  char prog[] = "fuzz";
  char* argv[] = {prog, nullptr};
  int pending = 0;
  *open = enOpen(2, nullptr, 1, argv, &pending, 0) == 0;
  DiskInfo* d = nullptr;
  pi* found = nullptr;
  if (*open && enGetDiskList(&d) == 0 && d != nullptr) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      // Later matches overwrite earlier ones.
      if (p->FsKind == kind) found = p;
    }
  }
  return found;
}

void CloseFuzzEngine(bool open) {
  // Reading a volume changes nothing, so no restart is asked for, and every handle it took is given back.
  if (open && enClose() != 0) std::abort();
  // Cleared even when the engine never opened.
  SetPlatformOverride(nullptr);
}

}  // namespace sorvane::fuzz
