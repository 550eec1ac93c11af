// The walk of the directory tree: progress reports and cancel, and the entry callback that the operations
// rewriting directory entries drive it with.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/fat/fat_check.h"
#include "engine/fat/fat_params.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/notice_capture.h"
#include "tests/support/raw_fat.h"
#include "tests/support/scripted_ui.h"

namespace {

// Tests that change the volume work on Copy(dir), which leaves volume_->disk as it was built.
BuiltVolume RichFat16(const std::string& image) { return BuildRichVolume(image, {"Fat16", 16, 0x04, 32, 2}, 12); }
using CheckWalk = SharedVolumeTest<RichFat16>;

TEST_F(CheckWalk, ReportsCountsEveryFifthEntryAndEndsWithTheTotals) {
  ResetUi();
  EngineSession engine({volume_->disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  ASSERT_EQ(enCheck(FatPartition()), kOk);
  const ScriptedUi& ui = TheUi();
  const FatCheckResult& r = ui.fatCheck;
  const uint32_t entries = r.Dirs + r.Files + r.HiddenFiles;
  // The zero counts that open the check, one report per five entries, the closing report.
  ASSERT_EQ(ui.counts.size(), 1 + entries / 5 + 1);
  EXPECT_EQ(ui.counts.front(), std::make_pair(0u, 0u));
  EXPECT_EQ(ui.countFlags.front(), 3u);
  for (size_t i = 1; i + 1 < ui.counts.size(); ++i) {
    // Reports carry flags 3 at the opening and on every 90th report, and 1 otherwise. The closing
    // report carries 0. Report i can have counted at most 5 * i entries.
    EXPECT_EQ(ui.countFlags[i], i % 90 == 0 ? 3u : 1u) << "report " << i;
    EXPECT_LE(ui.counts[i].first + ui.counts[i].second, 5 * i);
  }
  EXPECT_EQ(ui.countFlags.back(), 0u) << "the closing report cannot cancel";
  EXPECT_EQ(ui.counts.back(), std::make_pair(r.Dirs, r.Files));
}

TEST_F(CheckWalk, CancelEndsTheCheckWithoutMarkingThePartition) {
  struct Case {
    uint64_t cancelAt;
    size_t reports;  // count reports the user saw
  };
  // Cancel answered to the zero counts that open the check ends it before the walk; answered to the fourth
  // report, the closing report still comes.
  for (const Case& c : {Case{1, 1}, Case{4, 5}}) {
    ResetUi();
    TheUi().cancelAtProgressCall = c.cancelAt;
    EngineSession engine({volume_->disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = FatPartition();
    EXPECT_EQ(enCheck(p), kCancelled) << "cancel at " << c.cancelAt;
    // A cancelled check shows no result and does not set kPiCheckFailed, so a cancel is not taken
    // as damage.
    EXPECT_FALSE(TheUi().sawFatCheck);
    EXPECT_EQ(p->Flags & kPiCheckFailed, 0);
    EXPECT_EQ(TheUi().counts.size(), c.reports) << "cancel at " << c.cancelAt;
  }
}

// "::/DIR/Name" as the walk names it: "\DIR\Name".
std::string WalkPath(const std::string& mtoolsPath) {
  // substr(2) drops the "::" prefix. The name is also upper-cased, so for example "::/Dir/Name"
  // becomes "\DIR\NAME".
  std::string p = mtoolsPath.substr(2);
  std::replace(p.begin(), p.end(), '/', '\\');
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return p;
}

TEST_F(CheckWalk, CallbackSeesEveryEntryUnderItsLongName) {
  std::set<std::string> expected;
  // mdir -/ -a -b gives a bare recursive listing that includes hidden files, one path per line.
  std::istringstream listing(Mtools(volume_->disk, "mdir", "-/ -a -b ::/"));
  std::string line;
  while (std::getline(listing, line)) {
    if (line.empty()) continue;
    // Directories are listed with a trailing slash, which the walk's names do not have.
    if (line.back() == '/') line.pop_back();
    expected.insert(WalkPath(line));
  }
  ResetUi();
  EngineSession engine({volume_->disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  std::set<std::string> seen;
  EXPECT_EQ(WalkWithCallback(kCheckCallback | kCheckQuiet,
                             [&](int, FatParms*, const char* path, DirEntry&, int*) {
                               std::string p(path);
                               // Both sides are upper-cased before comparing, so the check tests
                               // which entries appear, not how their names are cased.
                               std::transform(p.begin(), p.end(), p.begin(),
                                              [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                               EXPECT_TRUE(seen.insert(p).second) << "twice: " << p;
                               return 0;
                             }),
            kOk);
  EXPECT_EQ(seen, expected);
}

TEST_F(CheckWalk, CallbackAnswerEndsTheWalk) {
  EngineSession engine({volume_->disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  int calls = 0;
  // A nonzero answer from the callback stops the walk at that entry, and the walk returns that
  // same value.
  EXPECT_EQ(WalkWithCallback(kCheckCallback | kCheckQuiet,
                             [&](int, FatParms*, const char*, DirEntry&, int*) { return ++calls == 3 ? 12345 : 0; }),
            12345);
  EXPECT_EQ(calls, 3);
}

TEST_F(CheckWalk, ADirectoryChainEndingInABadMarkIsCorruptAndTheWalkGoesOn) {
  TempDir dir;
  FatDisk d = Copy(dir);
  const RawFatLayout l = ReadRawLayout(d);
  // Offset 26 of a directory entry holds its first cluster. Marking it 0xFFF7 breaks MANY's chain
  // at its first cluster.
  const uint32_t many = Raw16(d.image, FindRawEntry(d, l, "MANY       ") + 26);
  SetRawFat(d, l, many, 0xFFF7);
  EngineSession engine({d.image});
  ASSERT_EQ(engine.openCode(), kOk);
  std::set<std::string> seen;
  EXPECT_EQ(WalkWithCallback(kCheckCallback | kCheckQuiet,
                             [&](int, FatParms*, const char* path, DirEntry&, int*) {
                               seen.insert(path);
                               return 0;
                             }),
            kSubdirCorrupt);
  // The walk still reports MANY itself and goes on to FRAG, but reads nothing inside MANY, and the
  // result is kSubdirCorrupt.
  EXPECT_EQ(seen.count("\\MANY"), 1u);
  EXPECT_EQ(seen.count("\\MANY\\F000.TXT"), 0u) << "nothing of MANY is read";
  EXPECT_EQ(seen.count("\\FRAG\\D.BIN"), 1u) << "the walk went on after it";
}

TEST_F(CheckWalk, SummaryGivesTheCountsToTheFrontEnd) {
  EngineSession engine({volume_->disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatParms parms{};
  FatCheckStats stats{};
  ASSERT_EQ(CheckDisk(FatPartition(), &parms, &stats, kCheckCommandFlags), kOk);
  // CheckDisk fills parms, and FreeFatParms releases them once the stats have been taken.
  FreeFatParms(&parms);
  EXPECT_EQ(stats.UsedClusters, stats.DirClusters + stats.FileClusters);
  EXPECT_GT(stats.DirSectors, stats.Dirs);
  NoticeCapture notices;
  ::testing::internal::CaptureStdout();
  // stdout is captured to prove the summary goes only to the CheckSummary notice, not to the
  // console.
  CheckDiskSummary(0, stats, "E:");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the engine prints nothing itself";
  const std::string out = notices.Text(sorvane::Notice::CheckSummary);
  EXPECT_NE(out.find("CheckDisk finished checking drive 'E:'..."), std::string::npos) << out;
  EXPECT_NE(out.find(" bytes in " + std::to_string(stats.Files) + " files (" + std::to_string(stats.HiddenFiles) +
                     " files hidden)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" bytes in " + std::to_string(stats.Dirs) + " directories\n"), std::string::npos) << out;
  EXPECT_NE(out.find("       512 bytes per sector, 2 sectors per cluster\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos);
}

TEST_F(CheckWalk, ChangedEntriesAreWrittenBackAfterTheirDirectory) {
  TempDir dir;
  FatDisk d = Copy(dir);
  {
    EngineSession engine({d.image});
    ASSERT_EQ(engine.openCode(), kOk);
    int files = 0;
    // With kCheckCallbackLoaded, setting *changed to 1 has the entry written back after its
    // directory. fsck.fat and mattrib read the result below.
    EXPECT_EQ(WalkWithCallback(kCheckCallback | kCheckQuiet | kCheckCallbackLoaded,
                               [&](int, FatParms*, const char*, DirEntry& e, int* changed) {
                                 // Only ordinary file entries are changed. Deleted, long-name,
                                 // label and directory entries are left exactly as they were.
                                 if (e.IsDeleted() || e.IsLongName() || e.IsLabel() || e.IsDirectory()) return 0;
                                 e.SetAttributes(static_cast<uint8_t>(e.Attributes() & ~kAttrArchive));
                                 *changed = 1;
                                 ++files;
                                 return 0;
                               }),
              kOk);
    EXPECT_EQ(files, static_cast<int>(volume_->files.size()));
  }
  // mtools sees no archive bit left on any file; fsck.fat finds the volume sound and the files unchanged.
  std::istringstream attributes(Mtools(d, "mattrib", "-/ ::/"));
  std::string line;
  int listed = 0;
  while (std::getline(attributes, line)) {
    const size_t path = line.find("::/");
    if (path == std::string::npos) continue;
    ++listed;
    // mattrib prints the attribute letters before the "::/" path, so an 'A' there would mean an
    // archive bit was left set.
    EXPECT_EQ(line.substr(0, path).find('A'), std::string::npos) << line;
  }
  EXPECT_GT(listed, 80);
  const FsckReport fsck = FsckOfDisk(d, dir.File("volume.img"));
  EXPECT_TRUE(fsck.clean) << fsck.output;
  for (const PlacedFile& f : volume_->files) {
    // A sample of deep and MANY files proves the write-back touched only the entries, not the file
    // data.
    if (f.path.find("DEEP") != std::string::npos || f.path.find("MANY/F01") != std::string::npos) {
      EXPECT_EQ(Mtools(d, "mtype", Quote(f.path)), f.content) << f.path;
    }
  }
}

}  // namespace
