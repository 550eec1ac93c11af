// For the benchmark drivers: the engine opened on one disk image, and its first FAT (or other) partition.
#pragma once

#include <cstdio>

#include "engine/api/engine.h"

// Opens the engine on image (with one more switch when given) and answers its first partition of kind; null
// (after a message) when the engine does not open or finds none. The caller ends with enClose().
inline pi* OpenFirstPartition(const char* program, const char* image, uint8_t kind, const char* aSwitch = nullptr) {
  char* args[] = {const_cast<char*>(program), const_cast<char*>(image), const_cast<char*>(aSwitch), nullptr};
  int pending = 0;
  if (int rc = enOpen(2, nullptr, aSwitch != nullptr ? 3 : 2, args, &pending, 0)) {
    std::fprintf(stderr, "open failed: %d\n", rc);
    return nullptr;
  }
  DiskInfo* disk = nullptr;
  if (int rc = enGetDiskList(&disk)) std::fprintf(stderr, "no disk list: %d\n", rc);
  for (pi* p = disk != nullptr ? disk->FirstPi : nullptr; p != nullptr; p = p->Next) {
    if (p->FsKind == kind) return p;
  }
  std::fprintf(stderr, "no partition of kind %u\n", kind);
  (void)enClose();  // the caller reports the missing partition
  return nullptr;
}

inline pi* OpenFirstFatPartition(const char* program, const char* image) {
  return OpenFirstPartition(program, image, kKindFat);
}
