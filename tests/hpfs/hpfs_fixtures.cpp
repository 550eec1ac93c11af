/*
 * Builds or adopts HPFS volumes inside disk images that carry a partition table, opens them
 * through the engine, and runs the check and the relocate walk on them. BuildHpfsDisk and
 * AdoptHpfsImage produce an HpfsDisk. HpfsSession opens that disk and picks the HPFS partition
 * starting at the disk's start sector; CheckHpfs and RelocateOutOf then work on that partition.
 * StatsDifferences turns disagreements between the check's statistics and the builder's counts
 * into readable lines. SystemSectors marks, by volume sector number, what the builder's layout
 * reserves.
 */
#include "tests/hpfs/hpfs_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_space.h"
#include "tests/hpfs_builder/disk.h"

using namespace sorvane::hpfs_builder;

HpfsDisk BuildHpfsDisk(const TempDir& dir, const std::string& name, const VolumeDesign& design, uint32_t start) {
  HpfsDisk disk;
  disk.image = dir.File(name + ".img");
  // A start below 63 leaves no room for the table in front, so it is raised to 63: a requested
  // start of 0 places the volume at sector 63.
  disk.start = start < 63 ? 63 : start;
  disk.sectors = design.sectors;
  disk.built = BuildDisk(design, disk.image, disk.start, true);
  disk.badSectors = design.badSectors;
  return disk;
}

HpfsDisk BuildHpfsShape(const TempDir& dir, const std::string& shapeName) {
  const Shape& s = StandardShape(shapeName);
  return BuildHpfsDisk(dir, shapeName, s.design, s.start);
}

HpfsDisk AdoptHpfsImage(const std::string& image, uint32_t start, uint32_t sectors) {
  HpfsDisk disk;
  disk.image = image;
  disk.start = start;
  disk.sectors = sectors;
  if (start < 63) {
    // No room for a table in front: the volume moves to sector 63 of a new image.
    disk.image = image + ".disk";
    disk.start = 63;
    // The new image holds the 63 sectors in front, the whole volume, and 64 more sectors behind
    // it.
    MakeImage(disk.image, uint64_t{disk.start} + sectors + 64);
    // Copies the volume's sectors from its old place into sector 63 onward; notrunc keeps the new
    // image's size, and sparse leaves zero blocks unwritten.
    RunShell("dd if=" + Quote(image) + " of=" + Quote(disk.image) + " bs=512 skip=" + std::to_string(start) +
             " seek=63 count=" + std::to_string(sectors) + " conv=notrunc,sparse status=none");
  }
  // The table is written in both cases, pointing at wherever the volume now starts.
  WriteMbr(disk.image, disk.start, sectors);
  return disk;
}

// The builder's tables are not cylinder-aligned; the engine is told to take them as they are.
HpfsSession::HpfsSession(const HpfsDisk& disk) : engine_({disk.image, "/IPE"}) {
  // If the engine failed to open, partition_ stays null; callers look at openCode first.
  if (engine_.openCode() != 0) return;
  for (pi* p : engine_.all(0)) {
    // Only an HPFS partition starting exactly where the volume was placed is taken; if several
    // match, the last one wins.
    if (p->StartSect == disk.start && p->FsKind == kKindHpfs) partition_ = p;
  }
}

int CheckHpfs(pi* p, HpfsCheckStats* stats) {
  HpfsVolumeState volume;
  return CheckHpfsVolume(p, &volume, stats);
}

std::string StatsDifferences(const HpfsCheckStats& s, const Counts& c) {
  std::ostringstream out;
  auto compare = [&out](const char* what, uint64_t ours, uint64_t builders) {
    if (ours != builders) out << what << ": check " << ours << ", builder " << builders << "\n";
  };
  compare("total sectors", s.TotalSects, c.totalSects);
  compare("system sectors", s.SystemSects, c.systemSects);
  compare("used band sectors", s.UsedBandSects, c.usedBandSects);
  compare("dirblk sectors", s.DirblkSects, c.dirblkSects);
  compare("directories", s.Dirs, c.dirs);
  compare("files", s.Files, c.files);
  compare("file bytes", s.FileBytes, c.fileBytes);
  compare("file sectors", s.FileSects, c.fileSects);
  compare("allocation sectors", s.AllocSects, c.allocSects);
  compare("attribute sectors", s.EaSects, c.eaSects);
  compare("attribute allocation sectors", s.EaAllocSects, c.eaAllocSects);
  compare("bad sectors", s.BadSects, c.badSects);
  // The check splits free space into free and reserved sectors, while the builder counts a single
  // figure, so the two are summed.
  compare("free sectors", static_cast<uint64_t>(s.FreeSects) + s.ReserveSects, c.freeSects);
  return out.str();
}

int RelocateOutOf(const HpfsDisk& disk, const std::vector<SectorRange>& forbidden, bool fragmented) {
  HpfsSession session(disk);
  pi* p = session.partition();
  // -1 means no HPFS partition was found at disk.start.
  if (p == nullptr) return -1;
  int handle = -1;
  // Nothing is opened yet, so the open's own code is returned without a close.
  if (int rc = kvLogOpen(p, &handle)) return rc;
  HpfsVolumeState volume;
  int rc = LoadHpfsVolume(handle, p->NumSects, &volume);
  HpfsRelocator relocator(handle, volume);
  for (const SectorRange& r : forbidden) {
    // After the first failure, the remaining ranges are not added.
    if (rc == kOk) rc = relocator.AddForbiddenRange(r.first, r.count);
  }
  std::vector<uint32_t> taken;
  if (rc == kOk && fragmented) {
    // Tries blocks of 8 sectors at 24, 40, 56, and so on, leaving a gap of 8 between them. The
    // bound keeps each block inside the volume: with 100 sectors, the last block tried starts at
    // 88.
    for (uint32_t lsn = 24; lsn + 8 <= disk.sectors; lsn += 16) {
      bool free = !relocator.InForbiddenRange(lsn, 8, 0);
      // A block is taken only if all 8 of its sectors are free.
      for (uint32_t i = 0; i < 8 && free; ++i) free = SectorIsFree(volume, lsn + i);
      if (!free) continue;
      EXPECT_EQ(TakeSectors(volume, lsn, 8), kOk);
      taken.push_back(lsn);
    }
  }
  HpfsCheckStats stats{};
  if (rc == kOk) rc = CheckLoadedHpfsVolume(handle, volume, &stats, 1, &relocator);
  // The taken blocks are given back even when the walk failed, so the bitmaps on disk lose none of
  // their free space.
  if (!taken.empty()) {
    for (uint32_t lsn : taken) EXPECT_EQ(FreeSectors(volume, lsn, 8), kOk);
    // A flush error is reported only when nothing failed before it.
    if (int flushed = FlushBitmaps(handle, volume); rc == kOk) rc = flushed;
  }
  const int closed = kvLogClose(handle);
  // The close always runs once the open succeeded; its code is reported only if everything before
  // it was kOk.
  return rc != kOk ? rc : closed;
}

std::vector<bool> SystemSectors(const HpfsDisk& disk) {
  // Indexed by volume-relative sector number.
  std::vector<bool> system(disk.sectors, false);
  auto mark = [&system](uint32_t first, uint32_t count) {
    // Marks are clipped at the volume's end.
    for (uint32_t i = 0; i < count && first + i < system.size(); ++i) system[first + i] = true;
  };
  const VolumeLayout& l = disk.built.layout;
  mark(0, 20);
  mark(l.bitmapList, l.bitmapListSectors);
  for (uint32_t b : l.bandBitmaps) mark(b, 4);
  // The band's first and last sectors are both inclusive, so the count is last - first + 1.
  mark(l.dirBandFirst, l.dirBandLast - l.dirBandFirst + 1);
  mark(l.dirBandBitmap, 4);
  mark(l.uidTable, 8);
  mark(l.hotfixMap, 4);
  for (uint32_t s : l.hotfixSpares) mark(s, 1);
  for (uint32_t s : l.spareDirblks) mark(s, 4);
  for (uint32_t s : l.badBlockList) mark(s, 4);
  // An lsn of 0 means the layout has no code-page information.
  if (l.codePageInfo != 0) mark(l.codePageInfo, 1);
  for (uint32_t s : l.codePageData) mark(s, 1);
  for (uint32_t s : disk.badSectors) mark(s, 1);
  return system;
}
