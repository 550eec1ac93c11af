/*
 * Walks cluster chains in the decoded FAT held in FatParms and moves cluster data in runs.
 * FollowFatChain marks each cluster in the shared SeenMap so that later chains and the
 * lost-cluster scan see it. CollectChain uses a caller's scratch map only to find loops and clears
 * it again. InRuns groups consecutive cluster numbers into one transfer each and drives
 * ReadClusters, WriteClusters and ForEachClusterRun.
 */
#include "engine/fat/fat_chain.h"

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_table.h"

int FollowFatChain(const FatParms& parms, uint16_t start, uint32_t* count) {
  *count = 0;
  // Start 0, or any value above kFatBad, is an empty chain with count 0, not an error.
  if (start == 0 || start > kFatBad) return kOk;
  if (!IsDataCluster(start, parms.HighestCluster)) {
    DebugPrint("\nStarting cluster is invalid (0x%04x)", static_cast<unsigned>(start));
    return kFatInvalidDirCluster;
  }
  uint16_t cluster = start;
  for (;;) {
    // A cluster that is already marked was reached by this chain, by an earlier one, or is a bad
    // cluster marked by the check beforehand.
    if (TestBit(parms.SeenMap.get(), cluster)) {
      DebugPrint("\nFAT chain cross linked at cluster #%ud", static_cast<unsigned>(cluster));
      return kCrossLinked;
    }
    SetBit(parms.SeenMap.get(), cluster);
    ++*count;
    uint16_t next = 0;
    switch (StepChain(parms.Fat.get(), parms.HighestCluster, cluster, &next)) {
      case ChainStep::End:
        return kOk;
      case ChainStep::Next:
        cluster = next;
        break;
      case ChainStep::Bad:
      case ChainStep::Invalid:
        // Prints the FAT entry of the last valid cluster, that is, the link that failed.
        DebugPrint("\nStarting cluster is invalid (0x%04x)", static_cast<unsigned>(parms.Fat[cluster]));
        return kFatInvalidDirCluster;
    }
  }
}

bool CollectChain(const FatParms& parms, uint16_t first, uint32_t limit, uint8_t* scratch,
                  std::vector<uint16_t>* clusters) {
  clusters->clear();
  bool whole = IsDataCluster(first, parms.HighestCluster);
  uint16_t cluster = first;
  // Reaching limit ends the walk without making the result false.
  while (whole && clusters->size() < limit) {
    if (TestBit(scratch, cluster)) {
      whole = false;
      break;
    }
    SetBit(scratch, cluster);
    clusters->push_back(cluster);
    const ChainStep step = StepChain(parms.Fat.get(), parms.HighestCluster, cluster, &cluster);
    if (step == ChainStep::End) break;
    if (step != ChainStep::Next) whole = false;
  }
  // Clears only the bits this call set, so a map that was clear on entry is clear on return.
  for (uint16_t c : *clusters) ClearBit(scratch, c);
  return whole;
}

namespace {

template <class Buffer, class Move>
[[nodiscard]] int InRuns(const FatGeometry& g, const std::vector<uint16_t>& clusters, uint32_t sects, Buffer buffer,
                         Move move) {
  size_t i = 0;
  while (i < clusters.size() && sects != 0) {
    size_t j = i + 1;
    while (j < clusters.size() && clusters[j] == clusters[j - 1] + 1) ++j;
    const uint64_t runSects = static_cast<uint64_t>(j - i) << g.ClusterShift;
    // The last run is cut to the sectors left, so a small sects moves only part of the chain.
    const uint32_t n = runSects < sects ? static_cast<uint32_t>(runSects) : sects;
    if (int rc = move(FirstSectorOfCluster(g, clusters[i]), n, buffer)) return rc;
    // Buffer is a pointer for transfers and a byte offset for ForEachClusterRun; the same addition
    // advances either one.
    buffer += static_cast<uint64_t>(n) * g.BytesPerSect;
    sects -= n;
    i = j;
  }
  return kOk;
}

}  // namespace

int ReadClusters(int handle, const FatGeometry& g, const std::vector<uint16_t>& clusters, uint32_t sects,
                 uint8_t* buffer) {
  return InRuns(g, clusters, sects, buffer, [&](uint32_t first, uint32_t n, uint8_t* b) {
    return FatReadRun(handle, g.BytesPerSect, first, n, b);
  });
}

int WriteClusters(int handle, const FatGeometry& g, const std::vector<uint16_t>& clusters, uint32_t sects,
                  const uint8_t* buffer) {
  return InRuns(g, clusters, sects, buffer, [&](uint32_t first, uint32_t n, const uint8_t* b) {
    return FatWriteRun(handle, g.BytesPerSect, first, n, b);
  });
}

int ForEachClusterRun(const FatGeometry& g, const std::vector<uint16_t>& clusters, uint32_t sects,
                      const std::function<int(uint32_t first, uint32_t count, uint64_t offset)>& run) {
  return InRuns(g, clusters, sects, uint64_t{0}, [&](uint32_t first, uint32_t n, uint64_t offset) {
    return run(first, n, offset);
  });
}
