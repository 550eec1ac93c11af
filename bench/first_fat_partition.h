// For the benchmark drivers: the engine opened on one disk image, and the first FAT partition on it.
#pragma once

#include <cstdio>

#include "engine/engine.h"

// Opens the engine on image and answers its first FAT partition; null (after a message) when the engine
// does not open or finds none. The caller ends with enClose().
inline pi* OpenFirstFatPartition(const char* program, const char* image) {
  char* args[] = {const_cast<char*>(program), const_cast<char*>(image), nullptr};
  int pending = 0;
  if (int rc = enOpen(2, nullptr, 2, args, &pending, 0)) {
    std::fprintf(stderr, "open failed: %d\n", rc);
    return nullptr;
  }
  DiskInfo* disk = nullptr;
  enGetDiskList(&disk);
  for (pi* p = disk != nullptr ? disk->FirstPi : nullptr; p != nullptr; p = p->Next) {
    if (p->FsKind == kKindFat) return p;
  }
  std::fprintf(stderr, "no FAT partition\n");
  enClose();
  return nullptr;
}
