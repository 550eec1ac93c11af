// Growing and shrinking FAT partitions in place.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

struct FatResizeLimits {
  uint32_t Min;
  uint32_t Max;
  // Why the volume cannot grow into the room after it (the code of the smallest larger size: a bad
  // cluster where the grown FAT would go, no free cluster for those it covers ...); 0 when it can grow
  // or has no room.
  int GrowBlocked = 0;
};

[[nodiscard]] int GetFatResizeLimits(pi* p, FatResizeLimits* limits);
[[nodiscard]] int ResizeFat(pi* p, uint32_t newSize);
