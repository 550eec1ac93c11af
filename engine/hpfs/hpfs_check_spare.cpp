// The spare-block stage of the HPFS check: its flags and counters, the hot-fix map and its replacement
// sectors, the spare dirblks, the code-page sectors and the checksums.
#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_check_run.h"
#include "engine/hpfs/hpfs_code_pages.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/hpfs/hpfs_structure_read.h"

namespace {

// Code-page data sectors one check keeps apart; a volume naming more is damaged.
constexpr uint32_t kMaxCodePageData = 255;
// Information sectors followed before a chain counts as a loop.
constexpr uint32_t kMaxCodePageInfos = 256;

// Each message is logged with a request to report it.
void LogReportRequest(const char* what) {
  DebugPrint("%s\n", what);
  DebugPrint("  Please report this message together with how the volume was made.\n");
}

// The entry count must be within kHpfsMaxHotFixes and equal exactly what the volume's size calls
// for. After the map is claimed and read, map entries from entries up to 2 * entries - 1 are the
// replacement sectors, each claimed alone. Example: with 100 entries, indices 100 to 199 are
// claimed.
[[nodiscard]] int CheckHotFixes(HpfsCheckRun& run, HpfsSpareBlock spare) {
  const uint32_t entries = spare.HotFixEntries();
  if (entries > kHpfsMaxHotFixes) {
    LogReportRequest("  Too many Hot-Fix Sectors");
    return kHpfsTooManyHotFixes;
  }
  if (entries != HpfsHotFixEntriesFor(run.Volume.SectsOnVol())) {
    LogReportRequest("  Wrong number of Hot-Fix Sectors");
    return kHpfsHotFixCount;
  }
  if (int rc = run.ClaimSystem(spare.HotFixMap(), kHpfsHotFixMapSects, kHpfsSystemNotUsed)) return rc;
  uint8_t map[kHpfsHotFixMapSects * kSectorBytes];
  if (HpfsReadMetadata(run.Handle, spare.HotFixMap(), kHpfsHotFixMapSects, map) != kOk) return kHpfsSystemReadError;
  for (uint32_t i = entries; i < 2 * entries; ++i) {
    if (int rc = run.ClaimSystem(GetLe32(map, 4 * i), 1, kHpfsHotFixNotUsed)) return rc;
  }
  return kOk;
}

[[nodiscard]] int CheckSpareDirblks(HpfsCheckRun& run, HpfsSpareBlock spare) {
  const uint32_t count = spare.SpareDirblks();
  // The bound on count keeps the writes into run.SpareDirblks inside that array.
  if (count > kHpfsMaxSpareDirblks || spare.SpareDirblksFree() > count) return kHpfsSpareInvalid;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t lsn = spare.SpareDirblk(i);
    if (int rc = run.ClaimSystem(lsn, 4, kHpfsSpareDirblkNotUsed)) return rc;
    // Each spare dirblk's sector is recorded so the walk can recognise spare dirblks in the tree.
    run.SpareDirblks[i] = lsn;
  }
  run.SpareDirblkCount = count;
  if (spare.SpareDirblksInUse()) {
    DebugPrint("  %lu of %lu spare dirblks are in use\n", static_cast<unsigned long>(count - spare.SpareDirblksFree()),
               static_cast<unsigned long>(count));
  }
  return kOk;
}

// Checksum mismatches are only logged; they never fail the check.
void CompareChecksums(HpfsVolumeState& v) {
  HpfsSpareBlock spare = v.SpareBlock();
  const HpfsChecksums should = ComputeHpfsChecksums(v.Super, v.Spare);
  if (spare.SuperChecksum() != should.Super) {
    DebugPrint("Checksum for Superblk is incorrect (%08lx, should be %08lx)\n",
               static_cast<unsigned long>(spare.SuperChecksum()), static_cast<unsigned long>(should.Super));
  }
  if (spare.SpareChecksum() != should.Spare) {
    DebugPrint("Checksum for Spareblk is incorrect (%08lx, should be %08lx)\n",
               static_cast<unsigned long>(spare.SpareChecksum()), static_cast<unsigned long>(should.Spare));
  }
}

}  // namespace

// The chain of information sectors is followed until a Next of 0. Each information sector and each
// distinct data sector is read and claimed once, and the code pages counted must equal the spare
// block's count.
int CheckCodePages(HpfsCheckRun& run) {
  HpfsSpareBlock spare = run.Volume.SpareBlock();
  HpfsVolumeSource volume(run.Handle, run.Volume.SectsOnVol(), kHpfsSystemReadError);
  uint32_t seen[kMaxCodePageData];
  uint32_t seenCount = 0;
  uint64_t pages = 0;
  SectorBytes info;
  SectorBytes data;
  uint32_t lsn = spare.CodePageInfo();
  for (uint32_t infos = 0; lsn != 0; ++infos) {
    // A 257th information sector is treated as a loop in the chain.
    if (infos == kMaxCodePageInfos) return kHpfsCodePageWrong;
    if (int rc = ReadHpfsCodePageInfo(volume, lsn, info.data())) return rc;
    HpfsCodePageInfo page(info.data());
    // The sector is claimed only after its read succeeds.
    if (int rc = run.ClaimSystem(lsn, 1, kHpfsCodePageWrong)) return rc;
    for (uint32_t i = 0; i < page.Count(); ++i) {
      const uint32_t at = page.DataSector(i);
      bool known = false;
      // One data sector may hold tables for several code pages, so a sector already seen is
      // skipped. This is a linear search over at most 255 entries.
      for (uint32_t k = 0; k < seenCount && !known; ++k) known = seen[k] == at;
      if (known) continue;
      // A 256th distinct data sector does not fit in seen, and the volume counts as damaged.
      if (seenCount == kMaxCodePageData) return kHpfsCodePageWrong;
      seen[seenCount++] = at;
      if (int rc = ReadHpfsCodePageData(volume, at, data.data())) return rc;
      if (int rc = run.ClaimSystem(at, 1, kHpfsCodePageWrong)) return rc;
    }
    pages += page.Count();
    lsn = page.Next();
  }
  return pages == spare.CodePages() ? kOk : kHpfsCodePageWrong;
}

int CheckSpareBlock(HpfsCheckRun& run) {
  HpfsSpareBlock spare = run.Volume.SpareBlock();
  if (!spare.SignaturesValid()) return kHpfsSpareInvalid;
  const uint8_t flags = spare.Flags();
  // A dirty volume only gets a warning; the check goes on.
  if ((flags & kSpareDirty) != 0) {
    DebugPrint("\n  This volume has unwritten data which may make the partition appear to have\n");
    DebugPrint("  errors when it is checked.  Please remember to shut down OS/2 before\n");
    DebugPrint("  running this program again -- it will continue to check the disk now...\n");
  }
  // Hot fixes in use, by the flag or by the counter: the data of a replaced sector lies elsewhere than
  // the structures say.
  if ((flags & kSpareHotFixesActive) != 0 || spare.HotFixesUsed() != 0) return kHpfsHotFixesActive;
  if ((flags & kSpareCorrupt) != 0) return kHpfsMarkedCorrupt;
  // Extra flags are only logged.
  if ((flags & kSpareExtraFlags) != 0) LogReportRequest("  Partition has EXTRA_FLAGS");
  // The hot-fix map, then the spare dirblks, then the code pages are checked; the checksums are
  // only compared once all of them pass.
  if (int rc = CheckHotFixes(run, spare)) return rc;
  if (int rc = CheckSpareDirblks(run, spare)) return rc;
  if (int rc = CheckCodePages(run)) return rc;
  CompareChecksums(run.Volume);
  return kOk;
}
