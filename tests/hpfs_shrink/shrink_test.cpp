// The HPFS shrink on builder volumes: everything past the new end moves below it, the new size is
// committed, and the engine's check finds the volume whole with every file and directory it had.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_check.h"
#include "tests/hpfs/volume_editor.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/hpfs_grow/resize_crash_judge.h"

namespace {

using namespace sorvane;

std::string ImageHash(const std::string& image) { return FileDigest(image); }

uint32_t BadBelow(const hpfs_builder::VolumeDesign& d, uint32_t newSize) {
  uint32_t n = 0;
  for (uint32_t s : d.badSectors) n += s < newSize ? 1 : 0;
  return n;
}

// The shrunk volume: the partition and the volume have the new size, and the check finds every file and
// directory with their bytes, the bad sectors below the new end and nothing else wrong.
void ExpectShrunk(const HpfsDisk& disk, const ShrinkCase& c) {
  HpfsSession session(disk);
  ASSERT_NE(session.partition(), nullptr);
  EXPECT_EQ(session.partition()->NumSects, c.newSize);
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckHpfs(session.partition(), &stats), kOk);
  const hpfs_builder::Counts& built = disk.built.counts;
  EXPECT_EQ(stats.TotalSects, c.newSize & ~3u);
  EXPECT_EQ(stats.Files, built.files);
  EXPECT_EQ(stats.Dirs, built.dirs);
  EXPECT_EQ(stats.FileBytes, built.fileBytes);
  EXPECT_EQ(stats.FileSects, built.fileSects);
  EXPECT_EQ(stats.BadSects, BadBelow(c.design, c.newSize));
  EXPECT_EQ(VolumeEditor(disk).Get8(17, 8) & 0x01, 0) << "still marked dirty";

  // Nothing is handed out past the new end: the last band's sectors beyond it are marked used, and the
  // bitmap list names no band past the last.
  const uint32_t newSize = c.newSize & ~3u;
  auto le32 = [](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  };
  const std::vector<uint8_t> super = ReadBytes(disk.image, (uint64_t{disk.start} + 16) * 512, 512);
  const uint32_t bands = (newSize + 16383) / 16384;
  const std::vector<uint8_t> list = ReadBytes(disk.image, (uint64_t{disk.start} + le32(super, 0x18)) * 512, 2048);
  for (uint32_t k = 0; k < 512; ++k) EXPECT_EQ(le32(list, 4 * k) == 0, k >= bands) << "bitmap list entry " << k;
  const std::vector<uint8_t> last =
      ReadBytes(disk.image, (uint64_t{disk.start} + le32(list, 4 * (bands - 1))) * 512, 2048);
  for (uint32_t s = newSize; s < bands * 16384; ++s) {
    const uint32_t bit = s - (bands - 1) * 16384;
    if ((last[bit / 8] >> (bit % 8)) & 1) {
      ADD_FAILURE() << "sector " << s << " past the new end is marked free";
      break;
    }
  }
}

class ShrinkTable : public testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkTable, EverythingPastTheNewEndMovesBelowIt) {
  const ShrinkCase& c = GetParam();
  TempDir dir;
  HpfsDisk disk = BuildHpfsDisk(dir, c.name, c.design);
  ASSERT_EQ(ShrinkDisk(disk, c.newSize), kOk);
  ExpectShrunk(disk, c);
}

std::string CaseName(const testing::TestParamInfo<ShrinkCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Volumes, ShrinkTable, testing::ValuesIn(ShrinkCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(OneStructurePastTheEnd, ShrinkTable, testing::ValuesIn(StructureCases()), CaseName);

TEST(HpfsShrinkRefusals, NothingIsWritten) {
  TempDir dir;
  const ShrinkCase c = StructureCases().front();
  struct Refusal {
    const char* name;
    void (*damage)(const HpfsDisk&);
    uint32_t newSize;
    int code;
  };
  const Refusal refusals[] = {
      {"below used sectors", [](const HpfsDisk&) {}, 1000, kBelowUsedSects},
      {"hot fixes in use",
       [](const HpfsDisk& d) {
         VolumeEditor(d).Put32(17, 0x10, 1);
         hpfs_builder::RefreshChecksums(d.image, d.start);
       },
       24000, kHpfsHotFixesActive},
      {"spare dirblks in use",
       [](const HpfsDisk& d) {
         VolumeEditor(d).Put32(17, 0x18, 3);
         hpfs_builder::RefreshChecksums(d.image, d.start);
       },
       24000, kHpfsHotFixesActive},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    HpfsDisk disk = BuildHpfsDisk(dir, "refused", c.design);
    r.damage(disk);
    const std::string before = ImageHash(disk.image);
    EXPECT_EQ(ShrinkDisk(disk, r.newSize), r.code);
    EXPECT_EQ(ImageHash(disk.image), before);
  }
}

// The shrink leaves the spare block's dirty flag as it found it: a volume that was not shut down cleanly
// before stays marked for its disk checker.
TEST(HpfsShrinkDirtyMark, AVolumeDirtyBeforeStaysDirty) {
  TempDir dir;
  const ShrinkCase c = StructureCases().front();
  HpfsDisk disk = BuildHpfsDisk(dir, "dirty", c.design);
  VolumeEditor(disk).Put8(17, 8, static_cast<uint8_t>(VolumeEditor(disk).Get8(17, 8) | 0x01));
  hpfs_builder::RefreshChecksums(disk.image, disk.start);
  ASSERT_EQ(ShrinkDisk(disk, c.newSize), kOk);
  EXPECT_EQ(VolumeEditor(disk).Get8(17, 8) & 0x01, 1);
  HpfsSession session(disk);
  HpfsCheckStats stats{};
  EXPECT_EQ(CheckHpfs(session.partition(), &stats), kOk);
  EXPECT_EQ(stats.Files, disk.built.counts.files);
}

TEST(HpfsShrinkRefusals, SameSizeAfterRoundingIsNothing) {
  TempDir dir;
  const ShrinkCase c = StructureCases().front();
  HpfsDisk disk = BuildHpfsDisk(dir, "same", c.design);
  const std::string before = ImageHash(disk.image);
  EXPECT_EQ(ShrinkDisk(disk, c.design.sectors + 3), kOk);
  EXPECT_EQ(ImageHash(disk.image), before);
}

// Free space below the new end only in single sectors between the runs of a file: the directory band that
// crosses the new end has nowhere to go, and the volume is left exactly as it was.
TEST(HpfsShrinkRefusals, NoRoomForTheDirectoryBandIsRefusedUntouched) {
  TempDir dir;
  hpfs_builder::VolumeDesign d;
  d.sectors = 40000;
  hpfs_builder::Node frag = hpfs_builder::File("frag.bin", 5200ull * 3 * 512, 21, 5200);
  d.root = hpfs_builder::Dir("", {frag});
  d.dirBandStart = 19900;
  HpfsDisk disk = BuildHpfsDisk(dir, "full", d);
  const std::string before = ImageHash(disk.image);
  EXPECT_EQ(ShrinkDisk(disk, 20000), kHpfsCannotShrink);
  EXPECT_EQ(ImageHash(disk.image), before);
}

// Every marked window's record goes to the partition's last sector: where a file's data lies there, the
// shrink refuses before it writes anything.
TEST(HpfsShrinkRefusals, ALastSectorInUseIsRefusedUntouched) {
  TempDir dir;
  ShrinkCase c = StructureCases().front();
  hpfs_builder::Node last = hpfs_builder::File("last.bin", 2000, 31);
  last.placeAt = c.design.sectors - 4;
  c.design.root.children.push_back(last);
  HpfsDisk disk = BuildHpfsDisk(dir, "last", c.design);
  const std::string before = ImageHash(disk.image);
  EXPECT_EQ(ShrinkDisk(disk, c.newSize), kHpfsCannotShrink);
  EXPECT_EQ(ImageHash(disk.image), before);
}

// Every prefix of the shrink's writes, each cut in two as well, judged strictly (resize_crash_judge.h):
// before the commit the old volume, clean, with some structures moved, or a window of moves marked, whose
// finish undoes the shrink to a clean old volume; then the commit's window, whose finish gives exactly the
// volume the uninterrupted shrink made; then the new volume. No prefix shows a sector used that nothing
// owns, disagreeing pointers, a half-committed volume or an entry that disagrees with its volume.
class HpfsShrinkCrash : public testing::TestWithParam<ShrinkCase> {};

TEST_P(HpfsShrinkCrash, EveryPrefixIsAVolume) {
  const ShrinkCase& c = GetParam();
  TempDir dir;
  HpfsDisk disk = BuildHpfsDisk(dir, c.name, c.design);
  const ResizeCrashTally t = ReplayResize(dir, disk, c.newSize, {disk.built.counts.files, disk.built.counts.fileBytes},
                                          [&] { return ShrinkDisk(disk, c.newSize); });
  std::printf("[ replay   ] %s: %s\n", c.name.c_str(), t.Describe().c_str());
  EXPECT_EQ(t.failures, 0u);
  EXPECT_GT(t.Of(CrashEnd::OldClean), 0u);
  EXPECT_GE(t.Of(CrashEnd::MarkedToNew), 3u) << "the commit's crash points";
  EXPECT_GT(t.Of(CrashEnd::NewClean), 0u);
}

std::vector<ShrinkCase> AllCases() {
  std::vector<ShrinkCase> cases = ShrinkCases();
  for (const ShrinkCase& c : StructureCases()) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Volumes, HpfsShrinkCrash, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
