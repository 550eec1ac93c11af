/*
 * Works out the limits that the move and resize dialogues offer, from the free room the engine
 * reports around a partition. It also works out the megabyte values the user sees. Start limits
 * are rounded onto the engine's grid and then clamped so that they never cross the current start.
 * Displayed megabytes are printed with "%.1f" and parsed back, so a typed value is compared with
 * exactly what was shown.
 */
#include "frontend/operation_limits.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/api/engine.h"
#include "frontend/partition_rows.h"

StartRange MoveStartRange(pi* p, const MoveLimits& limits) {
  StartRange range{p->StartSect, p->StartSect, p->StartSect};
  if (limits.FreeBefore != 0) {
    const uint64_t lowest = Room(range.Current, limits.FreeBefore);
    // Rounding up keeps the lowest start inside the free room. The min keeps Low at or below
    // Current. For example, Current 1000 and FreeBefore 300 give 700, which is rounded up and then
    // capped at 1000.
    range.Low = std::min<uint64_t>(enRoundStart(p, static_cast<uint32_t>(lowest), kRoundUp), range.Current);
  }
  if (limits.FreeAfter != 0) {
    const uint64_t highest = std::min<uint64_t>(range.Current + limits.FreeAfter, UINT32_MAX);
    range.High = std::max<uint64_t>(enRoundStart(p, static_cast<uint32_t>(highest), kRoundDown), range.Current);
  }
  return range;
}

SizeRange LeftBoundarySizes(const pi& p, const MoveLimits& limits) {
  const uint64_t current = p.NumSects;
  // Min is current minus FreeAfter, but never so small that the start passes UINT32_MAX. Max is
  // current plus FreeBefore, but never above end, so the start stays at or above 0. For example,
  // size 5000, end 8000, FreeAfter 1000 and FreeBefore 3000 give the range 4000 to 8000.
  const uint64_t end = PiEnd(p);
  return {std::max(Room(current, limits.FreeAfter), Room(end, UINT32_MAX)),
          std::min<uint64_t>(current + limits.FreeBefore, end)};
}

double ShownValue(double megabytes) {
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%.1f", megabytes);
  double value = 0;
  // snprintf returns the untruncated length, so the count is capped at the buffer's contents. A
  // failed format reads nothing and answers 0.
  std::from_chars(text, text + (n > 0 ? std::min<int>(n, sizeof text - 1) : 0), value);
  return value;
}

double ShownMegabytes(uint64_t sectors) { return ShownValue(SectorsToMegabytes(sectors)); }
