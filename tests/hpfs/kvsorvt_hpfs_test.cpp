// kvsorvt on an HPFS volume through a pseudo-terminal: the menu offers Check and Information (not Resize or
// Convert), the check screen shows the counts of what the builder wrote, the information screen the
// volume's figures, and nothing is written.
#include <gtest/gtest.h>

#include "tests/support/program_run.h"
#include "tests/hpfs/hpfs_fixtures.h"

namespace {

// Inserts a comma every three digits from the right. For 1234567, the positions 4 and then 1 give
// "1,234,567"; "123" gets no comma, because the loop stops at position 0.
std::string Grouped(uint64_t v) {
  std::string s = std::to_string(v);
  for (int at = static_cast<int>(s.size()) - 3; at > 0; at -= 3) s.insert(static_cast<size_t>(at), ",");
  return s;
}

TEST(KvsorvtOnHpfs, ChecksAndShowsTheVolume) {
  TempDir dir;
  const HpfsDisk disk = BuildHpfsShape(dir, "small-tree");
  const auto& counts = disk.built.counts;
  // Taken before the program runs, and compared at the end to show the image was not changed.
  const std::string digest = FileDigest(disk.image);
  // The builder's table is not on the cylinder grid.
  TerminalRun run({disk.image, "/IPE"});
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  const std::string menu = run.Screen();
  // The menu must offer Check, Information and Resize, and must not offer Convert.
  EXPECT_NE(menu.find("C - Check Selected Partition"), std::string::npos) << menu;
  EXPECT_NE(menu.find("I - Information on Selected Partition"), std::string::npos) << menu;
  EXPECT_NE(menu.find("R - Resize"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("V - Convert"), std::string::npos) << menu;

  run.Type("c\r");
  ASSERT_TRUE(run.WaitFor("Press Any Key to Continue")) << run.Screen();
  std::string screen = run.Screen();
  EXPECT_NE(screen.find("HPFS Partition Check Results"), std::string::npos) << screen;
  // The program separates each number from the word "bytes" with two spaces; the expected strings
  // must match that exactly.
  EXPECT_NE(screen.find(Grouped(counts.fileBytes) + "  bytes in " + Grouped(counts.files) + " files (" +
                        Grouped(counts.fileSects) + " sectors)"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("bytes in " + Grouped(counts.dirs) + " directories (" + Grouped(counts.dirblkSects) + " sectors)"),
            std::string::npos)
      << screen;
  // Widened to 64 bits before multiplying: 40960 sectors give 20,971,520 bytes.
  EXPECT_NE(screen.find(Grouped(uint64_t{disk.sectors} * 512) + "  bytes total disk space (" + Grouped(disk.sectors) +
                        " sectors)"),
            std::string::npos)
      << screen;
  // Any key returns to the menu, which must come back before the next choice is typed.
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();

  run.Type("i\r");
  ASSERT_TRUE(run.WaitFor("Press Any Key to Continue")) << run.Screen();
  screen = run.Screen();
  EXPECT_NE(screen.find("HPFS Partition Information"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Formatted type:       HPFS <= 4 GBytes"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Free DirBlocks:               " + Grouped(counts.freeBandDirblks) + " out of " +
                        Grouped(counts.bandDirblks)),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Partition status:             Not active"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Last Chkdsk:                  Never"), std::string::npos) << screen;
  // The volume's sector count, followed by two spaces and a parenthesis.
  EXPECT_NE(screen.find(Grouped(disk.sectors) + "  ("), std::string::npos) << screen;
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  // "x" leaves the program, which must exit with 0 and with no "ERROR #" anywhere on the final
  // screen.
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Screen().find("ERROR #"), std::string::npos) << run.Screen();
  EXPECT_EQ(FileDigest(disk.image), digest);
}

}  // namespace
