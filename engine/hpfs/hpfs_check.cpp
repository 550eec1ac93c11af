/*
 * Runs the HPFS consistency check over an open partition handle. CheckSuperBlock and
 * CheckSpareBlock go first and give each system structure's sectors an owner through the shared
 * HpfsCheckRun. Then the directory tree is walked from a read-ahead metadata cache and a dirblk
 * cache. Finally the sector counts in HpfsCheckStats must add up to the volume's size. Claims go
 * to an HpfsOwnership map only when there is no relocator; in relocate mode ranges are only tested
 * against the bitmaps, and the run stops after the walk. CheckHpfsVolume wraps this with opening,
 * loading and closing, and records the outcome in the partition's flags and file count.
 */
#include "engine/hpfs/hpfs_check.h"

#include <optional>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_check_run.h"
#include "engine/hpfs/hpfs_dirblk_cache.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_meta_prefetch.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_walk.h"

namespace {

// A 4-sector block holds 512 four-byte entries, so 511 is the index of its last sector entry.
constexpr uint32_t kMaxBadBlockEntries = 511;

// With an ownership map the range is claimed, and Claim's own code is returned. Without one, the
// range is only tested as marked used, and any failure becomes notUsedCode.
[[nodiscard]] int ClaimOrTest(HpfsCheckRun& run, uint32_t first, uint32_t count, int notUsedCode, HpfsOwner owner) {
  if (run.Owned != nullptr) return run.Owned->Claim(first, count, notUsedCode, owner);
  return RangeIsUsed(run.Volume, first, count) == kOk ? kOk : notUsedCode;
}

// Each four-byte list entry (128 per sector) is the first sector of one bitmap block. A zero entry
// ends the list, and the entries before it must number exactly BandCount.
[[nodiscard]] int CheckBitmapList(HpfsCheckRun& run) {
  HpfsVolumeState& v = run.Volume;
  const uint32_t listSects = HpfsBitmapListSects(v.SectsOnVol());
  const uint32_t listFirst = v.SuperBlock().BitmapList();
  // The list's own sectors are claimed before it is read, so they are counted even when the read
  // fails.
  if (int rc = run.ClaimSystem(listFirst, listSects, kHpfsSystemNotUsed)) return rc;
  HeapBlock<uint8_t> list;
  if (int rc = list.Allocate(static_cast<uint64_t>(listSects) * kSectorBytes)) return rc;
  if (HpfsReadMetadata(run.Handle, listFirst, listSects, list.get()) != kOk) return kHpfsSystemReadError;
  uint32_t entries = 0;
  for (uint32_t k = 0; k < listSects * 128u; ++k) {
    const uint32_t lsn = GetLe32(list.get(), 4 * static_cast<size_t>(k));
    // Anything after the first zero entry is not looked at. A list full to its end with no zero
    // also ends the loop.
    if (lsn == 0) break;
    if (int rc = run.ClaimSystem(lsn, kHpfsBitmapBlockSects, kHpfsSystemNotUsed)) return rc;
    ++entries;
  }
  return entries == v.BandCount ? kOk : kHpfsSystemNotUsed;
}

// The root fnode must lie past the system area and be marked used, and its parent field must name
// the root itself. Here it is only tested against the bitmaps, not claimed.
[[nodiscard]] int CheckRootFnode(HpfsCheckRun& run) {
  const uint32_t root = run.Volume.SuperBlock().RootFnode();
  if (root < kHpfsSystemAreaSects) return kHpfsRootPointer;
  if (RangeIsUsed(run.Volume, root, 1) != kOk) return kHpfsSystemNotUsed;
  SectorBytes fnode;
  // Read failures through this source are reported as kHpfsDirReadError.
  HpfsVolumeSource volume(run.Handle, run.Volume.SectsOnVol(), kHpfsDirReadError);
  if (int rc = ReadHpfsFnode(volume, root, fnode.data())) return rc;
  return HpfsFnode(fnode.data()).Parent() == root ? kOk : kHpfsRootPointer;
}

// The chained blocks of bad sector numbers: entry 0 links the next block, entries 1 to 511 are sectors.
// A volume without a list (its first block 0) has no bad sectors.
[[nodiscard]] int CheckBadBlockList(HpfsCheckRun& run) {
  HpfsSuperBlock super = run.Volume.SuperBlock();
  const uint32_t count = super.BadSects();
  uint32_t block = super.BadBlockList();
  // Having no list is consistent only when the super block also counts no bad sectors.
  if (block == 0) return count == 0 ? kOk : kHpfsBadListCorrupt;
  // This bounds the loop below to at most SectsOnVol entries.
  if (count > run.Volume.SectsOnVol()) return kHpfsBadListCorrupt;
  HeapBlock<uint8_t> entries;
  if (int rc = entries.Allocate(4 * kSectorBytes)) return rc;
  // Each list block's 4 sectors are claimed as system before they are read into the shared buffer.
  auto readBlock = [&run, &entries](uint32_t lsn) -> int {
    if (int rc = run.ClaimSystem(lsn, 4, kHpfsSystemNotUsed)) return rc;
    return HpfsReadMetadata(run.Handle, lsn, 4, entries.get()) == kOk ? kOk : kHpfsSystemReadError;
  };
  if (int rc = readBlock(block)) return rc;
  // Entry 0 is the link to the next block, so sector entries start at 1.
  uint32_t next = 1;
  for (uint32_t seen = 0; seen < count; ++seen) {
    // After entry 511 the chain's link is followed; a zero link before count entries are seen is
    // corrupt. Example: count 600 takes 511 entries from the first block and 89 from the second.
    if (next > kMaxBadBlockEntries) {
      block = GetLe32(entries.get(), 0);
      if (block == 0) return kHpfsBadListCorrupt;
      if (int rc = readBlock(block)) return rc;
      next = 1;
    }
    const uint32_t bad = GetLe32(entries.get(), 4 * static_cast<size_t>(next++));
    if (int rc = ClaimOrTest(run, bad, 1, kHpfsSystemNotUsed, HpfsOwner::BadSector)) return rc;
    ++run.Stats.BadSects;
  }
  return kOk;
}

[[nodiscard]] int CheckDirBand(HpfsCheckRun& run) {
  HpfsVolumeState& v = run.Volume;
  HpfsSuperBlock super = v.SuperBlock();
  // The arithmetic is done in 64 bits, so a last below first wraps to a huge value and mismatches.
  // Example: first 1000, last 1999 needs DirBandSects 1000.
  if (static_cast<uint64_t>(super.DirBandLast()) - super.DirBandFirst() + 1 != super.DirBandSects()) {
    return kHpfsSystemNotUsed;
  }
  if (int rc = run.ClaimSystem(super.DirBandFirst(), super.DirBandSects(), kHpfsSystemNotUsed)) return rc;
  if (int rc = run.ClaimSystem(super.DirBandBitmap(), kHpfsDirBandBitmapSects, kHpfsSystemNotUsed)) return rc;
  // The band is claimed whole as system, and the walk counts its dirblks again as DirblkSects.
  // This figure (band sectors less 4 per free dirblk) is subtracted later to undo that double
  // count.
  run.Stats.UsedBandSects = super.DirBandSects() - 4 * CountFreeDirblks(v);
  return kOk;
}

}  // namespace

// A failed claim leaves SystemSects unchanged.
int HpfsCheckRun::ClaimSystem(uint32_t first, uint32_t count, int notUsedCode) {
  if (int rc = ClaimOrTest(*this, first, count, notUsedCode, HpfsOwner::System)) return rc;
  Stats.SystemSects += count;
  return kOk;
}

int CheckSuperBlock(HpfsCheckRun& run) {
  HpfsVolumeState& v = run.Volume;
  HpfsSuperBlock super = v.SuperBlock();
  // The volume may not be larger than the boot sector's count of sectors.
  if (!super.SignaturesValid() || v.SectsOnVol() > HpfsBootSector(v.Boot).TotalSects()) return kHpfsSuperInvalid;
  run.Stats.TotalSects = v.SectsOnVol();
  const bool large = v.SectsOnVol() > kHpfsSmallVolumeLimit;
  // Functional version 2 must be a volume up to kHpfsSmallVolumeLimit, and version 3 one above it.
  // Other version numbers are not rejected here.
  if ((super.FunctionalVersion() == 2 && large) || (super.FunctionalVersion() == 3 && !large)) return kHpfsWrongVersion;
  // The fixed system area is given its owner before any structure that a pointer names.
  if (int rc = run.ClaimSystem(0, kHpfsSystemAreaSects, kHpfsSystemNotUsed)) return rc;
  if (int rc = CheckBitmapList(run)) return rc;
  if (int rc = CheckRootFnode(run)) return rc;
  if (int rc = CheckBadBlockList(run)) return rc;
  if (int rc = CheckDirBand(run)) return rc;
  // A table at sector 0 is none.
  if (super.UserIdTable() != 0) {
    if (int rc = run.ClaimSystem(super.UserIdTable(), kHpfsUserIdTableSects, kHpfsSystemNotUsed)) return rc;
  }
  return kOk;
}

bool HpfsSparesInUse(HpfsVolumeState& volume) {
  HpfsSpareBlock spare = volume.SpareBlock();
  // Any one of the three indicators is enough.
  return (spare.Flags() & kSpareHotFixesActive) != 0 || spare.HotFixesUsed() != 0 || spare.SpareDirblksInUse();
}

int CheckLoadedHpfsVolume(int handle, HpfsVolumeState& volume, HpfsCheckStats* stats, uint32_t progressTotal,
                          HpfsRelocator* relocator, const HpfsClaimWatch& watch) {
  *stats = HpfsCheckStats{};
  HpfsOwnership owned;
  // The ownership map exists only without a relocator; in relocate mode run.Owned stays null.
  HpfsCheckRun run{handle, volume, *stats, relocator == nullptr ? &owned : nullptr};
  if (run.Owned != nullptr) {
    // The map is prepared from the loaded volume before any claim, and the watcher is attached to
    // it.
    if (int rc = owned.Start(volume)) return rc;
    owned.Watch(watch);
  }
  if (int rc = CheckSuperBlock(run)) return rc;
  if (int rc = CheckSpareBlock(run)) return rc;

  const uint32_t free = CountFreeSectors(volume);
  // The reserve is min(TotalSects / 50, 4,096), capped at the free sectors. Example: 100,000
  // sectors give 2,000; with only 1,500 free, the reserve becomes 1,500 and FreeSects 0.
  stats->ReserveSects = stats->TotalSects / 50 < 4096 ? stats->TotalSects / 50 : 4096;
  if (stats->ReserveSects < free) {
    stats->FreeSects = free - stats->ReserveSects;
  } else {
    stats->FreeSects = 0;
    stats->ReserveSects = free;
  }
  if (relocator != nullptr) {
    uint32_t found = 0;
    // The relocator's extent cache is built before the walk starts moving anything.
    relocator->BuildExtentCache(&found);
  }

  // The tree is read ahead in disk order; the walk then finds it in memory. A shrink keeps its cache over
  // all its walks.
  HpfsMetaCacheScope metadata(handle);
  PrefetchHpfsMetadata(handle);
  DirblkCache cache;
  // A failure to build the dirblk cache is reported as kHpfsDirblkCacheRead, whatever the cause.
  if (cache.Build(handle, volume) != kOk) return kHpfsDirblkCacheRead;
  HpfsWalk walk;
  walk.Handle = handle;
  walk.Volume = &volume;
  walk.Stats = stats;
  walk.Cache = &cache;
  walk.Owned = run.Owned;
  walk.Relocator = relocator;
  walk.SpareDirblks = run.SpareDirblks;
  walk.SpareDirblkCount = run.SpareDirblkCount;
  // Keeps the value the progress counts are measured against from being 0.
  walk.ProgressTotal = progressTotal != 0 ? progressTotal : 1;
  int rc = WalkHpfsVolume(walk);
  // The dirblk cache is released on success and on failure alike.
  cache.Release();
  // Relocate mode ends here, with no ownership or accounting checks.
  if (rc != kOk || relocator != nullptr) return rc;

  // A mismatch with the spare block's in-use count is only logged, never an error.
  if (stats->SpareDirblksInUse != volume.SpareBlock().SpareDirblks() - volume.SpareBlock().SpareDirblksFree()) {
    DebugPrint("  %lu spare dirblks are in the directory tree; the spare block counts %lu in use\n",
               static_cast<unsigned long>(stats->SpareDirblksInUse),
               static_cast<unsigned long>(volume.SpareBlock().SpareDirblks() - volume.SpareBlock().SpareDirblksFree()));
  }
  uint32_t unowned = 0;
  if (owned.FindUnowned(&unowned) != kOk) {
    DebugPrint("  Sector %lu is marked used but belongs to no structure\n", static_cast<unsigned long>(unowned));
    return kHpfsUnaccounted;
  }
  // The sum is taken in 64 bits, so adding the 32-bit counters cannot overflow.
  const uint64_t accounted = static_cast<uint64_t>(stats->DirblkSects) + stats->Dirs + stats->SystemSects +
                             stats->ReserveSects + stats->EaSects + stats->EaAllocSects + stats->FileSects +
                             stats->Files + stats->AllocSects + stats->BadSects + stats->FreeSects;
  // Removes the band's used dirblks, which were counted both as system and as dirblk sectors, and
  // clamps at 0. Example: total 1,000, accounted 1,050, used band 50 gives net 1,000, which
  // passes.
  const uint64_t net = accounted >= stats->UsedBandSects ? accounted - stats->UsedBandSects : 0;
  if (net < stats->TotalSects) return kHpfsUnaccounted;
  if (net > stats->TotalSects) return kHpfsOvercounted;
  return kOk;
}

int CheckHpfsVolume(pi* p, HpfsVolumeState* volume, HpfsCheckStats* stats, const HpfsClaimWatch& watch) {
  *stats = HpfsCheckStats{};
  int handle = -1;
  int rc = kvLogOpen(p, &handle);
  // The metadata scope exists only when the open succeeded, and it is reset before the handle is
  // closed.
  std::optional<HpfsMetaCacheScope> metadata;
  if (rc == kOk) {
    // The whole of the check's metadata in disk order, before the loader's bitmaps.
    metadata.emplace(handle);
    PrefetchHpfsMetadata(handle);
  }
  // The volume is loaded with the partition's own sector count.
  if (rc == kOk) rc = LoadHpfsVolume(handle, p->NumSects, volume);
  if (rc == kOk) {
    if (HpfsSparesInUse(*volume)) {
      p->Flags2 |= kPi2SparesInUse;
    } else {
      p->Flags2 &= static_cast<uint8_t>(~kPi2SparesInUse);
    }
    // Progress is measured against the partition's file count as last stored.
    rc = CheckLoadedHpfsVolume(handle, *volume, stats, p->FileCount, nullptr, watch);
  }
  metadata.reset();
  // The handle is closed even after a failure. An error on closing replaces the result only when
  // everything before it succeeded.
  if (handle != -1) {
    const int closed = kvLogClose(handle);
    if (rc == kOk) rc = closed;
  }
  if (rc == kOk) {
    p->Flags &= static_cast<uint8_t>(~kPiCheckFailed);
    // A walk that counted nothing leaves the stored file count as it was.
    if (stats->Files + stats->Dirs != 0) p->FileCount = stats->Files + stats->Dirs;
  } else if (rc != kCancelled) {
    p->Flags |= kPiCheckFailed;
  }
  return rc;
}
