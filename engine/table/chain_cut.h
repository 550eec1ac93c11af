// A chain of extended boot records that cannot be followed past some point: a link to a record that
// cannot be read or has no signature, a link that leads backwards or outside the extended partition, or a
// limit of the platform's disk rules. Nothing is known of what lies behind that point, so everything of the
// extended partition from there on is one occupied record: listed, never free, offering no operation, and
// no move or resize of another partition reaches into it.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// Adds the record over [from, the extended partition's end), clamped to the disk; nothing when from lies
// at or past that end. 0 or 3.
[[nodiscard]] int CutEpbrChain(pi* extended, uint64_t from);

inline bool IsChainCut(const pi& p) { return (p.Flags2 & kPi2ChainCut) != 0; }
