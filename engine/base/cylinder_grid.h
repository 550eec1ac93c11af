// The cylinder grid that partition sizes and starts are rounded to.
#pragma once

#include <cstdint>

// Sizes first + k x cyl; modes: 0 up, 1 down, 2 nearest (half a cylinder rounds up).
uint32_t RoundSizeToCylinder(uint32_t first, uint32_t cyl, uint32_t size, int mode);
// Starts (cyl - first) + k x cyl, the same modes.
uint32_t RoundStartToCylinder(uint32_t first, uint32_t cyl, uint32_t start, int mode);

// The room from b up to a: a - b, or 0 when b is not below it, at most 2^32 - 1.
inline uint32_t ClampedDiff(uint64_t a, uint64_t b) {
  if (a <= b) return 0;
  const uint64_t d = a - b;
  return d > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

const uint32_t* MaxU32(const uint32_t* a, const uint32_t* b);
const uint32_t* MinU32(const uint32_t* a, const uint32_t* b);
