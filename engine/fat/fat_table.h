// The FAT in memory: one 16-bit entry per cluster number, the same values for both FAT widths.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"
#include "engine/fat/fat_params.h"

// Entry values.
constexpr uint16_t kFatFree = 0;
constexpr uint16_t kFatReserved = 1;  // taken by the engine while it places data, not yet linked
constexpr uint16_t kFatBad = 0xFFF7;
constexpr uint16_t kFatEnd = 0xFFF8;  // 0xFFF8 .. 0xFFFF end a chain

inline bool IsDataCluster(uint32_t cluster, uint32_t highest) { return cluster >= 2 && cluster <= highest; }

// One step along a chain from a data cluster.
enum class ChainStep { Next, End, Bad, Invalid };
inline ChainStep StepChain(const uint16_t* fat, uint16_t highest, uint16_t cluster, uint16_t* next) {
  const uint16_t v = fat[cluster];
  if (v >= kFatEnd) return ChainStep::End;
  if (v == kFatBad) return ChainStep::Bad;
  if (!IsDataCluster(v, highest)) return ChainStep::Invalid;
  *next = v;
  return ChainStep::Next;
}

// Twelve-bit FATs: three packed bytes hold two entries. Unpacking maps 0xFF7 .. 0xFFF to 0xFFF7 ..
// 0xFFFF; packing truncates them back. Entries 0 .. highest; the packed side holds FatBytes(12, highest).
void UnpackFat12(uint16_t* entries, const uint8_t* fat12, uint16_t highest);
void PackFat12(uint8_t* fat12, const uint16_t* entries, uint16_t highest);

// Bytes of a FAT copy that hold entries 0 .. highest.
uint32_t FatBytes(uint8_t fatType, uint16_t highest);
// Sectors of a FAT copy that hold entries 0 .. highest (the rest of the copy carries nothing).
uint32_t FatCoverSects(const FatGeometry& g);

// Reads the sectors of FAT copy k (from 0) that hold entries 0 .. HighestCluster into a new heap block of
// FatCoverSects x BytesPerSect bytes; raw is empty on failure.
[[nodiscard]] int ReadFatCopy(int handle, const FatGeometry& g, uint32_t copy, HeapBlock<uint8_t>* raw);
// Turns the packed bytes of a copy into a new block of entries 0 .. HighestCluster.
[[nodiscard]] int DecodeFatCopy(const FatGeometry& g, const uint8_t* raw, HeapBlock<uint16_t>* entries);
// Reads copy 0 into parms->Fat through a handle the caller holds open.
[[nodiscard]] int LoadFatEntries(int handle, FatParms* parms);

// kvInitFatParms, then FAT copy 0 into Fat. On failure Fat is null; the caller still calls FreeFatParms.
[[nodiscard]] int LoadFat(pi* p, FatParms* parms);

// How the entries of clusters 2 .. HighestCluster are used.
struct FatEntryCounts {
  uint32_t Free;  // 0
  uint32_t Bad;   // 0xFFF7
  uint32_t Used;  // any other value
};
FatEntryCounts CountFatEntries(const uint16_t* fat, uint16_t highest);
// Entries of clusters 2 .. highest above limit: with limit 0xFFF7, one end mark per chain.
uint32_t CountChainEnds(const uint16_t* fat, uint16_t highest, uint16_t limit);
