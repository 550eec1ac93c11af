// The chain of extended boot records of an extended partition marked while its start moved, as the finisher
// of that move finds it. The list holds none of it (a marked extended partition is not followed), so it is
// read here, from the old start, where the chain began before the move. The move rewrites the link entries
// one by one, each to count from the new start: a link the record names agrees with it counted from either
// start and is followed to the record's target; every other link is one the move never touched and counts
// from the old start. A sector without the boot signature is no record of the chain and ends its branch.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/records.h"
#include "engine/move/extended_move_record.h"

struct MarkedChain {
  struct Volume {
    uint64_t First, End;
    uint8_t Type;
  };
  std::vector<uint32_t> Records;  // the extended boot records reached (the old start first, when it is one)
  std::vector<Volume> Volumes;    // the logical partitions they hold
  bool Holds(uint32_t sector) const;
};

// The chain of the marked extended partition p whose move r describes, inside [lower start, p's end).
// 0 or an I/O code.
[[nodiscard]] int ReadMarkedChain(const pi* p, const ExtendedMoveRecord& r, MarkedChain* chain);
