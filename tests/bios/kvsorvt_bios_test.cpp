// kvsorvt on the BIOS-rules layer (kvsorvt-bios) over a disk larger than 1024 cylinders made by real tools:
// what it lists, what each partition offers, and a FAT resize and a move below cylinder 1023 read back by
// sfdisk, fsck.fat and mtools; and at start on a disk whose resize of C: was cut off, the letters it lists
// after the finish and the restart it asks for.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/bios/large_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/interrupted_resize.h"
#include "tests/support/verifier.h"
#include "tests/support/program_run.h"

namespace {

using D = LargeDisk;

using KvsorvtBios = LargeDiskTest;

// The menu's command lines between the partition's figures and the always-offered commands.
std::string CommandsOffered(const std::string& out) {
  const size_t rule = out.rfind(std::string(74, '_'));
  const size_t end = out.find("D - Select a new Drive", rule);
  if (rule == std::string::npos || end == std::string::npos) return "?";
  std::string commands;
  for (size_t at = out.find('\n', rule) + 1; at < end; at = out.find('\n', at) + 1) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    if (line.size() > 3 && line.compare(1, 3, " - ") == 0) commands += line[0];
  }
  return commands;
}

TEST_F(KvsorvtBios, ListsEveryPartitionAndOffersNothingBeyondCylinder1023) {
  const std::string digest = FileDigest(image);
  PipeResult run = RunWithInput({image + ":16/63"}, "");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::vector<std::string> rows = {
      " 1 - C:FIRST                FAT                      24.6 ",
      " 2 - #:                     Free Space                5.0 ",
      " 3 - #:                     Extended                511.9 ",
      " 4 -     D:LOGIC            FAT                      24.6 ",
      " 5 -     #:                 Free Space              418.4 ",
      " 6 -     E:MIDDLE           FAT                      24.6 ",
      " 7 -     #:                 Free Space               24.7 ",
      " 8 -     #:                 Unknown                  19.7 ",
      " 9 - #:                     FAT                       9.9 ",
      "10 - #:                     Free Space               39.4 ",
  };
  for (const std::string& row : rows) EXPECT_NE(run.Out.find("\n" + row), std::string::npos) << row << "\n" << run.Out;

  struct Offer {
    const char* row;
    std::string commands;
  };
  const Offer offers[] = {{"1", "CIRMV"}, {"3", ""}, {"4", "CIRMV"}, {"6", "CIRMV"}, {"8", ""}, {"9", ""}};
  for (const Offer& offer : offers) {
    PipeResult menu = RunWithInput({image + ":16/63"}, std::string(offer.row) + "\rX\n");
    EXPECT_EQ(CommandsOffered(menu.Out), offer.commands) << offer.row << "\n" << menu.Out;
  }
  EXPECT_EQ(FileDigest(image), digest) << "listing wrote nothing";
}

// The entry of partition number (1-4 primary, 5 on logical) as sfdisk reads it.
DumpEntry Entry(const std::string& image, int number) {
  for (const DumpEntry& e : SfdiskDump(image)) {
    if (e.number == number) return e;
  }
  ADD_FAILURE() << "no partition " << number;
  return {};
}

// Every volume with files keeps them all; start and size as the table now says.
void ExpectFilesKept(const std::string& image, const std::vector<Manifest>& before) {
  ExpectTableVerifies(image);
  const int numbers[] = {1, 5, 6};
  for (size_t i = 0; i < std::size(numbers); ++i) {
    const DumpEntry e = Entry(image, numbers[i]);
    SCOPED_TRACE(numbers[i]);
    ExpectVolumeIntact(image, static_cast<uint32_t>(e.start), static_cast<uint32_t>(e.size), before[i]);
  }
}

std::vector<Manifest> Manifests(const std::string& image) {
  std::vector<Manifest> all;
  for (uint32_t start : kLargeDiskFileVolumes) all.push_back(ReadManifest(image, start));
  return all;
}

// E:MIDDLE grows as far as it is offered: to the end of cylinder 1023, not into the free space beyond.
TEST_F(KvsorvtBios, FatResizeStopsAtCylinder1023AndKeepsEveryFile) {
  const std::string disk = Copy("resize.img");
  const std::vector<Manifest> before = Manifests(disk);
  const uint32_t toLimit = D::kCylinder1024 - D::kMiddleStart;
  char typed[32];
  std::snprintf(typed, sizeof typed, "%.6f", toLimit / 2048.0);
  PipeResult run = RunWithInput({disk + ":16/63"}, std::string("6\rR\n") + typed + "\rR\r \nX\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("Valid range: 0.5 - 31.5 (MB)"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("Entire Process: Complete"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("ERROR #"), std::string::npos) << run.Out;
  // A changed volume with a drive letter: DOS must start again to see it.
  EXPECT_NE(run.Out.find("Restart the machine so that DOS sees the changes on:\n  " + disk + "\n"),
            std::string::npos) << run.Out;
  const DumpEntry middle = Entry(disk, 6);
  EXPECT_EQ(middle.start, D::kMiddleStart);
  EXPECT_EQ(middle.start + middle.size, D::kCylinder1024);
  ExpectFilesKept(disk, before);
}

// C:FIRST moves over the free cylinders 50-59 after it.
TEST_F(KvsorvtBios, MoveKeepsEveryFile) {
  const std::string disk = Copy("move.img");
  const std::vector<Manifest> before = Manifests(disk);
  char typed[32];
  std::snprintf(typed, sizeof typed, "%.6f", 10 * D::kCyl / 2048.0);
  PipeResult run = RunWithInput({disk + ":16/63"}, std::string("1\rM\nR\r") + typed + "\rM\r \nX\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("Entire Process: Complete"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("ERROR #"), std::string::npos) << run.Out;
  const DumpEntry first = Entry(disk, 1);
  EXPECT_EQ(first.start, D::kFirstStart + 10 * D::kCyl);
  EXPECT_EQ(first.size, D::kFirstSize);
  ExpectFilesKept(disk, before);
}

// The lines of the partition list a run showed last.
std::string LastList(const std::string& out) {
  const size_t header = out.rfind("     Volume ");
  const size_t end = out.find("\n\n", header);
  if (header == std::string::npos || end == std::string::npos) return "?";
  return out.substr(header, end - header);
}

// At start on a disk whose resize of C:SYSTEM was cut off (interrupted_resize.h). DOS read the disk while
// SYSTEM was marked and lettered SMALL, the first FAT primary then, C:. Yes finishes the resize, a change to
// a lettered volume: the list shows the letters DOS gives the finished table (SYSTEM C:, SMALL none, as the
// next start shows them too) and Exit asks for the restart, naming the disk. No leaves the disk and DOS's
// letters as they are and asks for no restart.
TEST(KvsorvtBiosAtStart, AFinishedResizeOfTheActivePrimaryListsDosLettersAndAsksForTheRestart) {
  TempDir dir;
  const InterruptedResize r = MakeInterruptedResize(dir);
  if (::testing::Test::HasFailure()) return;
  struct Case {
    const char* answer;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"N",
       {" 1 - #:                     KV                       19.7 ",
        " 2 - C:SMALL                FAT                       5.0 "}},
      {"Y",
       {" 1 - C:SYSTEM               FAT                      19.7 ",
        " 2 - #:SMALL                FAT                       5.0 "}},
  };
  const std::string restart = "Restart the machine so that DOS sees the changes on:\n  ";
  for (const Case& c : cases) {
    const bool yes = c.answer[0] == 'Y';
    SCOPED_TRACE(c.answer);
    const std::string image = dir.File(std::string(c.answer) + ".img");
    CopyImage(r.image, image);
    const std::string digest = FileDigest(image);
    const PipeResult run = RunWithInput({image}, std::string(c.answer) + "\r1\rX\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find(yes ? " is finished." : " was left as it is;"), std::string::npos) << run.Out;
    const std::string list = LastList(run.Out);
    for (const std::string& row : c.rows) EXPECT_NE(list.find("\n" + row), std::string::npos) << row << "\n" << list;
    EXPECT_EQ(run.Out.find("--- Reboot Machine ---") != std::string::npos, yes) << run.Out;
    EXPECT_EQ(run.Out.find(restart + image + "\n") != std::string::npos, yes) << run.Out;
    if (!yes) {
      EXPECT_EQ(FileDigest(image), digest) << "No wrote to the disk";
      continue;
    }
    ExpectFinished(r, image);
    // After the restart DOS letters the disk as the list showed it, and nothing more asks for one.
    const PipeResult next = RunWithInput({image}, "1\rX\n");
    EXPECT_EQ(LastList(next.Out), list) << next.Out;
    EXPECT_EQ(next.Out.find(restart), std::string::npos) << next.Out;
  }
}

}  // namespace
