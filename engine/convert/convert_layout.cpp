/*
 * Lays out a new HPFS volume over the sectors of a FAT volume converted in place, working on one
 * shared ConvertLayout. MarkFatUsedSpace seeds the HPFS bitmaps in c.Volume with the space FAT
 * occupies. VacateForConvert asks FatVacate to move FAT clusters out of the HPFS system area and,
 * when needed, off the top of the volume. The Create functions then take sectors through c.Alloc
 * for the bitmaps, directory band, user-id table, spare dirblks, bad-block list, code pages and
 * hot fixes, writing their images through c.Cache. FreeFatLeftovers returns FAT's own area and
 * chained clusters to the bitmaps, and WriteConvertBitmaps writes the bitmaps out.
 */
#include "engine/convert/convert_layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"
#include "engine/convert/convert_names.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_checksum.h"
#include "engine/hpfs/hpfs_code_pages.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/recovery/kv_sector.h"

namespace {

constexpr uint32_t kDownAlignedRun = kAllocTake | kAllocAligned | kAllocContiguous | kAllocDown;  // 0x1E
constexpr uint32_t kUpAlignedRun = kAllocTake | kAllocAligned | kAllocContiguous;                 // 0x1C
constexpr uint32_t kDownAligned = kAllocTake | kAllocAligned | kAllocDown;                        // 0x1A
constexpr uint32_t kDownOne = kAllocTake | kAllocDown;                                            // 0x12
// Each spare dirblk is a 4-sector aligned run.
constexpr uint32_t kSpareDirblkCount = 20;
constexpr uint32_t kBadListEntries = 512;  // entry 0 links the next block
// Hot-fix sectors are searched for upward from this sector.
constexpr uint32_t kHotFixScanStart = 24;
constexpr uint32_t kLsnsPerListSector = 128;

// Cluster 2 is the first data cluster. With FirstDataSect 100 and ClusterShift 2, cluster 5 starts
// at 100 + (3 << 2) = 112.
uint32_t ClusterSect(const FatParms& p, uint32_t cluster) { return p.FirstDataSect + ((cluster - 2u) << p.ClusterShift); }

// The part of [first, first + count) inside the volume.
uint32_t Clamp(uint32_t volumeSects, uint32_t first, uint32_t count) {
  // With volumeSects 1000, first 998 and count 4, the result is 2; a start at or past the end
  // gives 0.
  if (first >= volumeSects) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(count, uint64_t{volumeSects} - first));
}
// Clipping lets FAT clusters that reach past the HPFS volume end be taken or freed only up to that
// end.
[[nodiscard]] int TakeInside(HpfsVolumeState& v, uint32_t first, uint32_t count) {
  return TakeSectors(v, first, Clamp(v.SectsOnVol(), first, count));
}
[[nodiscard]] int FreeInside(HpfsVolumeState& v, uint32_t first, uint32_t count) {
  return FreeSectors(v, first, Clamp(v.SectsOnVol(), first, count));
}

// One code page's 136 bytes as a data sector holds them: number, code page, 0, the table, 0.
void PutCodePageEntry(uint8_t* at, uint16_t number, uint16_t codePage, const uint8_t* table) {
  PutLe16(at, 0, number);
  PutLe16(at, 2, codePage);
  PutLe16(at, 4, 0);
  std::memcpy(at + 6, table, 128);
  PutLe16(at, 134, 0);
}

// Our own boot code behind the jump at byte 0 (to 0x4F): print the message through the BIOS, then halt.
constexpr uint8_t kBootCode[] = {
    0xFA,              // cli
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0x8E, 0xD0,        // mov ss, ax
    0xBC, 0x00, 0x7C,  // mov sp, 0x7C00
    0xFB,              // sti
    0xBE, 0x6E, 0x7C,  // mov si, 0x7C6E (the message)
    0xAC,              // lodsb
    0x84, 0xC0,        // test al, al
    0x74, 0x09,        // jz halt
    0xB4, 0x0E,        // mov ah, 0x0E
    0xBB, 0x07, 0x00,  // mov bx, 7
    0xCD, 0x10,        // int 0x10
    0xEB, 0xF2,        // jmp lodsb
    0xF4,              // halt: hlt
    0xEB, 0xFD,        // jmp halt
};
// The jump at byte 0 lands here, and the code's length is exactly what separates it from the
// message, as the static_asserts check.
constexpr uint32_t kBootCodeAt = 0x4F;
constexpr uint32_t kBootMessageAt = 0x6E;
constexpr char kBootMessage[] = "\r\nThis HPFS volume was converted in place and cannot be started.\r\n";

}  // namespace

int MarkFatUsedSpace(ConvertLayout& c) {
  HpfsVolumeState& v = c.Volume;
  const FatParms& p = c.Parms;
  // Every sector is first marked free. Then the system area, everything below FirstDataSect, and
  // each cluster that is neither free nor reserved, bad ones included, are taken.
  std::memset(v.Bitmaps.get(), 0, uint64_t{v.BandCount} * kHpfsBitmapBlockBytes);
  if (int rc = FreeSectors(v, 0, v.SectsOnVol())) return rc;
  if (int rc = TakeInside(v, 0, kHpfsSystemAreaSects)) return rc;
  if (int rc = TakeInside(v, 0, p.FirstDataSect)) return rc;
  for (uint32_t cl = 2; cl <= p.HighestCluster; ++cl) {
    // Reserved clusters are the ones VacateForConvert marked inside the system area, which was
    // already taken above.
    if (p.Fat[cl] == kFatFree || p.Fat[cl] == kFatReserved) continue;
    if (int rc = TakeInside(v, ClusterSect(p, cl), p.SectsPerCluster)) return rc;
  }
  return kOk;
}

int EstimateConvertSpace(const FatParms& p, const FatCheckStats& stats, uint32_t volumeSects, uint32_t* needed,
                         uint32_t* free) {
  const uint64_t s = p.SectsPerCluster;
  uint64_t freeClusters = 0, bad = 0;
  for (uint32_t cl = 2; cl <= p.HighestCluster; ++cl) {
    if (p.Fat[cl] == kFatFree) ++freeClusters;
    if (p.Fat[cl] == kFatBad) ++bad;
  }
  uint64_t e = 34;
  // Bad sectors are counted in groups of 511, and each group after the first adds 4. For example,
  // 1100 bad sectors make 3 groups and add 8.
  const uint64_t badBlocks = (bad * s + 510) / 511;
  if (badBlocks > 1) e += 4 * (badBlocks - 1);
  const uint64_t band = HpfsDirBandSize(volumeSects);
  e += band;
  // If directories outnumber a quarter of the band's sectors, 4 sectors per directory, less the
  // band size, are added.
  if (band / 4 < stats.Dirs) e += 4ull * stats.Dirs - band;
  const uint64_t bands = HpfsBandCount(volumeSects);
  e += 4 * bands;
  // One sector is added for every 128 bands beyond the first 4 such groups.
  if ((bands + 127) / 128 > 4) e += (bands + 127) / 128 - 4;
  if (volumeSects > kHpfsSmallVolumeLimit) e += 4ull * ((volumeSects - kHpfsSmallVolumeLimit + 0x3FFF) / kHpfsBandSects);
  e += HpfsHotFixEntriesFor(volumeSects) + 80 + uint64_t{stats.Dirs} + stats.Files + stats.HiddenFiles;
  // A 1/32 margin is added: e = 3200 gives need = 3300.
  const uint64_t need = e + e / 32, have = freeClusters * s;
  *needed = static_cast<uint32_t>(std::min<uint64_t>(need, 0xFFFFFFFF));
  *free = static_cast<uint32_t>(std::min<uint64_t>(have, 0xFFFFFFFF));
  // Free space must strictly exceed the need; the returned values are capped at 32 bits but the
  // test uses the full 64-bit values.
  return have > need ? kOk : kFatNoFreeClusters;
}

// Returns the longest stretch of consecutive free clusters, in sectors. Free, free, used, free,
// free, free gives 3 clusters, or 12 sectors at 4 sectors each.
uint32_t LargestFreeRun(const FatParms& p) {
  uint32_t best = 0, run = 0;
  for (uint32_t cl = 2; cl <= p.HighestCluster; ++cl) {
    run = p.Fat[cl] == kFatFree ? run + 1 : 0;
    best = std::max(best, run);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{best} * p.SectsPerCluster, 0xFFFFFFFF));
}

int VacateForConvert(ConvertLayout& c, uint32_t partitionSects, uint32_t needed) {
  FatParms& p = c.Parms;
  const uint32_t volumeSects = ConvertVolumeSects(partitionSects), last = partitionSects - 1;
  // FAT data that starts inside the HPFS system area overlaps it. With FirstDataSect 12, 4 sectors
  // per cluster and a 20-sector area, low = 2 + (8 + 3) / 4 - 1 = 3, so clusters 2 and 3 (sectors
  // 12 to 19) are vacated.
  if (p.FirstDataSect < kHpfsSystemAreaSects) {
    const uint32_t low = std::min<uint32_t>(
        p.HighestCluster, 2 + (kHpfsSystemAreaSects - p.FirstDataSect + p.SectsPerCluster - 1) / p.SectsPerCluster - 1);
    if (int rc = FatVacate(c.Handle, &p, 2, low)) return rc;
    // Marking these clusters reserved keeps the later scans in this file from treating them as
    // data or as room.
    for (uint32_t cl = 2; cl <= low; ++cl) p.Fat[cl] = kFatReserved;
  }
  SectorBytes sector;
  // The last partition sector must pass ProbeKvSector before any space at the top is planned.
  if (int rc = ProbeKvSector(c.Handle, last, sector.data())) {
    DebugPrint("KV sector %lu cannot be read\n", static_cast<unsigned long>(last));
    return rc;
  }
  const auto lastSect = [&](uint32_t cl) { return uint64_t{ClusterSect(p, cl)} + p.SectsPerCluster - 1; };
  const auto holdsData = [&](uint32_t cl) {
    return p.Fat[cl] != kFatFree && p.Fat[cl] != kFatBad && p.Fat[cl] != kFatReserved;
  };
  bool dataAtTop = false;
  const uint32_t highest = p.HighestCluster;
  // A bad top cluster that ends exactly on the last partition sector fails with kKvSectorBad.
  if (lastSect(highest) == last && p.Fat[highest] == kFatBad) return kKvSectorBad;
  uint32_t cl = highest;
  // This walks down over clusters whose last sector lies at or past the HPFS volume end, noting
  // whether any hold data.
  for (; cl >= 2 && lastSect(cl) >= volumeSects; --cl) {
    if (holdsData(cl)) dataAtTop = true;
  }
  // Nothing more moves when the top is clear of data and some free run already covers needed.
  if (!dataAtTop && LargestFreeRun(p) >= needed) return kOk;
  uint64_t covered = 0;
  uint32_t k = 0;
  // Otherwise the walk continues downward, counting usable clusters until needed sectors are
  // covered; k ends as the lowest cluster counted.
  for (; cl >= 2 && covered < needed; --cl) {
    if (p.Fat[cl] == kFatBad || p.Fat[cl] == kFatReserved) continue;
    covered += p.SectsPerCluster;
    k = cl;
  }
  if (covered < needed || k == 0) return kFatNoFreeClusters;
  // Clusters k through highest go to FatVacate.
  return FatVacate(c.Handle, &p, k, highest);
}

int FreeFatLeftovers(ConvertLayout& c) {
  HpfsVolumeState& v = c.Volume;
  const FatParms& p = c.Parms;
  // The FAT area is freed and then the system area, which overlaps it, is taken again.
  if (int rc = FreeInside(v, 0, p.FirstDataSect)) return rc;
  if (int rc = TakeInside(v, 0, kHpfsSystemAreaSects)) return rc;
  for (uint32_t cl = 2; cl <= p.HighestCluster; ++cl) {
    const uint16_t e = p.Fat[cl];
    // Only clusters in chains, whether pointing onward or marked as chain ends, are freed; free,
    // bad and reserved clusters keep their state.
    if (IsDataCluster(e, p.HighestCluster) || e >= kFatEnd) {
      if (int rc = FreeInside(v, ClusterSect(p, cl), p.SectsPerCluster)) return rc;
    }
  }
  return kOk;
}

int CreateBitmapList(ConvertLayout& c) {
  HpfsVolumeState& v = c.Volume;
  for (uint32_t b = 0; b < v.BandCount; ++b) {
    if (int rc = c.Alloc.Alloc(&v.BitmapLsns[b], kHpfsBitmapBlockSects, kUpAlignedRun)) return rc;
  }
  // The slot after the last band is set to 0, so BitmapLsns must hold BandCount + 1 entries.
  v.BitmapLsns[v.BandCount] = 0;
  const uint32_t listSects = HpfsBitmapListSects(v.SectsOnVol());
  uint32_t list = 0;
  if (int rc = c.Alloc.Alloc(&list, listSects, kUpAlignedRun)) return rc;
  v.SuperBlock().SetBitmapList(list);
  std::vector<uint8_t> bytes(uint64_t{listSects} * kSectorBytes);
  // Each band's sector is a 4-byte entry, and the rest of the list stays zero.
  for (uint32_t b = 0; b < v.BandCount; ++b) PutLe32(bytes.data(), 4ull * b, v.BitmapLsns[b]);
  static_assert(kLsnsPerListSector * 4 == kSectorBytes);
  return c.Cache.Write(list, bytes.data(), listSects);
}

int CreateDirBand(ConvertLayout& c) {
  HpfsVolumeState& v = c.Volume;
  const uint32_t size = HpfsDirBandSize(v.SectsOnVol());
  uint32_t first = 0, bitmap = 0;
  if (int rc = c.Alloc.Alloc(&first, size, kUpAlignedRun)) return rc;
  if (int rc = c.Alloc.Alloc(&bitmap, kHpfsDirBandBitmapSects, kUpAlignedRun)) return rc;
  v.SuperBlock().SetDirBand(first, size);
  v.SuperBlock().SetDirBandBitmap(bitmap);
  std::memset(v.DirBandBitmap, 0, sizeof v.DirBandBitmap);
  // One bit is set per 4-sector dirblk. A 100-sector band gives 25 bits: bytes 0 to 2 are full,
  // plus bit 0 of byte 3.
  for (uint32_t i = 0; i < size / 4; ++i) v.DirBandBitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  // The allocator is given the band's start and its count of dirblks.
  c.Alloc.StartDirBand(first, size / 4);
  return kOk;
}

int CreateUserIdTable(ConvertLayout& c) {
  uint32_t table = 0;
  // The table is searched for downward, as an aligned contiguous run, and written as zeros.
  if (int rc = c.Alloc.Alloc(&table, kHpfsUserIdTableSects, kDownAlignedRun)) return rc;
  c.Volume.SuperBlock().SetUserIdTable(table);
  const std::vector<uint8_t> zeros(kHpfsUserIdTableSects * kSectorBytes);
  return c.Cache.Write(table, zeros.data(), kHpfsUserIdTableSects);
}

int AllocSpareDirblks(ConvertLayout& c) {
  HpfsSpareBlock spare = c.Volume.SpareBlock();
  spare.SetSpareDirblkCounts(kSpareDirblkCount, kSpareDirblkCount);
  for (uint32_t i = 0; i < kSpareDirblkCount; ++i) {
    uint32_t lsn = 0;
    if (int rc = c.Alloc.Alloc(&lsn, 4, kUpAlignedRun)) return rc;
    spare.SetSpareDirblk(i, lsn);
  }
  return kOk;
}

int CreateBadBlockList(ConvertLayout& c) {
  HpfsVolumeState& v = c.Volume;
  const FatParms& p = c.Parms;
  uint32_t block = 0;
  if (int rc = c.Alloc.Alloc(&block, 4, kUpAlignedRun)) return rc;
  v.SuperBlock().SetBadBlockList(block);
  v.SuperBlock().SetBadSects(0);
  std::vector<uint8_t> list(kBadListEntries * 4);
  // Entry 0 of each block is reserved for the link to the next block, so filling starts at entry
  // 1.
  uint32_t used = 1, bad = 0;
  for (uint32_t cl = 2; cl <= p.HighestCluster; ++cl) {
    if (p.Fat[cl] != kFatBad) continue;
    const uint32_t first = ClusterSect(p, cl), count = Clamp(v.SectsOnVol(), first, p.SectsPerCluster);
    // Bad clusters are taken in the bitmaps, clipped to the volume end.
    if (int rc = TakeSectors(v, first, count)) return rc;
    for (uint32_t s = first; s < first + count; ++s) {
      // A full block holds 511 sectors. A new block is allocated, linked from entry 0 of the full
      // block, the full block is written, and the buffer is cleared. For example, 600 bad sectors
      // fill one block with 511 and the next with 89.
      if (used == kBadListEntries) {
        uint32_t next = 0;
        if (int rc = c.Alloc.Alloc(&next, 4, kUpAlignedRun)) return rc;
        PutLe32(list.data(), 0, next);
        if (int rc = c.Cache.Write(block, list.data(), 4)) return rc;
        std::fill(list.begin(), list.end(), 0);
        block = next;
        used = 1;
      }
      PutLe32(list.data(), 4ull * used++, s);
      ++bad;
    }
  }
  v.SuperBlock().SetBadSects(bad);
  // The last block is written with a link of 0, even when there are no bad sectors.
  return c.Cache.Write(block, list.data(), 4);
}

void BuildCodePageSectors(uint8_t* sectors) {
  // The first sector holds the info and the second holds the data. The two 136-byte entries sit at
  // offsets 26 and 162, since 26 + 136 = 162.
  std::memset(sectors, 0, 2 * kSectorBytes);
  uint8_t* info = sectors;
  uint8_t* data = sectors + kSectorBytes;
  constexpr uint16_t kPages[2] = {850, 437};
  const uint8_t* tables[2] = {kUpperCp850, kUpperCp437};
  constexpr uint16_t kTableAt[2] = {26, 162};
  PutLe32(info, 0, kCodePageInfoSig);
  PutLe32(info, 4, 2);
  PutLe32(data, 0, kCodePageDataSig);
  PutLe16(data, 4, 2);
  for (uint16_t i = 0; i < 2; ++i) {
    PutCodePageEntry(data + kTableAt[i], i, kPages[i], tables[i]);
    // Each entry's checksum is stored both in the data sector's header and in its info entry.
    const uint32_t sum = HpfsChecksum(data + kTableAt[i], 136);
    PutLe32(data, 8 + 4u * i, sum);
    PutLe16(data, 0x14 + 2u * i, kTableAt[i]);
    const uint32_t at = kCodePageInfoEntries + i * kCodePageInfoEntryBytes;
    PutLe16(info, at, i);
    PutLe16(info, at + 2, kPages[i]);
    PutLe32(info, at + 4, sum);
    PutLe16(info, at + 12, i);
  }
}

int CreateCodePages(ConvertLayout& c) {
  uint32_t data = 0, info = 0;
  if (int rc = c.Alloc.Alloc(&data, 1, kDownOne)) return rc;
  if (int rc = c.Alloc.Alloc(&info, 1, kDownAligned)) return rc;
  c.Volume.SpareBlock().SetCodePages(info, 2);
  uint8_t sectors[2 * kSectorBytes];
  BuildCodePageSectors(sectors);
  // Both info entries point to the one data sector.
  HpfsCodePageInfo(sectors).SetDataSector(0, data);
  HpfsCodePageInfo(sectors).SetDataSector(1, data);
  if (int rc = c.Cache.Write(info, sectors, 1)) return rc;
  return c.Cache.Write(data, sectors + kSectorBytes, 1);
}

int CreateHotFixes(ConvertLayout& c) {
  HpfsVolumeState& v = c.Volume;
  const uint32_t n = HpfsHotFixEntriesFor(v.SectsOnVol());
  HpfsSpareBlock spare = v.SpareBlock();
  spare.SetHotFixEntries(n);
  spare.SetHotFixesUsed(0);
  std::vector<uint8_t> map(kHpfsHotFixMapSects * kSectorBytes);
  uint32_t found = 0;
  // Free sectors are taken upward from sector 24 until n are found.
  for (uint32_t s = kHotFixScanStart; s < v.SectsOnVol() && found < n; ++s) {
    if (!SectorIsFree(v, s)) continue;
    if (int rc = TakeSectors(v, s, 1)) return rc;
    // Found sectors go after the map's first n 4-byte entries, which stay zero. With n = 5, the
    // first found sector lands at byte 20.
    PutLe32(map.data(), 4ull * (n + found), s);
    ++found;
  }
  // Running out fails before the map is written.
  if (found < n) return kFatNoFreeClusters;
  return c.Cache.Write(spare.HotFixMap(), map.data(), kHpfsHotFixMapSects);
}

int WriteConvertBitmaps(ConvertLayout& c) {
  HpfsVolumeState& v = c.Volume;
  for (uint32_t b = 0; b < v.BandCount; ++b) {
    if (int rc = c.Cache.Write(v.BitmapLsns[b], v.Bitmaps.get() + uint64_t{b} * kHpfsBitmapBlockBytes,
                               kHpfsBitmapBlockSects)) {
      return rc;
    }
    // Each band is marked clean once its bitmap is written; the directory band bitmap is written
    // last.
    v.BandDirty[b] = 0;
  }
  return c.Cache.Write(v.SuperBlock().DirBandBitmap(), v.DirBandBitmap, kHpfsDirBandBitmapSects);
}

void BuildHpfsBootSector(const uint8_t* fatBoot, uint32_t volumeSects, uint8_t* out) {
  // The FAT bytes below 0x3E are kept and everything above is cleared before the code and message
  // are placed.
  std::memcpy(out, fatBoot, kSectorBytes);
  std::memset(out + 0x3E, 0, kSectorBytes - 0x3E);
  std::memcpy(out + kBootCodeAt, kBootCode, sizeof kBootCode);
  std::memcpy(out + kBootMessageAt, kBootMessage, sizeof kBootMessage);
  static_assert(kBootCodeAt + sizeof kBootCode == kBootMessageAt);
  static_assert(kBootMessageAt + sizeof kBootMessage <= 0x1FE);
  // The short jump's target is 2 + 0x4D = 0x4F, which is kBootCodeAt.
  out[0] = 0xEB;
  out[1] = 0x4D;
  out[2] = 0x90;
  std::memcpy(out + 3, "OS2 20.0", 8);
  PutLe16(out, fat_boot::kBytesPerSect, kSectorBytes);
  out[fat_boot::kSectsPerCluster] = 8;
  PutLe16(out, fat_boot::kReservedSects, 1);
  out[fat_boot::kNumFats] = 0;
  PutLe16(out, fat_boot::kRootEntries, 512);
  PutLe16(out, fat_boot::kTotalSects16, 0);
  out[fat_boot::kMedia] = 0xF8;
  PutLe32(out, fat_boot::kTotalSects32, volumeSects);
  out[0x25] = 0;
  out[fat_boot::kExtSignature] = 0x28;
  std::memcpy(out + fat_boot::kFsType, "HPFS    ", 8);
  PutLe16(out, fat_boot::kSignature, 0xAA55);
}
