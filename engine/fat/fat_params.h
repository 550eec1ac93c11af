// A FAT partition's boot sector, the layout derived from it and, once loaded, its whole FAT as 16-bit
// entries. Every FAT operation starts from a FatParms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_bytes.h"

// Boot sector fields the engine reads and writes (offsets in the first sector of the partition).
namespace fat_boot {
constexpr std::size_t kBytesPerSect = 11;    // 16-bit
constexpr std::size_t kSectsPerCluster = 13;  // 8-bit
constexpr std::size_t kReservedSects = 14;   // 16-bit: first FAT sector
constexpr std::size_t kNumFats = 16;         // 8-bit
constexpr std::size_t kRootEntries = 17;     // 16-bit
constexpr std::size_t kTotalSects16 = 19;    // 16-bit, 0 when the 32-bit form is used
constexpr std::size_t kMedia = 21;           // 8-bit
constexpr std::size_t kSectsPerFat = 22;     // 16-bit
constexpr std::size_t kSectsPerTrack = 24;   // 16-bit
constexpr std::size_t kHeads = 26;           // 16-bit
constexpr std::size_t kHiddenSects = 28;     // 32-bit
constexpr std::size_t kTotalSects32 = 32;    // 32-bit
constexpr std::size_t kExtSignature = 38;    // 8-bit: 0x28 or 0x29 make the type field valid
constexpr std::size_t kSerial = 39;          // 32-bit
constexpr std::size_t kLabel = 43;           // 11 bytes
constexpr std::size_t kFsType = 54;          // 8 bytes: "FAT12   " or "FAT16   "
constexpr std::size_t kSignature = 510;      // 16-bit 0xAA55
constexpr std::size_t kBytes = kSectorBytes;
}  // namespace fat_boot

// Largest cluster the engine handles.
constexpr uint32_t kMaxBytesPerCluster = 32768;

// The layout of a FAT volume. Sector numbers count from the partition's first sector, in file-system
// sectors of BytesPerSect bytes.
struct FatGeometry {
  uint16_t BytesPerSect;
  uint8_t SectsPerCluster;
  uint16_t ReservedSects;  // first sector of FAT copy 0
  uint8_t NumFats;
  uint16_t RootEntries;
  uint16_t SectsPerFat;
  uint32_t TotalSects;  // the 16-bit total when it is not 0, else the 32-bit one
  uint32_t RootDirSects;
  uint32_t FirstRootSect;
  uint32_t FirstDataSect;  // first sector of cluster 2
  uint16_t HighestCluster;  // number of clusters + 1
  uint16_t BytesPerCluster;
  uint8_t ClusterMask;   // sectors per cluster - 1
  uint8_t ClusterShift;  // sectors per cluster = 1 << ClusterShift
  uint8_t FatType;       // 12 or 16
};

// Where the searches for a free cluster stand during one operation, so that consecutive searches hand out
// neighbouring clusters. The strategy (FATVAC) is read at the first search.
struct FreeClusterSearch {
  uint8_t Strategy = 0;  // 0 until chosen
  uint16_t Hint = 2;
  uint16_t Rover = 0;  // 0 until the first downward search
};

// A FAT operation's record; owned by the caller. Its blocks go back to the heap with the record (or
// earlier through FreeFatParms); it can be moved, not copied.
struct FatParms : FatGeometry {
  HeapBlock<uint8_t> SeenMap;  // the check's bitmap of clusters reached by a chain (8,192 bytes), else empty
  uint8_t* EaMap = nullptr;    // the check's bitmap of extended-attribute handles in use; not owned here
  HeapBlock<uint16_t> Fat;     // entries 0 .. HighestCluster, once loaded; else empty
  FreeClusterSearch FreeSearch;
  uint8_t Boot[fat_boot::kBytes];  // copy of the boot sector; its 32-bit total filled when that was 0
};

// The one rule for the width of FAT entries: 12 bits for at most 4,084 clusters, 16 bits from 4,087; 4,085
// and 4,086 follow a valid "FAT12"/"FAT16" type label and are 12 bits without one. Answers 0 when the boot
// sector labels as FAT12 a volume of more than 4,086 clusters, which no 12-bit FAT can address.
uint8_t FatTypeForClusters(uint32_t clusters, const uint8_t* boot);
inline bool IsFat12(const FatGeometry& g) { return g.FatType == 12; }
inline uint32_t ClusterCount(const FatGeometry& g) { return g.HighestCluster - 1u; }

// The layout from a boot sector; partitionSects is the partition's size in 512-byte sectors. Refuses
// (2013) any boot sector whose fields would make the arithmetic meaningless, before doing any: bytes per
// sector other than 512, 1024, 2048 or 4096, sectors per cluster not a power of two up to 128, no reserved
// sector, no FAT, no sector per FAT. Then 2012 when the volume is larger than the partition, 2007 when a
// cluster passes 32 KiB, 2013 when the areas, the cluster count or the FAT size do not fit together.
[[nodiscard]] int ParseFatBoot(const uint8_t* boot, uint32_t partitionSects, FatGeometry* out);

// Whether a first sector holds a FAT parameter block, whatever its last two bytes say: a media byte of
// 0xF0 or 0xF8-0xFF, 512 to 4096 bytes per sector, a power of two of sectors per cluster up to 128, and
// reserved sectors, FATs, sectors per FAT and a sector total that are not 0. A sector of another kind or
// of none (zeros, a pattern) fails at least one of these.
bool HoldsFatParameterBlock(const uint8_t* boot);

// Fills the record from the partition's boot sector; the FAT is not loaded. Clears the record first.
[[nodiscard]] int kvInitFatParms(pi* p, FatParms* parms);
// The same through a handle the caller holds open; the rest of the record is left as it is.
[[nodiscard]] int ReadFatBoot(int handle, const pi* p, FatParms* parms);
// Gives back SeenMap and Fat before the record ends; EaMap belongs to the check's working buffer and is
// only forgotten.
void FreeFatParms(FatParms* parms);

// Cluster and sector arithmetic (sectors relative to the partition).
inline uint32_t FirstSectorOfCluster(const FatGeometry& g, uint32_t cluster) {
  return ((cluster - 2u) << g.ClusterShift) + g.FirstDataSect;
}
inline uint32_t ClusterOfSector(const FatGeometry& g, uint32_t sector) {
  return ((sector - g.FirstDataSect) >> g.ClusterShift) + 2u;
}
