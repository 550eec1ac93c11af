// Walking cluster chains of the in-memory FAT, and reading or writing the clusters of a chain in runs of
// neighbouring clusters.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/fat/fat_params.h"

// One bit per cluster number 0 .. 65,535.
constexpr uint32_t kClusterMapBytes = 8192;
inline bool TestBit(const uint8_t* map, uint32_t n) { return (map[n >> 3] >> (n & 7) & 1) != 0; }
inline void SetBit(uint8_t* map, uint32_t n) { map[n >> 3] = static_cast<uint8_t>(map[n >> 3] | (1u << (n & 7))); }
inline void ClearBit(uint8_t* map, uint32_t n) { map[n >> 3] = static_cast<uint8_t>(map[n >> 3] & ~(1u << (n & 7))); }

// Follows the chain from start, setting each cluster's bit in parms.SeenMap and counting it. 0 for a
// whole chain (start 0 and start at or above 0xFFF8 are empty), 2004 for an invalid start or a link that
// is no cluster, 501 for a cluster some chain has already reached (also a bad-marked cluster, whose bit
// the check sets beforehand).
[[nodiscard]] int FollowFatChain(const FatParms& parms, uint16_t start, uint32_t* count);

// The clusters of the chain from first, at most limit of them. False when first is no data cluster, a
// link is no data cluster (a bad mark included) or the chain runs into itself. scratch is a cleared
// cluster map that is cleared again on return.
bool CollectChain(const FatParms& parms, uint16_t first, uint32_t limit, uint8_t* scratch,
                  std::vector<uint16_t>* clusters);

// Reads or writes the first sects sectors of the clusters, one transfer per run of neighbouring clusters.
[[nodiscard]] int ReadClusters(int handle, const FatGeometry& g, const std::vector<uint16_t>& clusters, uint32_t sects,
                 uint8_t* buffer);
[[nodiscard]] int WriteClusters(int handle, const FatGeometry& g, const std::vector<uint16_t>& clusters, uint32_t sects,
                  const uint8_t* buffer);
// The same runs handed to run(first sector, sectors, byte offset of the run in the buffer).
[[nodiscard]] int ForEachClusterRun(const FatGeometry& g, const std::vector<uint16_t>& clusters, uint32_t sects,
                      const std::function<int(uint32_t first, uint32_t count, uint64_t offset)>& run);
