// The walk in relocate mode: every fnode, dirblk, allocation sector, data run and attribute run that lies in
// a forbidden range moves out of it, whether runs can move whole or must be split (with the allocation
// trees growing: a free fnode leaf, a full fnode leaf, a full allocation-sector leaf, an attribute run put
// under a new allocation sector). The volume then passes the check with the same files, and the old places
// keep no signature.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/hpfs/relocation_design.h"
#include "tests/hpfs/volume_editor.h"

namespace {

using namespace sorvane::hpfs_builder;

bool InRanges(const std::vector<SectorRange>& ranges, uint32_t lsn) {
  for (const SectorRange& r : ranges) {
    if (lsn >= r.first && lsn - r.first < r.count) return true;
  }
  return false;
}

// Nothing but system structures is left in the ranges, and the old copies of the structures that lay there
// no longer carry their signatures.
void ExpectMovedOut(const HpfsDisk& disk, const std::vector<SectorRange>& ranges) {
  VolumeEditor now(disk);
  std::vector<bool> system = SystemSectors(disk);
  // A bitmap block may have made way for the record of a window (at the partition's last sector).
  for (uint32_t k = 0; k < disk.built.layout.bandBitmaps.size(); ++k) {
    for (uint32_t i = 0; i < 4; ++i) system.at(now.BandBitmap(k) + i) = true;
  }
  uint32_t left = 0;
  for (const SectorRange& r : ranges) {
    for (uint32_t s = r.first; s < r.first + r.count; ++s) {
      if (!system[s] && !now.IsFree(s)) ++left;
    }
  }
  EXPECT_EQ(left, 0u) << "sectors in a forbidden range still used by the directory tree";
  const uint32_t fnodeSig = 0xF7E40AAE, dirblkSig = 0x77E40AAE, allocSig = 0x37E40AAE;
  for (const auto& [path, node] : disk.built.layout.nodes) {
    if (InRanges(ranges, node.fnode)) {
      EXPECT_NE(now.Get32(node.fnode, 0), fnodeSig) << path << ": fnode left behind";
    }
    for (uint32_t a : node.anodes) {
      if (InRanges(ranges, a)) {
        EXPECT_NE(now.Get32(a, 0), allocSig) << path << ": allocation sector left behind";
      }
    }
    for (uint32_t a : node.eaAnodes) {
      if (InRanges(ranges, a)) {
        EXPECT_NE(now.Get32(a, 0), allocSig) << path << ": attribute allocation sector left behind";
      }
    }
    for (uint32_t d : node.dirblks) {
      if (InRanges(ranges, d)) {
        EXPECT_NE(now.Get32(d, 0), dirblkSig) << path << ": dirblk left behind";
      }
    }
  }
}

class Relocation : public testing::TestWithParam<bool> {};

TEST_P(Relocation, MovesTheTreeOutOfTheForbiddenRanges) {
  const bool fragmented = GetParam();
  TempDir dir;
  const HpfsDisk built = BuildHpfsDisk(dir, "relocated", RelocationDesign());
  const std::vector<SectorRange> ranges = RelocationRanges(built);
  ASSERT_EQ(RelocateOutOf(built, ranges, fragmented), kOk);

  HpfsSession session(built);
  HpfsCheckStats stats{};
  DiagnosticCapture log;
  ASSERT_EQ(CheckHpfs(session.partition(), &stats), kOk) << log.text();
  const Counts& c = built.built.counts;
  EXPECT_EQ(stats.Dirs, c.dirs);
  EXPECT_EQ(stats.Files, c.files);
  EXPECT_EQ(stats.FileBytes, c.fileBytes);
  EXPECT_EQ(stats.FileSects, c.fileSects);
  EXPECT_EQ(stats.EaSects, c.eaSects);
  EXPECT_EQ(stats.DirblkSects, c.dirblkSects);
  if (fragmented) {
    EXPECT_GT(stats.AllocSects, c.allocSects) << "split runs grew allocation trees";
    EXPECT_GT(stats.EaAllocSects, c.eaAllocSects) << "attribute runs went under allocation sectors";
  }
  ExpectMovedOut(built, ranges);
}

INSTANTIATE_TEST_SUITE_P(FreeSpace, Relocation, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Fragmented" : "Whole"; });

}  // namespace
