// The console callbacks the engine calls while an operation runs, checked as the bytes printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "engine/api/notices.h"
#include "engine/api/ui_callbacks.h"
#include "frontend/selection.h"
#include "tests/support/fake_engine.h"
#include "text/program_state.h"
#include "text/volume_screens.h"

namespace {

// A rule of 74 underscores; each framed screen prints its title between two of these lines.
const std::string kRule(74, '_');

// The progress and counter lines are rewritten in place: n backspaces step back over the text last
// printed, and the new text is printed over it. For example, "50% Entire Process: 2%" is 22
// characters, so the next report starts with 22 backspaces.
std::string Backspaces(size_t n) { return std::string(n, '\b'); }
// Backspaces only move the cursor back. The 28 spaces after "Complete" cover the 22 or 23
// characters of counters left behind when a phase ends.
const std::string kComplete = "Complete" + std::string(28, ' ') + "\n";

// Each test starts with one fake disk of 200 cylinders, 16 heads and 63 sectors. It holds one
// active FAT partition, C: "PAY$ROLL", whose serial number the screens print as 1A2B:3C4D.
class EngineCallbacks : public ::testing::Test {
 protected:
  // The callbacks keep their progress state in globals. Resetting them here keeps a test's
  // unfinished progress line or counter width from changing the next test's output.
  void SetUp() override {
    ResetFake();
    DiskInfo* d = Fake().AddDisk(200, 16, 63);
    // The partition starts at sector 63 and has 60417 sectors, so it ends at 63 + 60417 - 1 =
    // 60479, as the FAT screen's last sector shows.
    selected = Fake().AddPi(d, kKindFat, 63, 60417, kPiActive, 'C', "PAY$ROLL", 0xF8);
    selected->SerialNum = 0x1A2B3C4D;
    // Disk 1, partition 1 select the partition just added. The row-lookup test moves the selection
    // to 5, which does not exist.
    CurrentDisk = 1;
    CurrentPartition = 1;
    ProgressPhase = 0;
    EraseCount = 0;
    CountsWidth = 0;
    OpKind = 0;
  }
  // Kept so a test can change the selected partition, as the HPFS test does with its kind.
  pi* selected = nullptr;
};

TEST_F(EngineCallbacks, ProgressLineIsRewrittenInPlaceAndPhasesComplete) {
  OpKind = kOpKindMove;
  // The fake answers each break poll from this queue in order. Only the third report is given 7,
  // and the callback passes that answer back.
  Fake().CancelAnswers = {0, 0, 7};
  ConsoleCapture console(" ");
  // The first field is the whole process's percent and the array holds the four phases' percents.
  // The phase shown is the first one below 100, so {100, 20, 0, 0} is in phase two.
  ProgressRecord first{2, {50, 0, 0, 0}};
  ProgressRecord second{3, {60, 0, 0, 0}};
  ProgressRecord third{30, {100, 20, 0, 0}};
  ProgressRecord last{100, {100, 100, 100, 100}};
  EXPECT_EQ(uiShowProgress(&first, 3), 0);
  // No newline follows the counters, because the next report rewrites them.
  EXPECT_EQ(console.Screen(), "Checking current integrity: 50% Entire Process: 2%");
  EXPECT_EQ(uiShowProgress(&second, 3), 0);
  EXPECT_EQ(uiShowProgress(&third, 1), 7);  // the answer is enTestCancel's, whatever the flags
  EXPECT_EQ(uiShowProgress(&last, 3), 0);
  // The phase goes back to 0 when the process reaches 100. That is why the extra report below
  // prints nothing.
  EXPECT_EQ(ProgressPhase, 0);
  // Trace: the second report backspaces over 22 characters and prints its own 22. The third report
  // closes phase one with kComplete and opens phase two; its counters are 23 characters. The last
  // report closes phase two and prints phases three and four at once as complete, then the total
  // and the key prompt.
  const std::string expected = "Checking current integrity: 50% Entire Process: 2%" + Backspaces(22) +
                               "60% Entire Process: 3%" + Backspaces(22) + kComplete +
                               "Checking for bad sectors: 20% Entire Process: 30%" + Backspaces(23) + kComplete +
                               "Moving structures: " + kComplete + "Checking post integrity: " + kComplete +
                               "Entire Process: Complete\n" + "\nPress Any Key to Continue\n";
  EXPECT_EQ(console.Screen(), expected);
  // A final report while no display runs prints nothing.
  EXPECT_EQ(uiShowProgress(&last, 3), 0);
  EXPECT_EQ(console.Screen(), expected);
}

// Past the point of no return the engine offers no Cancel and drops a break: the user is told once, when
// the break comes, that the change goes on, and the phase line starts again below the notice. Where Cancel
// is offered the break is the engine's to take, without a notice.
TEST_F(EngineCallbacks, BreakPastThePointOfNoReturnGetsANotice) {
  // A shrink names its second phase "Clearing truncated partition".
  OpKind = kOpKindShrink;
  // The 7 for the second report comes with flags 2, where no Cancel is offered, so a notice
  // follows. The 7 for the fourth comes with flags 3, where Cancel is offered, and prints nothing
  // extra.
  Fake().CancelAnswers = {0, 7, 0, 7};
  ConsoleCapture console;
  ProgressRecord reports[] = {{55, {100, 100, 40, 0}}, {60, {100, 100, 50, 0}}, {65, {100, 100, 60, 0}},
                              {70, {100, 100, 70, 0}}};
  EXPECT_EQ(uiShowProgress(&reports[0], 2), 0);
  EXPECT_EQ(uiShowProgress(&reports[1], 2), 7);
  EXPECT_EQ(uiShowProgress(&reports[2], 2), 0);
  EXPECT_EQ(uiShowProgress(&reports[3], 3), 7);
  const std::string notice = "\nThe change can no longer be stopped and will complete.\n";
  // After the notice, the title is printed again with the counters last shown (50% and 60%). The
  // next report then backspaces over them as usual.
  EXPECT_EQ(console.Screen(), "Checking current integrity: " + kComplete + "Clearing truncated partition: " + kComplete +
                                  "Adjusting structures: 40% Entire Process: 55%" + Backspaces(23) +
                                  "50% Entire Process: 60%" + notice + "Adjusting structures: 50% Entire Process: 60%" +
                                  Backspaces(23) + "60% Entire Process: 65%" + Backspaces(23) +
                                  "70% Entire Process: 70%");
  // 23 is the length of "70% Entire Process: 70%", the text the next rewrite must back over.
  EXPECT_EQ(EraseCount, 23);
}

// A notice from below the front end (here those a failed move gives) that comes while a phase line is on
// the console starts on a line of its own, and the phase line starts again below it with its title; one
// that comes after the process completed follows on the next line as it is.
TEST_F(EngineCallbacks, ANoticeNeverGoesOnAtTheEndOfTheProgressLine) {
  const std::string mark =
      "/tmp/a.img: Partition 1: the move stopped and the partition keeps its in-progress mark; the next start "
      "offers to finish the move";
  const std::string extended =
      "/tmp/a.img: Partition 5: the move stopped: the extended partition's start was moved to sector 2016; the "
      "logical partition was not moved";
  const std::string progress = "Checking current integrity: " + kComplete + "Checking for bad sectors: " +
                               kComplete + "Moving structures: 40% Entire Process: 55%";
  // A case gives the reports between the first one and the notices, the screen expected at that
  // point, and what a later report prints below the notices.
  struct Case {
    const char* what;
    std::vector<ProgressRecord> after;  // the reports after the first one, before the notices
    std::string before;                 // what the console shows then
    std::string resumed;                // what the next report shows below the notices
  };
  // In a phase, a newline ends the progress line before the first notice, and the next report
  // prints its title again. After completion, the notices follow the key prompt directly, and no
  // report follows.
  const Case cases[] = {
      {"in a phase", {}, progress + "\n", "Moving structures: 50% Entire Process: 60%"},
      {"after the process completed",
       {{100, {100, 100, 100, 100}}},
       progress + Backspaces(23) + kComplete + "Checking post integrity: " + kComplete + "Entire Process: Complete\n" +
           "\nPress Any Key to Continue\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole test, so each case resets the progress globals itself.
    ProgressPhase = 0;
    EraseCount = 0;
    OpKind = kOpKindMove;
    // Both output streams go into one capture, so the notices and progress lines are compared in
    // the order they were printed.
    ConsoleCapture console(" ", ConsoleCapture::Streams::Together);
    ProgressRecord first{55, {100, 100, 40, 0}};
    (void)uiShowProgress(&first, 2);  // only the printed lines are under test
    // The report is copied because the callback takes a non-const pointer.
    for (ProgressRecord report : c.after) (void)uiShowProgress(&report, 2);
    sorvane::Notify(sorvane::Notice::DiskProblem, mark);
    sorvane::Notify(sorvane::Notice::DiskProblem, extended);
    if (!c.resumed.empty()) {
      ProgressRecord next{60, {100, 100, 50, 0}};
      (void)uiShowProgress(&next, 2);
    }
    EXPECT_EQ(console.Screen(), c.before + mark + "\n" + extended + "\n" + c.resumed);
  }
}

// Only the second phase title depends on the operation kind, so each case checks that title.
TEST_F(EngineCallbacks, PhaseTitlesFollowTheOperation) {
  struct Case {
    uint8_t Kind;
    const char* SecondTitle;
  } cases[] = {
      {kOpKindGrow, "Checking for bad sectors: "},
      {kOpKindShrink, "Clearing truncated partition: "},
      {kOpKindMove, "Checking for bad sectors: "},
      {kOpKindConvert, "Preparing for conversion: "},
      {9, "Preparing for conversion: "},  // an unknown kind keeps the titles it had
  };
  // OpKind is global, so the unknown kind 9 inherits the titles of the case before it (convert).
  // Reordering the cases would change what kind 9 is expected to print.
  for (const Case& c : cases) {
    OpKind = c.Kind;
    ProgressPhase = 0;
    EraseCount = 0;
    ConsoleCapture console;
    // Phase one is complete and phase two is at 10%, so the output shows the first title closed
    // and the second title with its counters.
    ProgressRecord report{40, {100, 10, 0, 0}};
    (void)uiShowProgress(&report, 3);  // only the printed lines are under test
    EXPECT_EQ(console.Screen(), "Checking current integrity: " + kComplete + c.SecondTitle + "10% Entire Process: 40%")
        << int{c.Kind};
  }
}

TEST_F(EngineCallbacks, CheckCountersAreGroupedAndRewritten) {
  // The first counter report is given 0 and the second 7, and each report returns the answer it
  // got.
  Fake().CancelAnswers = {0, 7};
  ConsoleCapture console;
  // Two counters: directories first, then files.
  uint32_t none[2] = {0, 0};
  uint32_t some[2] = {1234, 56789};
  EXPECT_EQ(uiShowCheckCounts(none, 3), 0);
  EXPECT_EQ(uiShowCheckCounts(some, 3), 7);
  const std::string zero = "Directories Checked: 0   Files Checked: 0";
  // The zero line is 41 characters, so 41 backspaces precede the grouped line. That line is 50
  // characters, which is the width stored below.
  EXPECT_EQ(console.Screen(), zero + Backspaces(zero.size()) + "Directories Checked: 1,234   Files Checked: 56,789");
  EXPECT_EQ(CountsWidth, 50);
}

TEST_F(EngineCallbacks, YesNoQuestion) {
  // "x" is not a valid answer and brings the retry prompt; "yes" is then accepted as Yes, which
  // returns 0.
  ConsoleCapture console("x\ryes\r");
  EXPECT_EQ(uiAskYesNo("Resizing past cylinder 1023",
                       "The partition will not be bootable.\nAre you sure you want to do this?"),
            0);
  // Seven blank lines come before the framed title. Each typed answer is echoed, and Enter is
  // shown as a newline.
  EXPECT_EQ(console.Screen(), "\n\n\n\n\n\n\n" + kRule + "\n\n  --- Resizing past cylinder 1023 ---\n" + kRule +
                                  "\n\nThe partition will not be bootable.\nAre you sure you want to do this? (Y/N): "
                                  "x\nInvalid answer - Enter 'Y' for Yes or 'N' for No: yes\n");
  struct Case {
    std::string Input;
    int Answer;
  } cases[] = {{"n\r", 7}, {"No way\r", 7}, {"Y\r", 0}, {"", 7}, {"\r\r", 7}, {"maybe\r", 7}};
  for (const Case& c : cases) {
    ConsoleCapture again(c.Input);
    EXPECT_EQ(uiAskYesNo("t", "q"), c.Answer) << c.Input;  // the end of input is No
  }
}

// The megabyte figures in the expected text are rounded up to the next tenth. For example, 60417
// sectors / 2048 = 29.50... prints as 29.6, and 33 clusters × 4 sectors / 2048 = 0.06... prints as
// 0.1.
TEST_F(EngineCallbacks, FatInformationScreen) {
  FatInfo info{};
  info.FirstSect = 63;
  info.LastSect = 60479;
  info.FirstCyl = 0, info.FirstHead = 1, info.FirstSector = 1;
  info.LastCyl = 59, info.LastHead = 15, info.LastSector = 63;
  info.TotalSects = 60417;
  info.UsedClusters = 33;
  info.FreeClusters = 15032;
  info.BadClusters = 0;
  info.TotalClusters = 15065;
  info.BytesPerSect = 512;
  info.SectsPerCluster = 4;
  info.NumFats = 2;
  info.SectsPerFat = 59;
  info.RootEntries = 512;
  info.RootSects = 32;
  info.FirstFatSect = 4;
  info.FirstRootSect = 122;
  info.FirstDataSect = 154;
  info.Cylinders = 200, info.Heads = 16, info.SectsPerTrack = 63;
  // 0x04 selects the "less than 32 MBytes" text. The next test shows that types 0x10 above 0x01,
  // 0x04 and 0x06 print the same texts.
  info.SysType = 0x04;
  ConsoleCapture console;
  EXPECT_EQ(uiShowFatInfo(&info), 0);
  const std::string expected =
      "\n\n" + kRule + "\n\n  --- FAT Partition Information ---\n" + kRule + "\n" +
      "Selected Partition:   C:PAY$ROLL (FAT) Serial Number: 1A2B:3C4D\n"
      "Partition type:       16-bit FAT, less than 32 MBytes\n\n"
      "First physical sector:           63  (Cyl 0, Hd 1, Sect 1)\n"
      "Last physical sector:        60,479  (Cyl 59, Hd 15, Sect 63)\n"
      "Total physical sectors:      60,417  (29.6 MB)\n"
      "\n"
      "Used clusters:                   33  (0.1 MB)\n"
      "Free clusters:               15,032  (29.4 MB)\n"
      "Bad clusters:                     0  (0.0 MB)\n"
      "Total clusters:              15,065  (29.5 MB)\n"
      "\n"
      "Bytes per DOS sector:        512 (512 bytes per physical sector)\n"
      "Sectors per cluster:         4\n"
      "Sectors per FAT:             59 in each of 2 FATs\n"
      "Root directory size:         512 entries in 32 sectors\n"
      "First FAT sector:            4\n"
      "First Root sector:           122\n"
      "First Data sector:           154\n"
      "Physical Geometry:           200 Cyls, 16 Hds, 63 Sects\n"
      "\nPress Any Key to Continue\n";
  EXPECT_EQ(console.Screen(), expected);
}

TEST_F(EngineCallbacks, FatTypeTextsIncludingHiddenTypes) {
  struct Case {
    uint8_t Type;
    const char* Text;
  } cases[] = {
      {0x01, "12-bit FAT"}, {0x11, "12-bit FAT"},
      {0x04, "16-bit FAT, less than 32 MBytes"}, {0x14, "16-bit FAT, less than 32 MBytes"},
      {0x06, "16-bit FAT, more than 32 MBytes"}, {0x16, "16-bit FAT, more than 32 MBytes"},
  };
  // A zeroed FatInfo is enough here, because only the partition-type line is searched for.
  for (const Case& c : cases) {
    FatInfo info{};
    info.SysType = c.Type;
    ConsoleCapture console;
    (void)uiShowFatInfo(&info);  // only the printed lines are under test
    EXPECT_NE(console.Screen().find(std::string("Partition type:       ") + c.Text + "\n\n"), std::string::npos)
        << int{c.Type};
  }
}

// The byte counts of five and eight billion do not fit in 32 bits; the screen must print them in
// full with grouping.
TEST_F(EngineCallbacks, FatCheckScreenWithByteCountsPastFourGigabytes) {
  // A counter width left from a check that was running. Showing the results must reset it to 0, as
  // checked below.
  CountsWidth = 41;
  FatCheckResult r{};
  r.BytesInFiles = 3000000000ull, r.Files = 1234, r.HiddenFiles = 5;
  r.BytesSlack = 5000000000ull;
  r.BytesInDirs = 16384, r.Dirs = 8, r.HiddenDirs = 0;
  r.BytesUsed = 8000000000ull, r.ClustersUsed = 60000;
  r.BytesFree = 100, r.ClustersFree = 1;
  r.BytesBad = 0, r.ClustersBad = 0;
  r.BytesTotal = 8000000100ull, r.ClustersTotal = 60001;
  r.BytesInEas = 2048, r.FilesWithEas = 3, r.DirsWithEas = 1;
  r.BytesInLongNames = 640, r.FilesWithLongNames = 10, r.DirsWithLongNames = 2;
  ConsoleCapture console;
  EXPECT_EQ(uiShowFatCheck(&r), 0);
  EXPECT_EQ(CountsWidth, 0);
  const std::string expected =
      "\n\n" + kRule + "\n\n  --- FAT Partition Check Results ---\n" + kRule + "\n\n" +
      "Selected Partition:   C:PAY$ROLL (FAT) Serial Number: 1A2B:3C4D\n\n"
      "  3,000,000,000  bytes in 1,234 files (5 hidden files)\n"
      "  5,000,000,000  bytes unused in file clusters\n"
      "         16,384  bytes in 8 directories (0 hidden directories)\n\n"
      "  8,000,000,000  bytes used disk space (60,000 clusters)\n"
      "            100  bytes free disk space (1 clusters)\n"
      "              0  bytes bad disk space (0 clusters)\n"
      "  8,000,000,100  bytes total disk space (60,001 clusters)\n\n"
      "  FAT Extensions\n\n"
      "          2,048  bytes in OS/2 extended attributes (3 files, 1 directories)\n"
      "            640  bytes in Microsoft long file names (10 files, 2 directories)\n"
      "\nPress Any Key to Continue\n";
  EXPECT_EQ(console.Screen(), expected);
}

TEST_F(EngineCallbacks, HpfsInformationScreen) {
  // Changing the kind of the selected partition makes the heading print "(HPFS)".
  selected->FsKind = kKindHpfs;
  HpfsInfo info{};
  info.FirstSect = 63, info.LastSect = 1606499;
  info.FirstCyl = 0, info.FirstHead = 1, info.FirstSector = 1;
  info.LastCyl = 1593, info.LastHead = 15, info.LastSector = 63;
  info.TotalSects = 1606437;
  info.UsedSects = 1200000, info.FreeSects = 406000, info.BadSects = 437, info.VolumeSects = 1606437;
  // The status bits 0x01, 0x04 and 0x08 print as Active, Corrupt and HotFixes. The cases below
  // show 0x02 as Dirty, and 0x10 without 0x01 as "Not active".
  info.Status = 0x01 | 0x04 | 0x08;
  info.LastChkdsk = DateStamp{};
  // The expected dates show the year counted from 1970 and the month from zero: {30, 11, 31}
  // prints 12/31/2000. An all-zero stamp prints "Never".
  info.LastOptimize = DateStamp{30, 11, 31, 0, 0, 0, 0};
  info.DirBandFirst = 803218, info.DirBandLast = 806217;
  info.FreeDirblks = 700, info.TotalDirblks = 750;
  info.SpareDirblksUsed = 3, info.SpareDirblks = 20;
  info.HotFixesUsed = 2, info.HotFixesMax = 100;
  info.Cylinders = 100, info.Heads = 255, info.SectsPerTrack = 63;
  // Versions 2 and 3 have the named texts below; 9 falls back to "HPFS Type 9".
  info.Version = 9;
  ConsoleCapture console;
  EXPECT_EQ(uiShowHpfsInfo(&info), 0);
  const std::string expected =
      "\n\n" + kRule + "\n\n  --- HPFS Partition Information ---\n" + kRule + "\n" +
      "Selected Partition:   C:PAY$ROLL (HPFS) Serial Number: 1A2B:3C4D\n"
      "Formatted type:       HPFS Type 9\n\n"
      "First physical sector:           63  (Cyl 0, Hd 1, Sect 1)\n"
      "Last physical sector:     1,606,499  (Cyl 1,593, Hd 15, Sect 63)\n"
      "Total physical sectors:   1,606,437  (784.4 MB)\n"
      "\n"
      "Used sectors:             1,200,000  (586.0 MB)\n"
      "Free sectors:               406,000  (198.3 MB)\n"
      "Bad sectors:                    437  (0.3 MB)\n"
      "Total sectors:            1,606,437  (784.4 MB)\n"
      "\n"
      "Partition status:             Active,Corrupt,HotFixes\n"
      "Last Chkdsk:                  Never\n"
      "Last Optimize:                12/31/2000\n"
      "First DirBlock sector:        803,218\n"
      "Last DirBlock sector:         806,217\n"
      "Free DirBlocks:               700 out of 750\n"
      "Spare DirBlocks used:         3 out of 20\n"
      "Hot Fixes used:               2 out of 100\n"
      "Physical Geometry:            100 Cyls, 255 Hds, 63 Sects\n"
      "\nPress Any Key to Continue\n";
  EXPECT_EQ(console.Screen(), expected);

  struct Case {
    uint8_t Version;
    uint32_t Status;
    DateStamp Chkdsk;
    const char* Type;
    const char* StatusText;
    const char* Date;
  } cases[] = {
      {2, 0x10, DateStamp{25, 0, 15, 1, 2, 3, 0}, "HPFS <= 4 GBytes", "Not active", "1/15/95"},
      {3, 0x01 | 0x02, DateStamp{}, "HPFS > 4 GBytes", "Active,Dirty", "Never"},
      // Years before 2000 keep two digits; from 2000 on the year shows in full.
      {2, 0x10, DateStamp{29, 11, 31, 23, 59, 59, 0}, "HPFS <= 4 GBytes", "Not active", "12/31/99"},
      {2, 0x10, DateStamp{55, 6, 4, 0, 0, 0, 0}, "HPFS <= 4 GBytes", "Not active", "7/4/2025"},
  };
  // The cases reuse the info from the full screen and change only the version, status and
  // last-chkdsk date.
  for (const Case& c : cases) {
    info.Version = c.Version;
    info.Status = c.Status;
    info.LastChkdsk = c.Chkdsk;
    ConsoleCapture again;
    (void)uiShowHpfsInfo(&info);  // only the printed lines are under test
    const std::string screen = again.Screen();
    EXPECT_NE(screen.find(std::string("Formatted type:       ") + c.Type + "\n\n"), std::string::npos);
    EXPECT_NE(screen.find(std::string("Partition status:             ") + c.StatusText + "\n"), std::string::npos);
    EXPECT_NE(screen.find(std::string("Last Chkdsk:                  ") + c.Date + "\n"), std::string::npos);
  }
}

TEST_F(EngineCallbacks, HpfsCheckScreen) {
  HpfsCheckResult r{};
  // 4,000,000,000 still fits in an unsigned 32-bit value. This screen is checked only for
  // grouping, not for values past four gigabytes.
  r.BytesInFiles = 4000000000u, r.Files = 12345, r.SectsInFiles = 3000000;
  r.BytesSlack = 1024;
  r.BytesInDirs = 204800, r.Dirs = 40, r.SectsInDirs = 400;
  r.BytesInFnodes = 51200, r.SectsInFnodes = 100;
  r.BytesReserved = 1048576, r.SectsReserved = 2048;
  r.BytesUsed = 4100000000u, r.SectsUsed = 8007812;
  r.BytesFree = 20000000, r.SectsFree = 39062;
  r.BytesBad = 512, r.SectsBad = 1;
  r.BytesTotal = 4120000512u, r.SectsTotal = 8046875;
  r.BytesInEas = 9999;
  ConsoleCapture console;
  EXPECT_EQ(uiShowHpfsCheck(&r), 0);
  const std::string expected =
      "\n\n" + kRule + "\n\n  --- HPFS Partition Check Results ---\n" + kRule + "\n\n" +
      "Selected Partition:   C:PAY$ROLL (HPFS) Serial Number: 1A2B:3C4D\n\n"
      "  4,000,000,000  bytes in 12,345 files (3,000,000 sectors)\n"
      "          1,024  bytes unused in file sectors\n"
      "        204,800  bytes in 40 directories (400 sectors)\n"
      "         51,200  bytes in file/dir Fnodes (100 sectors)\n"
      "      1,048,576  bytes reserved by system (2,048 sectors)\n\n"
      "  4,100,000,000  bytes used disk space (8,007,812 sectors)\n"
      "     20,000,000  bytes free disk space (39,062 sectors)\n"
      "            512  bytes bad disk space (1 sectors)\n"
      "  4,120,000,512  bytes total disk space (8,046,875 sectors)\n\n"
      "          9,999  bytes in extended attributes\n"
      "\nPress Any Key to Continue\n";
  EXPECT_EQ(console.Screen(), expected);
}

TEST_F(EngineCallbacks, ScreensAnswerTheRowLookupWhenTheSelectionIsGone) {
  // The fake holds only partition 1. With the selection gone, each screen returns nonzero and
  // prints nothing.
  CurrentPartition = 5;
  ConsoleCapture console;
  FatInfo info{};
  FatCheckResult result{};
  EXPECT_NE(uiShowFatInfo(&info), 0);
  EXPECT_NE(uiShowFatCheck(&result), 0);
  EXPECT_EQ(console.Screen(), "");
}

TEST(StripEmphasis, RemovesEveryMark) {
  // Every $ is removed in place, including doubled ones and one at the end.
  char text[] = "$a$$b$ c$";
  StripEmphasis(text);
  EXPECT_STREQ(text, "ab c");
  // Only the $ marks in the template are removed; an argument's $ is kept, so "x$y" prints as
  // typed.
  EXPECT_EQ(FormatTemplate("$%s$ and $%u$", "x$y", 5u), "x$y and 5");
}

}  // namespace
