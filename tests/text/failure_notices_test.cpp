// kvsorvt with the real engine moving a logical partition toward the extended partition's start, on a disk
// image whose k-th write fails, for every k: the move stops with the extended partition's start moved, or
// with the partition keeping its in-progress mark, or is made with its record's clearing failed afterwards.
// Whatever the program tells of it starts on a line of its own, never at the end of the progress line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "tests/support/disk_image.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/faulty_disk.h"
#include "text/program.h"

namespace {

constexpr uint32_t kCyl = 16 * 63;

// Runs kvsorvt in this process on the image with the typed keys; the screen and the messages as a
// terminal shows them, in the order printed.
std::string RunKvsorvt(const std::string& image, const std::string& keys) {
  ConsoleCapture console(keys, ConsoleCapture::Streams::Together);
  std::vector<std::string> storage{"kvsorvt", image};
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  EXPECT_EQ(RunProgram(static_cast<int>(storage.size()), argv.data()), 0);
  return console.Screen();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FailureNotices, EachStartsOnALineOfItsOwn) {
  // A FAT12 primary, free space, and the extended partition holding one FAT12 logical partition, moved half
  // a megabyte (one cylinder) toward the free space: the extended partition's start moves first.
  TempDir dir;
  const std::string original = dir.File("original.img"), image = dir.File("disk.img");
  MakeSparseImage(original, uint64_t{50} * kCyl * 512);
  FdiskClassic(original, 16, 63, {{'p', 0, 9, 0x01}, {'e', 20, 39}, {'l', 20, 29, 0x01}});
  const FatDisk logical{original, 20 * kCyl + 63, 10 * kCyl - 63};
  MkfsFat(original, logical.start, logical.count, 12, "LOGICAL");
  PutFile(original, logical.start, "FILE.TXT", std::string(3000, 'f'));
  const std::string keys = "4\rM\rL\r0.5\rM\r  x\r";

  uint64_t writes = 0;
  {
    CopyImage(original, image);
    FaultyDisk counting;
    const std::string screen = RunKvsorvt(image, keys);
    ASSERT_NE(screen.find("Entire Process: Complete"), std::string::npos) << screen;
    writes = counting.writeRequests();
  }
  // What the program tells of a move that stopped or whose last write failed; each is told at some write.
  struct Told {
    const char* what;
    int times = 0;
  } told[] = {{"the extended partition's start was moved"}, {"keeps its in-progress mark"}, {"failed afterwards"}};
  struct Fault {
    const char* what;
    bool lands, laterFail;
  };
  for (const Fault fault : {Fault{"fails", false, false}, Fault{"lands and fails", true, false},
                            Fault{"fails and so does every later one", false, true}}) {
    for (uint64_t k = 1; k <= writes; ++k) {
      SCOPED_TRACE("write " + std::to_string(k) + " " + fault.what);
      CopyImage(original, image);
      FaultyDisk faulty;
      faulty.plan().failingWrite = k;
      faulty.plan().failingWriteLands = fault.lands;
      faulty.plan().laterWritesFail = fault.laterFail;
      const std::string screen = RunKvsorvt(image, keys);
      for (const std::string& line : Lines(screen)) {
        for (Told& t : told) {
          if (line.find(t.what) == std::string::npos) continue;
          ++t.times;
          EXPECT_TRUE(line.starts_with(image + ": ")) << line;
        }
      }
    }
  }
  for (const Told& t : told) EXPECT_GT(t.times, 0) << "no failing write told " << t.what;
}

}  // namespace
