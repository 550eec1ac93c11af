/*
 * Reads a FAT boot sector and derives the volume layout from it. The checked field values give the
 * root and data starts, and the highest cluster number, which sets the width of FAT entries.
 * ReadFatBoot loads the first sector through an open handle and parses it into a FatParms, and
 * kvInitFatParms does the same through a handle of its own. HoldsFatParameterBlock applies a
 * looser plausibility test to the same fields, and FreeFatParms gives back the record's blocks.
 */
#include "engine/fat/fat_params.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/fat_io.h"
#include "engine/table/operation_session.h"

namespace {

constexpr uint32_t kLastFat12Cluster = 4084;   // 12 bits for at most this many clusters
constexpr uint32_t kFirstFat16Cluster = 4087;  // 16 bits from this many
constexpr uint32_t kMaxFat12Cluster = 4086;    // a FAT12 label is believed up to here

// True only for powers of two; 0 is rejected.
bool OneBitSet(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The type label counts only behind an extended boot signature.
bool HasTypeLabel(const uint8_t* boot, const char* label) {
  const uint8_t signature = GetU8(boot, fat_boot::kExtSignature);
  // The 8-byte compare includes the trailing blanks of the label.
  return (signature == 0x28 || signature == 0x29) && std::memcmp(boot + fat_boot::kFsType, label, 8) == 0;
}

bool SectorSizeSupported(uint32_t bytes) { return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096; }

}  // namespace

uint8_t FatTypeForClusters(uint32_t clusters, const uint8_t* boot) {
  const bool labelled12 = HasTypeLabel(boot, "FAT12   ");
  // Volumes of 4,085 or 4,086 clusters fall through to the label test: a FAT16 label gives 16,
  // anything else 12.
  if (labelled12 && clusters > kMaxFat12Cluster) return 0;
  if (clusters <= kLastFat12Cluster) return 12;
  if (clusters >= kFirstFat16Cluster) return 16;
  return HasTypeLabel(boot, "FAT16   ") ? 16 : 12;
}

int ParseFatBoot(const uint8_t* boot, uint32_t partitionSects, FatGeometry* out) {
  *out = FatGeometry{};
  const uint32_t bytesPerSect = GetLe16(boot, fat_boot::kBytesPerSect);
  const uint32_t sectsPerCluster = GetU8(boot, fat_boot::kSectsPerCluster);
  const uint32_t reserved = GetLe16(boot, fat_boot::kReservedSects);
  const uint32_t numFats = GetU8(boot, fat_boot::kNumFats);
  const uint32_t rootEntries = GetLe16(boot, fat_boot::kRootEntries);
  const uint32_t sectsPerFat = GetLe16(boot, fat_boot::kSectsPerFat);
  const uint32_t total16 = GetLe16(boot, fat_boot::kTotalSects16);
  const uint32_t total = total16 != 0 ? total16 : GetLe32(boot, fat_boot::kTotalSects32);

  // These messages only log; the refusal below decides.
  if (sectsPerCluster >= 128 || !OneBitSet(sectsPerCluster)) {
    DebugPrint("Cluster size (0x%04x) is invalid!\n", sectsPerCluster);
  }
  if (!OneBitSet(bytesPerSect)) DebugPrint("Sector size (0x%04x) is invalid!\n", bytesPerSect);
  if (!SectorSizeSupported(bytesPerSect) || !OneBitSet(sectsPerCluster) || sectsPerCluster > 128 || reserved == 0 ||
      numFats == 0 || sectsPerFat == 0) {
    return kFatGeometryBad;
  }
  // The total is in file-system sectors and the partition size is in 512-byte sectors, e.g. 1,000
  // sectors of 2,048 bytes need 4,000; the 64-bit product cannot overflow.
  if (static_cast<uint64_t>(total) * (bytesPerSect / kSectorBytes) > partitionSects) return kFatTooBigForPartition;
  const uint32_t bytesPerCluster = bytesPerSect * sectsPerCluster;
  if (bytesPerCluster > kMaxBytesPerCluster) return kFatClusterTooBig;

  const uint64_t firstRoot = reserved + static_cast<uint64_t>(numFats) * sectsPerFat;
  // Rounds up, e.g. 512 entries of 32 bytes fill 32 sectors of 512 bytes.
  const uint64_t rootSects = (static_cast<uint64_t>(rootEntries) * 32 + bytesPerSect - 1) / bytesPerSect;
  const uint64_t firstData = firstRoot + rootSects;
  if (firstRoot >= total || firstData >= total) return kFatGeometryBad;
  // Clusters are numbered from 2, so the highest number is the count plus 1, e.g. (20,000 - 100) /
  // 4 + 1 = 4,976 for a 20,000-sector volume with data from sector 100 and 4 sectors per cluster.
  const uint64_t highest = (total - firstData) / sectsPerCluster + 1;
  // Numbers from 0xFFF7 up would collide with the bad-cluster and end-of-chain values of a 16-bit
  // FAT.
  if (highest < 2 || highest >= 0xFFF7) return kFatGeometryBad;
  const uint8_t type = FatTypeForClusters(static_cast<uint32_t>(highest - 1), boot);
  if (type == 0) return kFatGeometryBad;
  // Entries 0 .. highest must fit into one FAT copy.
  const uint64_t fatBytes = static_cast<uint64_t>(sectsPerFat) * bytesPerSect;
  const uint64_t entries = highest + 1;
  // A 12-bit entry takes 1.5 bytes, hence entries * 3 against bytes * 2; e.g. 4,977 16-bit entries
  // need 9,954 bytes, 20 sectors of 512.
  if (type == 12 ? entries * 3 > fatBytes * 2 : entries * 2 > fatBytes) return kFatGeometryBad;

  uint8_t shift = 0;
  while ((1u << shift) < sectsPerCluster) ++shift;
  out->BytesPerSect = static_cast<uint16_t>(bytesPerSect);
  out->SectsPerCluster = static_cast<uint8_t>(sectsPerCluster);
  out->ReservedSects = static_cast<uint16_t>(reserved);
  out->NumFats = static_cast<uint8_t>(numFats);
  out->RootEntries = static_cast<uint16_t>(rootEntries);
  out->SectsPerFat = static_cast<uint16_t>(sectsPerFat);
  out->TotalSects = total;
  out->RootDirSects = static_cast<uint32_t>(rootSects);
  out->FirstRootSect = static_cast<uint32_t>(firstRoot);
  out->FirstDataSect = static_cast<uint32_t>(firstData);
  out->HighestCluster = static_cast<uint16_t>(highest);
  out->BytesPerCluster = static_cast<uint16_t>(bytesPerCluster);
  out->ClusterMask = static_cast<uint8_t>(sectsPerCluster - 1);
  out->ClusterShift = shift;
  out->FatType = type;
  return kOk;
}

bool HoldsFatParameterBlock(const uint8_t* boot) {
  const uint32_t media = GetU8(boot, fat_boot::kMedia);
  const uint32_t sectsPerCluster = GetU8(boot, fat_boot::kSectsPerCluster);
  const uint32_t total16 = GetLe16(boot, fat_boot::kTotalSects16);
  const uint32_t total = total16 != 0 ? total16 : GetLe32(boot, fat_boot::kTotalSects32);
  // The 0xAA55 signature is not consulted.
  return (media == 0xF0 || media >= 0xF8) && SectorSizeSupported(GetLe16(boot, fat_boot::kBytesPerSect)) &&
         OneBitSet(sectsPerCluster) && sectsPerCluster <= 128 && GetLe16(boot, fat_boot::kReservedSects) != 0 &&
         GetU8(boot, fat_boot::kNumFats) != 0 && GetLe16(boot, fat_boot::kSectsPerFat) != 0 && total != 0;
}

int ReadFatBoot(int handle, const pi* p, FatParms* parms) {
  HeapBlock<uint8_t> sector;
  // A factor of 0 is taken as one 512-byte sector.
  const uint32_t sectorBytes = p->FsSectFactor != 0 ? p->FsSectFactor * kSectorBytes : kSectorBytes;
  if (int rc = sector.Allocate(sectorBytes)) return rc;
  // One file-system sector at partition sector 0 is read; only its first 512 bytes are kept.
  if (int rc = kvFatRead(handle, 0, sector.get(), 1)) return rc;
  std::memcpy(parms->Boot, sector.get(), fat_boot::kBytes);
  if (int rc = ParseFatBoot(parms->Boot, p->NumSects, parms)) return rc;
  // Only the in-memory copy gets the 32-bit total, so later code can read that one field; nothing
  // is written to the disk here.
  if (GetLe32(parms->Boot, fat_boot::kTotalSects32) == 0) PutLe32(parms->Boot, fat_boot::kTotalSects32, parms->TotalSects);
  return kOk;
}

int kvInitFatParms(pi* p, FatParms* parms) {
  *parms = FatParms{};
  PartitionHandle handle;
  if (int rc = handle.Open(p)) return rc;
  return ReadFatBoot(handle.Get(), p, parms);
}

void FreeFatParms(FatParms* parms) {
  parms->SeenMap.Free();
  parms->Fat.Free();
  // EaMap is not freed here, only cleared.
  parms->EaMap = nullptr;
}
