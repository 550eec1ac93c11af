// kvsorvt with the real engine on a disk image whose write fails its flush (the write lands, then answers
// 49) at the last write of a change: the change is made, and the program says so and what failed, never
// a bare write fault; the disk holds the changed partition with every file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "tests/support/disk_image.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/verifier.h"
#include "text/program.h"

namespace {

constexpr uint32_t kCyl = 16 * 63;

// Runs kvsorvt in this process on the image with the typed keys; the screen and the messages.
std::string RunKvsorvt(const std::string& image, const std::string& keys) {
  ConsoleCapture console(keys);
  std::vector<std::string> storage{"kvsorvt", image};
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  EXPECT_EQ(RunProgram(static_cast<int>(storage.size()), argv.data()), 0);
  return console.Screen() + console.Messages();
}

struct LateCase {
  const char* name;
  std::string keys;
  const char* made;  // what the program says was made
};

TEST(LateWriteFailure, AChangeMadeWhoseLastWriteFailsItsFlushIsToldAsMade) {
  // A FAT12 primary of ten cylinders at cylinder 30, moved half a megabyte (one cylinder) toward the start.
  const LateCase cases[] = {
      {"a primary FAT move", "2\rM\rL\r0.5\rM\r x\r", "the move was made"},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = dir.File("late.img"), original = dir.File("original.img");
    MakeSparseImage(image, uint64_t{50} * kCyl * 512);
    FdiskClassic(image, 16, 63, {{'p', 30, 39, 0x01}});
    const FatDisk disk{image, 30 * kCyl, 10 * kCyl};
    MkfsFat(image, disk.start, disk.count, 12, "MOVER");
    MakeDir(image, disk.start, "DOCS");
    PutFile(image, disk.start, "DOCS/Long file name.txt", std::string(5000, 'n'));
    const Manifest before = ReadManifest(image, disk.start);
    CopyImage(image, original);

    uint64_t writes = 0;
    {
      FaultyDisk counting;
      const std::string screen = RunKvsorvt(image, c.keys);
      ASSERT_NE(screen.find("Entire Process: Complete"), std::string::npos) << screen;
      writes = counting.writeRequests();
    }
    ASSERT_GT(writes, 2u);
    CopyImage(original, image);

    FaultyDisk faulty;
    faulty.plan().failingWrite = writes;
    faulty.plan().failingWriteLands = true;
    const std::string screen = RunKvsorvt(image, c.keys);
    EXPECT_NE(screen.find(c.made), std::string::npos) << screen;
    EXPECT_NE(screen.find("Clearing the move's finish record failed afterwards (error 49)"), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("ERROR #"), std::string::npos) << screen;
    const std::vector<DumpEntry> table = SfdiskDump(image);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].start, disk.start - kCyl);
    EXPECT_EQ(table[0].type, 0x01);
    ExpectVolumeIntact(image, disk.start - kCyl, disk.count, before);
  }
}

}  // namespace
