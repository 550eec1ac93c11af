// The room the move and resize dialogues of both front ends offer: the starts a move may pick, the sizes
// a left-boundary resize may pick, and megabytes as the user reads them.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// The starts a move may pick: from the lowest to the highest start on the cylinder grid, and never past
// the current start in the other direction.
struct StartRange {
  uint64_t Current;
  uint64_t Low;
  uint64_t High;
};
StartRange MoveStartRange(pi* p, const MoveLimits& limits);

struct SizeRange {
  uint64_t Min;
  uint64_t Max;
  // Every size below Min becomes Min, then every size above Max becomes Max.
  uint64_t Clamp(uint64_t size) const {
    if (size < Min) size = Min;
    if (size > Max) size = Max;
    return size;
  }
};
// The sizes of a resize that moves the start and keeps the end: the start may move right by FreeAfter and
// left by FreeBefore, staying a sector number of 32 bits at or above 0.
SizeRange LeftBoundarySizes(const pi& p, const MoveLimits& limits);

// A megabyte figure as shown ("%.1f") and read back, so that a value shown and the value it is compared
// with are the same number.
double ShownValue(double megabytes);
// The megabytes shown for a sector count.
double ShownMegabytes(uint64_t sectors);

// a - b, or 0 when b is larger.
inline uint64_t Room(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }
