/*
 * Adds the bad sectors of a grow to the HPFS bad-block list. TakeBadSectors marks them used in the
 * bitmaps. MergeBadSectors finds the last block of the list's chain, fills its free entries,
 * chains new 4-sector blocks as blocks fill, and hands each changed block to the sink.
 */
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_bits.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_grow.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_space.h"

namespace {

constexpr uint32_t kListBlockSects = 4;
// Entry 0 links the next block; entries 1 to 511 hold bad sectors.
constexpr uint32_t kListEntries = kListBlockSects * kSectorBytes / 4;

// A list block is valid only when all four of its sectors lie past the system area and inside the
// volume.
bool BlockPlaceValid(const HpfsVolumeState& v, uint32_t lsn) {
  return lsn >= kHpfsSystemAreaSects && uint64_t{lsn} + kListBlockSects <= v.SectsOnVol();
}

}  // namespace

void TakeBadSectors(HpfsVolumeState& v, const BadSectorList* list) {
  // The end is the last band's end, so bad sectors past the volume's size but inside its last band
  // are marked too; a cleared bit marks a sector used.
  const uint64_t end = uint64_t{v.BandCount} * kHpfsBandSects;
  ForEachBadSector(list, [&v, end](uint32_t sector) {
    if (sector >= end) return;
    ClearMapBit(v.Bitmaps.get(), sector);
    v.BandDirty[sector / kHpfsBandSects] = 1;
  });
}

int MergeBadSectors(int handle, HpfsVolumeState& v, HpfsRoverAllocator& alloc, const BadSectorList* list,
                    const HpfsSectorSink& sink) {
  if (list == nullptr || list->Sectors[0] == 0) return kOk;
  TakeBadSectors(v, list);
  bool inside = false;
  ForEachBadSector(list, [&](uint32_t sector) { inside = inside || sector < v.SectsOnVol(); });
  if (!inside) return kOk;

  HpfsSuperBlock super = v.SuperBlock();
  uint32_t count = super.BadSects();
  uint8_t block[kListBlockSects * kSectorBytes] = {};
  uint32_t blockLsn = super.BadBlockList();
  // next is the first free entry of the block being filled, since entry 0 holds the link.
  uint32_t next = 1;
  if (blockLsn == 0) {
    if (count != 0) return kHpfsBadListCorrupt;
    if (int rc = alloc.Alloc(&blockLsn, kListBlockSects, kAllocTake | kAllocContiguous | kAllocAligned)) return rc;
    super.SetBadBlockList(blockLsn);
  } else {
    // Only as many blocks as the count fills are read: a link past them is no part of the list.
    if (count > v.SectsOnVol() || !BlockPlaceValid(v, blockLsn)) return kHpfsBadListCorrupt;
    if (int rc = HpfsRead(handle, blockLsn, kListBlockSects, block)) return rc;
    uint32_t left = count;
    // Each full block holds 511 sectors. A count of 600 skips one block and leaves next at 90; a
    // count of 511 leaves next at 512, so the first sector added starts a new block.
    while (left > kListEntries - 1) {
      left -= kListEntries - 1;
      blockLsn = GetLe32(block, 0);
      if (!BlockPlaceValid(v, blockLsn)) return kHpfsBadListCorrupt;
      if (int rc = HpfsRead(handle, blockLsn, kListBlockSects, block)) return rc;
    }
    next = left + 1;
  }

  int rc = kOk;
  ForEachBadSector(list, [&](uint32_t sector) {
    // After a failure the remaining sectors are skipped, and sectors past the volume's size are
    // never listed.
    if (rc != kOk || sector >= v.SectsOnVol()) return;
    if (next == kListEntries) {
      uint32_t added = 0;
      rc = alloc.Alloc(&added, kListBlockSects, kAllocTake | kAllocContiguous | kAllocAligned);
      if (rc != kOk) return;
      PutLe32(block, 0, added);
      // A full block goes to the sink only once its link to the new block is in place.
      rc = sink(JournalTarget::kHpfsSystemList, blockLsn, kListBlockSects, block);
      if (rc != kOk) return;
      std::memset(block, 0, sizeof block);
      blockLsn = added;
      next = 1;
    }
    PutLe32(block, 4 * next++, sector);
    ++count;
  });
  if (rc != kOk) return rc;
  super.SetBadSects(count);
  return sink(JournalTarget::kHpfsSystemList, blockLsn, kListBlockSects, block);
}
