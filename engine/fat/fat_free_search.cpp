// The searches for a free cluster outside a range. Where each search stands is kept in the operation's
// FatParms, so that consecutive calls of one run hand out neighbouring clusters.
#include <cstdlib>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate.h"
#include "engine/fat/fat_vacate_internal.h"

namespace {

enum class Strategy : uint8_t { Unchosen, Sequential, Downward, Random };

// The strategy is read from FATVAC only once per search record: "RE..." picks downward, "RA..."
// random, anything else or no variable sequential; later calls of the same operation reuse the
// stored choice.
Strategy ChosenStrategy(FreeClusterSearch& s) {
  if (static_cast<Strategy>(s.Strategy) == Strategy::Unchosen) {
    const char* v = std::getenv("FATVAC");
    Strategy chosen = Strategy::Sequential;
    if (v != nullptr && std::strncmp(v, "RE", 2) == 0) {
      chosen = Strategy::Downward;
    } else if (v != nullptr && std::strncmp(v, "RA", 2) == 0) {
      chosen = Strategy::Random;
    }
    s.Strategy = static_cast<uint8_t>(chosen);
  }
  return static_cast<Strategy>(s.Strategy);
}

// first..last is the range the search must avoid; candidates run from 2 to highest.
struct Range {
  uint32_t first, last, highest;
  bool Inside(uint32_t c) const { return c >= first && c <= last; }
  // The next candidate upward, past the range, wrapping after the highest cluster. Callers make sure that
  // some cluster lies outside the range.
  uint32_t Up(uint32_t c) const {
    // Example with first 10, last 20, highest 100: 9 steps to 21, 100 wraps to 2; with first 2 the
    // wrap lands in the range and jumps on to 21.
    ++c;
    if (c > highest) c = 2;
    if (Inside(c)) c = last + 1;
    if (c > highest) c = 2;
    return c;
  }
  // The next candidate downward, past the range, wrapping below cluster 2.
  uint32_t Down(uint32_t c) const {
    // Example with first 10, last 20: from 21 the next candidate, 20, is inside, so the search
    // moves on to 9; from 2 it wraps to highest.
    c = c <= 2 ? highest : c - 1;
    if (Inside(c)) c = first <= 2 ? highest : first - 1;
    if (Inside(c)) c = first - 1;
    return c;
  }
  uint32_t Outside() const {
    // Counts the clusters from 2 to highest that lie outside the range, e.g. first 10, last 20,
    // highest 100 gives 8 below plus 80 above, 88 in all.
    uint64_t below = first > 2 ? first - 2u : 0;
    uint64_t above = last < highest ? highest - last : 0;
    return static_cast<uint32_t>(below + above);
  }
};

[[nodiscard]] int Take(FatParms* parms, uint32_t c, uint16_t* cluster) {
  // The cluster is marked reserved at once, so a later search of the same operation cannot hand it
  // out again before the caller links it.
  parms->Fat[c] = kFatReserved;
  *cluster = static_cast<uint16_t>(c);
  return kOk;
}

// Upward from start until a free cluster or back at start.
[[nodiscard]] int SearchUp(FatParms* parms, const Range& r, uint32_t start, uint16_t* cluster, uint32_t* found) {
  uint32_t c = start;
  do {
    if (parms->Fat[c] == kFatFree) {
      *found = c;
      return Take(parms, c, cluster);
    }
    c = r.Up(c);
  } while (c != start);
  return kBadArgument;
}

}  // namespace

int FindEmptyEntry(FatParms* parms, uint32_t first, uint32_t last, uint16_t* cluster) {
  *cluster = 0;
  if (parms->Fat.get() == nullptr) return kBadArgument;
  const Range r{first, last, parms->HighestCluster};
  // With no cluster outside the range there is nothing to search, and the stepping loops could not
  // reach a cluster outside it.
  if (r.Outside() == 0) return kBadArgument;
  FreeClusterSearch& s = parms->FreeSearch;
  uint32_t found = 0;
  switch (ChosenStrategy(s)) {
    case Strategy::Downward: {
      uint32_t c = s.Rover;
      if (r.Inside(c)) c = first <= 2 ? r.highest : first - 1;
      // Rover is 0 on the first downward search, so that search starts at the highest cluster, or
      // just below the range when the range reaches the top.
      if (c < 2 || c > r.highest) c = last >= r.highest ? first - 1 : r.highest;
      const uint32_t start = c;
      do {
        if (parms->Fat[c] == kFatFree) {
          // The next downward search goes on from the cluster below the one handed out.
          s.Rover = static_cast<uint16_t>(c - 1);
          return Take(parms, c, cluster);
        }
        c = r.Down(c);
      } while (c != start);
      return kBadArgument;
    }
    case Strategy::Random: {
      const uint32_t below = first > 2 ? first - 2 : 0;
      const uint32_t draw = static_cast<uint32_t>(std::rand()) % r.Outside();
      // The draw picks among the outside clusters: with first 10, last 20, draw 3 starts at 5 and
      // draw 8 starts at 21.
      const uint32_t start = draw < below ? draw + 2 : last + 1 + (draw - below);
      return SearchUp(parms, r, start, cluster, &found);
    }
    default: {
      uint32_t c = s.Hint;
      // Hint starts at 2; a hint inside the range or out of bounds is moved to the first cluster
      // outside the range.
      if (r.Inside(c)) c = last >= r.highest ? 2 : last + 1;
      if (c > r.highest || c < 2) c = first <= 2 ? last + 1 : 2;
      const int rc = SearchUp(parms, r, c, cluster, &found);
      // The next sequential search starts just past this cluster.
      if (rc == kOk) s.Hint = static_cast<uint16_t>(found + 1);
      return rc;
    }
  }
}

int FindEmptyEntryCongruent(FatParms* parms, uint32_t first, uint32_t last, uint32_t modulus, uint32_t residue,
                            uint16_t* cluster) {
  *cluster = 0;
  // Visits only residue, residue + modulus, and so on, lowest first; e.g. modulus 4, residue 1
  // skips 1 and tries 5, 9, 13, and skips clusters inside first..last. Neither Hint nor Rover is
  // used or moved.
  for (uint32_t c = residue; c <= parms->HighestCluster; c += modulus) {
    if (c < 2 || (c >= first && c <= last)) continue;
    if (parms->Fat[c] == kFatFree) return Take(parms, c, cluster);
  }
  return kBadArgument;
}
