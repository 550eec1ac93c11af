// Damaged volumes: each single defect of a sound volume gives its own code, the partition is marked
// check-failed, and the image is not written.
#include <gtest/gtest.h>

#include "engine/table/allowed_ops.h"

#include <functional>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/fat/fat_check.h"
#include "engine/fat/fat_params.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"
#include "tests/support/scripted_ui.h"

namespace {

// The base of every damage: the small volume with its attribute file, which fsck.fat finds sound.
BuiltVolume SoundEaVolume(const std::string& image) {
  BuiltVolume v = BuildEaVolume(image);
  const FsckReport fsck = FsckOfDisk(v.disk, image + ".volume");
  // Each damage must be the only defect, so the base volume has to be sound before any damage is
  // applied.
  EXPECT_TRUE(fsck.clean) << fsck.output;
  return v;
}
using DamagedVolume = SharedVolumeTest<SoundEaVolume>;

struct Damage {
  const char* what;
  // apply changes the raw image directly. code is the one result that the check is expected to
  // give for that damage.
  std::function<void(const FatDisk&, const RawFatLayout&)> apply;
  int code;
};

// name11 is the 11-byte padded directory name, as in "README  TXT".
uint64_t Entry(const FatDisk& d, const RawFatLayout& l, const char* name11) { return FindRawEntry(d, l, name11); }
uint32_t FirstCluster(const FatDisk& d, const RawFatLayout& l, const char* name11) {
  return Raw16(d.image, Entry(d, l, name11) + 26);
}
uint32_t SecondCluster(const FatDisk& d, const RawFatLayout& l, const char* name11) {
  // The FAT entry of the first cluster is the second cluster of the file's chain.
  return GetRawFat(d, l, FirstCluster(d, l, name11));
}

TEST_F(DamagedVolume, EachDefectAnswersItsCodeWithoutWriting) {
  const uint32_t bpc = volume_->bytesPerCluster;
  const std::vector<Damage> table = {
      {"FAT copies differ",
       [](const FatDisk& d, const RawFatLayout& l) { SetRawFat(d, l, FirstCluster(d, l, "README  TXT"), 0xFFF8, 1); },
       kFatCopiesDiffer},
      {"FAT entry of 1",
       [](const FatDisk& d, const RawFatLayout& l) { SetRawFat(d, l, FirstCluster(d, l, "BIG     BIN"), 1); },
       kFatInvalidEntries},
      {"FAT entry past the highest cluster",
       [](const FatDisk& d, const RawFatLayout& l) {
         // Clusters run from 2 to l.clusters + 1, so l.clusters + 2 is the first number past the
         // highest.
         SetRawFat(d, l, FirstCluster(d, l, "BIG     BIN"), l.clusters + 2);
       },
       kFatInvalidEntries},
      {"size larger than its chain",
       [bpc](const FatDisk& d, const RawFatLayout& l) {
         const uint64_t e = Entry(d, l, "README  TXT");
         // Offset 28 is the file size. Adding one cluster's worth needs one more cluster than the
         // chain holds.
         PutRaw32(d.image, e + 28, Raw32(d.image, e + 28) + bpc);
       },
       kFatSizeMismatch},
      {"start cluster of 1", [](const FatDisk& d, const RawFatLayout& l) { PutRaw16(d.image, Entry(d, l, "README  TXT") + 26, 1); },
       kFatInvalidDirCluster},
      {"start cluster past the highest",
       [](const FatDisk& d, const RawFatLayout& l) {
         PutRaw16(d.image, Entry(d, l, "README  TXT") + 26, static_cast<uint16_t>(l.clusters + 2));
       },
       kFatInvalidDirCluster},
      {"free cluster inside a chain",
       [](const FatDisk& d, const RawFatLayout& l) { SetRawFat(d, l, SecondCluster(d, l, "BIG     BIN"), 0); },
       kFatInvalidDirCluster},
      {"orphan chain",
       [](const FatDisk& d, const RawFatLayout& l) {
         // The last two clusters are chained and ended with 0xFFFF, but no entry points to them.
         SetRawFat(d, l, l.clusters, l.clusters + 1);
         SetRawFat(d, l, l.clusters + 1, 0xFFFF);
       },
       kFatLostClusters},
      {"shared start cluster",
       [](const FatDisk& d, const RawFatLayout& l) {
         const uint64_t notes = Entry(d, l, "NOTES   TXT");
         const uint64_t other = Entry(d, l, "OTHER   TXT");
         PutRaw16(d.image, other + 26, Raw16(d.image, notes + 26));
         // The size is copied as well as the start cluster, so the two entries match the shared
         // chain and no size mismatch is raised before the cross-link.
         PutRaw32(d.image, other + 28, Raw32(d.image, notes + 28));
       },
       kCrossLinked},
      {"chain running into a bad cluster",
       [](const FatDisk& d, const RawFatLayout& l) { SetRawFat(d, l, SecondCluster(d, l, "BIG     BIN"), 0xFFF7); },
       kCrossLinked},
      {"directory chain looping",
       [](const FatDisk& d, const RawFatLayout& l) {
         const uint32_t docs = FirstCluster(d, l, "DOCS       ");
         SetRawFat(d, l, docs, docs);
       },
       kCrossLinked},
      {"wrong ..",
       [](const FatDisk& d, const RawFatLayout& l) {
         const uint64_t sub = l.ClusterOffset(FirstCluster(d, l, "SUB        "));
         // The second entry of SUB's first cluster is "..". Pointing it at TOOLS names the wrong
         // parent.
         PutRaw16(d.image, sub + 32 + 26, static_cast<uint16_t>(FirstCluster(d, l, "TOOLS      ")));
       },
       kSubdirCorrupt},
      {"wrong .",
       [](const FatDisk& d, const RawFatLayout& l) {
         // The first entry of TOOLS's cluster is ".". A start cluster of 0 no longer names TOOLS
         // itself.
         PutRaw16(d.image, l.ClusterOffset(FirstCluster(d, l, "TOOLS      ")) + 26, 0);
       },
       kSubdirCorrupt},
      {"volume label and directory bits",
       [](const FatDisk& d, const RawFatLayout& l) { PutRaw8(d.image, Entry(d, l, "README  TXT") + 11, 0x18); },
       kFatVolAndDir},
      {"handle not in the attribute file",
       [](const FatDisk& d, const RawFatLayout& l) { PutRaw16(d.image, Entry(d, l, "README  TXT") + 20, 77); },
       kEaInvalid},
      {"handle past every handle",
       [](const FatDisk& d, const RawFatLayout& l) { PutRaw16(d.image, Entry(d, l, "README  TXT") + 20, 40000); },
       kEaInvalid},
      {"handle claimed twice",
       [](const FatDisk& d, const RawFatLayout& l) { PutRaw16(d.image, Entry(d, l, "OTHER   TXT") + 20, 3); },
       kEaInvalid},
      {"attribute set nobody claims",
       [](const FatDisk& d, const RawFatLayout& l) { PutRaw16(d.image, Entry(d, l, "README  TXT") + 20, 0); },
       kEaOrphaned},
      {"attribute file without its signature",
       [](const FatDisk& d, const RawFatLayout& l) {
         PutRaw8(d.image, l.ClusterOffset(FirstCluster(d, l, "EA DATA  SF")), 'X');
       },
       kEaFileInvalid},
      {"attribute file without an index",
       [](const FatDisk& d, const RawFatLayout& l) {
         // This clears the 16-bit word at offset 32 of the attribute file's first cluster.
         PutRaw16(d.image, l.ClusterOffset(FirstCluster(d, l, "EA DATA  SF")) + 32, 0);
       },
       kEaFileInvalid},
  };
  for (const Damage& damage : table) {
    SCOPED_TRACE(damage.what);
    TempDir dir;
    std::string before;
    // DamagedCopy returns the digest of the damaged image in before, taken before the engine opens
    // it.
    const FatDisk d = DamagedCopy(volume_->disk, dir, damage.apply, &before);
    ResetUi();
    {
      EngineSession engine({d.image});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = FatPartition();
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(enCheck(p), damage.code);
      EXPECT_FALSE(TheUi().sawFatCheck);
      EXPECT_NE(p->Flags & kPiCheckFailed, 0);
      // The check the command runs lists the one error.
      FatParms parms{};
      FatCheckStats stats{};
      // The command's own check gives the same code and lists exactly one error, the one the
      // damage introduced.
      EXPECT_EQ(CheckDisk(p, &parms, &stats, kCheckCommandFlags), damage.code);
      EXPECT_EQ(stats.Errors.Count, 1u);
      EXPECT_EQ(stats.Errors.Codes[0], damage.code);
    }
    EXPECT_EQ(FileDigest(d.image), before);
  }
}

TEST_F(DamagedVolume, ASoundCheckAfterAFailedOneGivesTheCommandsBack) {
  TempDir dir;
  FatDisk d = Copy(dir);
  const RawFatLayout l = ReadRawLayout(d);
  const uint32_t cluster = Raw16(d.image, FindRawEntry(d, l, "README  TXT") + 26);
  // The copy-1 value is kept so the defect can be mended later.
  const uint32_t value = GetRawFat(d, l, cluster, 1);
  SetRawFat(d, l, cluster, 0xFFF8, 1);
  ResetUi();
  EngineSession engine({d.image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = FatPartition();
  const uint8_t all = kFormattedFatOps;
  // Before any check, the partition allows every command, because the scan reads only the first
  // FAT copy.
  EXPECT_EQ(p->OpsAllowed, all) << "the scan reads only the first FAT copy";
  EXPECT_EQ(enCheck(p), kFatCopiesDiffer);
  EXPECT_NE(p->Flags & kPiCheckFailed, 0);
  // Mended behind the engine's back: the next check passes, clears the mark and allows every command.
  SetRawFat(d, l, cluster, value, 1);
  EXPECT_EQ(enCheck(p), kOk);
  EXPECT_EQ(p->Flags & kPiCheckFailed, 0);
  // A passing check clears kPiCheckFailed, and the partition again allows every formatted-FAT
  // command.
  EXPECT_EQ(p->OpsAllowed, all);
  EXPECT_TRUE(TheUi().sawFatCheck);
}

TEST_F(DamagedVolume, ThirtiethErrorEndsTheCheck) {
  TempDir dir;
  FatDisk d = Copy(dir);
  const RawFatLayout l = ReadRawLayout(d);
  // The loop writes 1 into the last 41 FAT entries, more than the 30 errors at which the check
  // stops.
  for (uint32_t c = l.clusters + 1 - 40; c <= l.clusters + 1; ++c) SetRawFat(d, l, c, 1);
  EngineSession engine({d.image});
  ASSERT_EQ(engine.openCode(), kOk);
  DiagnosticCapture log;
  FatParms parms{};
  FatCheckStats stats{};
  // Flags 0 do not stop at the first error, yet the thirtieth error still ends the check before
  // the directory walk.
  EXPECT_EQ(CheckDisk(FatPartition(), &parms, &stats, 0), kFatInvalidEntries);
  EXPECT_EQ(stats.Errors.Count, 30u);
  EXPECT_NE(log.text().find("Too many errors -- cannot continue"), std::string::npos);
  EXPECT_EQ(stats.Dirs, 0u) << "the walk never started";
  FreeFatParms(&parms);
}

TEST_F(DamagedVolume, WithoutStopAtFirstEveryErrorIsListedAndTheWalkGoesOn) {
  TempDir dir;
  FatDisk d = Copy(dir);
  const RawFatLayout l = ReadRawLayout(d);
  // Two sizes near 4 GiB: the byte sums must pass 2^32 without wrapping.
  const uint64_t big = Entry(d, l, "BIG     BIN");
  const uint64_t tool = Entry(d, l, "TOOL    EXE");
  const uint32_t bigSize = Raw32(d.image, big + 28);
  const uint32_t toolSize = Raw32(d.image, tool + 28);
  // 0xFFFFFF00 + 0xFFFFF000 is 0x1FFFFEF00, past 2^32, so a 32-bit byte sum would wrap.
  PutRaw32(d.image, big + 28, 0xFFFFFF00u);
  PutRaw32(d.image, tool + 28, 0xFFFFF000u);
  EngineSession engine({d.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatParms parms{};
  FatCheckStats stats{};
  EXPECT_EQ(CheckDisk(FatPartition(), &parms, &stats, 0), kFatSizeMismatch);
  EXPECT_EQ(stats.Errors.Count, 2u);
  uint64_t expected = 0xFFFFFF00ull + 0xFFFFF000ull;
  for (const PlacedFile& f : volume_->files) expected += f.size;
  // The expected total is the manifest sizes with the two original sizes swapped for the new ones.
  expected -= bigSize + toolSize;
  EXPECT_EQ(stats.FileBytes - stats.EaFileBytes, expected);
  EXPECT_GT(stats.FileSectors, 0x7FFFFFull * 2);
  // Both size errors are listed, and the walk still reaches all three directories.
  EXPECT_EQ(stats.Dirs, 3u);
  EXPECT_NE(FatPartition()->Flags & kPiCheckFailed, 0);
  FreeFatParms(&parms);
}

}  // namespace
