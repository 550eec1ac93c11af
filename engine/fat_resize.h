// Growing and shrinking FAT partitions in place.
#pragma once

#include <cstdint>

#include "engine/records.h"

struct FatResizeLimits {
  uint32_t Min;
  uint32_t Max;
};

int GetFatResizeLimits(pi* p, FatResizeLimits* limits);
int ResizeFat(pi* p, uint32_t newSize);
