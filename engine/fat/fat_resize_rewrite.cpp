/*
 * Builds the new volume of a FAT resize in memory: the boot record with its size fields rewritten
 * and then parsed back against the plan, and a FAT whose entries and links all move by the plan's
 * shift. BootSectorImage and FatImage turn these into the bytes that go to the disk, and
 * ShiftStartCluster moves directory entries by the same shift. ReserveClusters and ReleaseClusters
 * set and clear the reserved mark, which EncodeFat writes out as free.
 */
#include "engine/fat/fat_resize_rewrite.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_update.h"

namespace {

// True only for an extended boot record (signature 0x28 or 0x29) whose file-system label starts
// with "FAT1", so the label's fifth character can be rewritten to name the new width.
bool HasTypeLabel(const uint8_t* boot) {
  const uint8_t signature = GetU8(boot, fat_boot::kExtSignature);
  return (signature == 0x28 || signature == 0x29) && std::memcmp(boot + fat_boot::kFsType, "FAT1", 4) == 0;
}

void WriteNewFields(uint8_t* boot, const FatResizeGeometry& g) {
  PutLe16(boot, fat_boot::kRootEntries, static_cast<uint16_t>(g.RootEntries));
  PutLe16(boot, fat_boot::kSectsPerFat, static_cast<uint16_t>(g.SectsPerFat));
  // Totals above 65,535 sectors fit only the 32-bit field, and the 16-bit field must then be 0:
  // 70,000 goes to the 32-bit field, while 40,000 goes to the 16-bit one and clears the 32-bit
  // one.
  if (g.Total > 0xFFFF) {
    PutLe16(boot, fat_boot::kTotalSects16, 0);
    PutLe32(boot, fat_boot::kTotalSects32, g.Total);
  } else {
    PutLe16(boot, fat_boot::kTotalSects16, static_cast<uint16_t>(g.Total));
    PutLe32(boot, fat_boot::kTotalSects32, 0);
  }
  if (HasTypeLabel(boot)) boot[fat_boot::kFsType + 4] = NewFatWidth(g.Clusters) == 12 ? '2' : '6';
}

}  // namespace

int BuildShiftedFat(const FatParms& old, const FatResizePlan& plan, uint32_t newPartitionSects, FatParms* neu) {
  *neu = FatParms{};
  std::memcpy(neu->Boot, old.Boot, fat_boot::kBytes);
  WriteNewFields(neu->Boot, plan.New);
  // Parsing the rewritten record back proves that it describes the planned layout. HighestCluster
  // is Clusters + 1 because cluster numbers start at 2.
  if (ParseFatBoot(neu->Boot, newPartitionSects, neu) != kOk || neu->FirstDataSect != plan.New.FirstDataSect ||
      neu->HighestCluster != plan.New.Clusters + 1 || neu->FatType != NewFatWidth(plan.New.Clusters)) {
    return kInternalError;
  }
  if (int rc = neu->Fat.Allocate(neu->HighestCluster + 1u)) return rc;
  std::memset(neu->Fat.get(), 0, (neu->HighestCluster + 1u) * 2u);
  if (neu->FatType == old.FatType) {
    neu->Fat[0] = old.Fat[0];
    neu->Fat[1] = old.Fat[1];
  } else {
    // A change of width gets fresh entries 0 and 1: the media byte in the low 8 bits with 0xFF
    // above it, and an end mark.
    neu->Fat[0] = static_cast<uint16_t>(0xFF00 | GetU8(old.Boot, fat_boot::kMedia));
    neu->Fat[1] = 0xFFFF;
  }
  const int32_t shift = plan.Shift;
  for (uint32_t c = 2; c <= old.HighestCluster; ++c) {
    uint16_t v = old.Fat[c];
    if (v == kFatReserved) v = kFatFree;
    const int64_t to = static_cast<int64_t>(c) + shift;
    if (to < 2 || to > neu->HighestCluster) {
      // Only clusters the vacating emptied (or bad ones) fall outside the new clusters.
      if (v != kFatFree && v != kFatBad) return kInternalError;
      continue;
    }
    // Only values that are cluster numbers move; free, bad and end marks are copied unchanged.
    // With shift -100, entry 150 holding 151 becomes entry 50 holding 51.
    if (v >= 2 && v <= 0xFFF6) {
      const int64_t link = static_cast<int64_t>(v) + shift;
      if (link < 2 || link > neu->HighestCluster) return kInternalError;
      v = static_cast<uint16_t>(link);
    }
    neu->Fat[to] = v;
  }
  return kOk;
}

int ShiftStartCluster(DirEntry& entry, int32_t shift, uint16_t newHighest, int* changed) {
  *changed = 1;
  if (entry.IsLongName()) return kOk;
  const uint16_t first = entry.FirstCluster();
  // A 0 (an empty file, or a ".." naming the root) and bad or end values are left as they are.
  if (first < 2 || first > 0xFFF6) return kOk;
  const int64_t to = static_cast<int64_t>(first) + shift;
  if (to >= 2 && to <= newHighest) {
    entry.SetFirstCluster(static_cast<uint16_t>(to));
  } else if (entry.IsDeleted()) {
    entry.SetFirstCluster(0);
  } else {
    return kInternalError;
  }
  return kOk;
}

int BootSectorImage(int handle, const FatParms& neu, uint8_t* sector) {
  // Reading sector 0 first keeps its bytes past the record as the disk has them.
  if (int rc = kvFatRead(handle, 0, sector, 1)) return rc;
  std::memcpy(sector, neu.Boot, fat_boot::kBytes);
  // The 32-bit total of the record is filled in when only the 16-bit one is used; the disk keeps it 0.
  if (GetLe16(neu.Boot, fat_boot::kTotalSects16) != 0) PutLe32(sector, fat_boot::kTotalSects32, 0);
  return kOk;
}

int FatImage(const FatParms& neu, HeapBlock<uint8_t>* fat) {
  const uint64_t bytes = static_cast<uint64_t>(neu.SectsPerFat) * neu.BytesPerSect;
  HeapBlock<uint16_t> scratch;
  if (int rc = fat->Allocate(bytes)) return rc;
  if (int rc = scratch.Allocate(neu.HighestCluster + 1u)) return rc;
  std::memset(fat->get(), 0, bytes);
  EncodeFat(neu, scratch.get(), fat->get());
  return kOk;
}

namespace {

bool IsClusterRange(const FatParms& parms, uint32_t first, uint32_t last) {
  return first >= 2 && last >= first && last <= 0xFFF6 && last <= parms.HighestCluster;
}

}  // namespace

int ReserveClusters(FatParms* parms, uint32_t first, uint32_t last) {
  if (!IsClusterRange(*parms, first, last)) return kFatInvalidDirCluster;
  for (uint32_t c = first; c <= last; ++c) {
    // Every cluster is checked before any is marked, so a failure leaves the FAT unchanged. A
    // cluster that is already reserved counts as in use, so reserving twice fails.
    if (parms->Fat[c] != kFatFree && parms->Fat[c] != kFatBad) return kFatNoFreeClusters;
  }
  for (uint32_t c = first; c <= last; ++c) {
    if (parms->Fat[c] == kFatFree) parms->Fat[c] = kFatReserved;
  }
  return kOk;
}

int ReleaseClusters(FatParms* parms, uint32_t first, uint32_t last) {
  if (!IsClusterRange(*parms, first, last)) return kFatInvalidDirCluster;
  for (uint32_t c = first; c <= last; ++c) {
    if (parms->Fat[c] != kFatReserved && parms->Fat[c] != kFatBad) return kFatInvalidDirCluster;
  }
  for (uint32_t c = first; c <= last; ++c) {
    if (parms->Fat[c] == kFatReserved) parms->Fat[c] = kFatFree;
  }
  return kOk;
}

uint8_t NewTypeByte(const FatParms& neu, uint8_t oldType) {
  // 0x10 is the hidden bit: an old 0x16 with a 16-bit FAT of 100,000 sectors gives 0x06 | 0x10 =
  // 0x16.
  uint8_t type = IsFat12(neu) ? 0x01 : (neu.TotalSects > 0xFFFF ? 0x06 : 0x04);
  return static_cast<uint8_t>(type | (oldType & 0x10));
}
