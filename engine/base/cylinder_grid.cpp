/*
 * Rounds partition sizes and starts onto cylinder grids, and picks the larger or smaller of two
 * counters by pointer.
 */
#include "engine/base/cylinder_grid.h"

namespace {

// Rounds value onto the grid base + k x cyl, never below base; results past 2^32 - 1 round down instead.
uint32_t RoundOnGrid(uint32_t base, uint32_t cyl, uint32_t value, int mode) {
  if (value < base || cyl == 0) return base;
  uint32_t e = (value - base) % cyl;
  if (e == 0) return value;
  // Nearest: base 63, cyl 16065 and value 8100 give e 8037, not below 8032, so the value rounds up
  // to 16128.
  if (mode == 2) mode = e < cyl / 2 ? 1 : 0;
  if (mode == 0) {
    uint64_t up = static_cast<uint64_t>(value) + cyl - e;
    if (up <= 0xFFFFFFFFull) return static_cast<uint32_t>(up);
  }
  return value - e;
}

}  // namespace

uint32_t RoundSizeToCylinder(uint32_t first, uint32_t cyl, uint32_t size, int mode) {
  return RoundOnGrid(first, cyl, size, mode);
}

uint32_t RoundStartToCylinder(uint32_t first, uint32_t cyl, uint32_t start, int mode) {
  // Starts sit at cyl - first past each boundary: first 16002 and cyl 16065 give offset 63; a
  // first above cyl gives 0.
  uint32_t offset = first <= cyl ? cyl - first : 0;
  return RoundOnGrid(offset, cyl, start, mode);
}

const uint32_t* MaxU32(const uint32_t* a, const uint32_t* b) { return *a > *b ? a : b; }
const uint32_t* MinU32(const uint32_t* a, const uint32_t* b) { return *b < *a ? b : a; }
