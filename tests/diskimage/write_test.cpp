// flopwrite run in-process with track buffers of 1, 3 and 7 tracks: the diskette, the checksum and the
// output do not depend on how many tracks go to the drive at a time, also when the image runs past the
// diskette's end.
#include <gtest/gtest.h>

#include <regex>

#include "diskimage/console.h"
#include "diskimage/flopwrite.h"
#include "fixtures.h"
#include "image_encoder.h"
#include "test_header.h"

namespace flopwrite_test {
namespace {

// One track of a 1.44M diskette: 18 sectors of 512 bytes, 9216 bytes.
constexpr std::size_t kSector = 512;
constexpr std::size_t kTrack144 = 18 * kSector;

// Answers every prompt with 'y' and collects all text written to it, so that the outputs of two
// runs can be compared byte for byte.
class StringConsole : public flopwrite::Console {
 public:
  int ReadKey() override { return 'y'; }
  std::string output;

 protected:
  void Write(std::string_view text) override { output.append(text); }
};

struct Outcome {
  int exitCode;
  std::string output;
  std::vector<uint8_t> target;
};

// Writes target afresh before each run, so every buffer size starts from the same diskette. The
// target's path goes in as the second argument, right after the image. The result holds the target
// file as read back after the run.
Outcome RunWithBuffer(const TempDir& dir, const std::vector<std::string>& args, const std::vector<uint8_t>& target,
                      std::size_t bufferBytes) {
  WriteFile(dir.Path("target.img"), target);
  StringConsole console;
  std::vector<std::string> full = args;
  full.insert(full.begin() + 1, dir.Path("target.img"));
  const int code = flopwrite::RunFlopwrite(full, console, flopwrite::RunOptions{bufferBytes});
  return {code, console.output, ReadFile(dir.Path("target.img"))};
}

TEST(WriteTest, ResultsDoNotDependOnTheChunkSize) {
  TempDir dir;
  const std::vector<uint8_t> diskette = MakeDiskette(dir, 1440, SampleFiles(500000));
  const std::vector<uint8_t> formatted = MakeDiskette(dir, 1440, {});
  const TestHeader header = HeaderOf(diskette);

  // Seven sectors more than the diskette holds: they are neither written nor in the checksum.
  std::vector<uint8_t> longer = diskette;
  const std::vector<uint8_t> junk = RandomBytes(7 * kSector, 21);
  longer.insert(longer.end(), junk.begin(), junk.end());
  TestHeader packed = header;
  packed.signature = 0x5AAA;
  std::vector<uint8_t> firstTracks(diskette.begin(), diskette.begin() + 40 * static_cast<std::ptrdiff_t>(kSector));
  TestHeader shortHeader = header;  // an image cut short is taken only under /E, the data after the header
  shortHeader.dataOffset = 40;
  const std::vector<uint8_t> image12 = MakeDiskette(dir, 1200, SampleFiles(100000));

  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> switches;
    std::vector<uint8_t> target;
    std::vector<uint8_t> expected;  // empty: only the same for every chunk size
  };
  std::vector<uint8_t> fillAfterShort = firstTracks;
  // For the short case the expected diskette is the 40 sectors, then 0xF6 in every byte up to the
  // diskette's full size.
  fillAfterShort.resize(diskette.size(), 0xF6);
  const std::vector<Case> cases = {
      {"raw, formatted first", diskette, {}, {}, diskette},
      {"plain, longer than the diskette", ImageFileBytes(header, "plain", longer), {}, formatted, diskette},
      {"compressed, longer than the diskette", ImageFileBytes(packed, "packed", Compress(longer)), {}, formatted,
       diskette},
      {"plain, 40 sectors, /E /F", ImageFileBytes(shortHeader, "", firstTracks), {"/E", "/F"}, formatted,
       fillAfterShort},
      {"1.2M raw, /C", image12, {"/C"}, formatted, {}},
  };
  for (const Case& c : cases) {
    WriteFile(dir.Path("image.dsk"), c.image);
    const std::vector<std::string> args{dir.Path("image.dsk"), "/Y", "/Q"};
    std::vector<std::string> withSwitches = args;
    withSwitches.insert(withSwitches.end(), c.switches.begin(), c.switches.end());
    // The one-track run is the reference that the other buffer sizes must match in output and
    // diskette.
    const Outcome one = RunWithBuffer(dir, withSwitches, c.target, 1 * kTrack144);
    EXPECT_EQ(one.exitCode, 0) << c.what << one.output;
    if (!c.expected.empty()) {
      EXPECT_TRUE(one.target == c.expected) << c.what;
    }
    for (std::size_t tracks : {3, 7}) {
      // The extra 100 bytes make the buffer not a whole number of tracks: 3 * 9216 + 100 = 27748.
      const Outcome other = RunWithBuffer(dir, withSwitches, c.target, tracks * kTrack144 + 100);
      EXPECT_EQ(other.exitCode, 0) << c.what << " " << tracks << other.output;
      EXPECT_EQ(other.output, one.output) << c.what << " " << tracks;
      EXPECT_TRUE(other.target == one.target) << c.what << " " << tracks;
    }
  }
}

TEST(WriteTest, PercentageStaysWithin100) {
  TempDir dir;
  const std::vector<uint8_t> diskette = MakeDiskette(dir, 1440, {});
  TestHeader header = HeaderOf(diskette);
  // The header claims 1000 sectors while the data holds the whole 1440K diskette; the percentage
  // must still never pass 100.
  header.totalSectors = 1000;  // fewer than the image holds
  WriteFile(dir.Path("image.dsk"), ImageFileBytes(header, "", diskette));
  const Outcome run = RunWithBuffer(dir, {dir.Path("image.dsk"), "/Y", "/Q"}, diskette, 3 * kTrack144);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // A progress line is a tab, the number padded to three places, and a carriage return.
  const std::regex percent("\t( {0,2}[0-9]+) percent written\r");
  int lines = 0;
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), percent); it != std::sregex_iterator();
       ++it, ++lines) {
    EXPECT_LE(std::stoi((*it)[1].str()), 100);
  }
  // 160 is 80 cylinders times 2 heads, the track count of the 1440K diskette.
  EXPECT_EQ(lines, 160);
}

TEST(WriteTest, NeedsRoomForOneTrack) {
  TempDir dir;
  const std::vector<uint8_t> diskette = MakeDiskette(dir, 1440, {});
  const std::vector<uint8_t> before = MakeDiskette(dir, 1440, {{"KEEP.TXT", {'k'}}});
  WriteFile(dir.Path("image.dsk"), diskette);
  // The buffer is one byte short of a track. The run must end with code 8 and this message, and
  // leave the target, which holds KEEP.TXT, unchanged.
  const Outcome run = RunWithBuffer(dir, {dir.Path("image.dsk"), "/Y", "/Q"}, before, kTrack144 - 1);
  EXPECT_EQ(run.exitCode, 8);
  EXPECT_EQ(run.output, "\r\nNot enough memory to run flopwrite\r\n");
  EXPECT_TRUE(run.target == before);
}

}  // namespace
}  // namespace flopwrite_test
