// The cylinder grid that partition sizes and starts are rounded to.
#pragma once

#include <cstdint>

// Sizes first + k x cyl; modes: 0 up, 1 down, 2 nearest (half a cylinder rounds up).
uint32_t RoundSizeToCylinder(uint32_t first, uint32_t cyl, uint32_t size, int mode);
// Starts (cyl - first) + k x cyl, the same modes.
uint32_t RoundStartToCylinder(uint32_t first, uint32_t cyl, uint32_t start, int mode);

const uint32_t* MaxU32(const uint32_t* a, const uint32_t* b);
const uint32_t* MinU32(const uint32_t* a, const uint32_t* b);
