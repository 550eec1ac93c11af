// kvsorvt's resize, move and conversion dialogues on disk images through a pseudo-terminal: every way of
// giving up a prompt leaves the image byte for byte as it was, and a resize of the extended partition
// changes its table entry and nothing else, as sfdisk, fsck.fat and mtools read the image.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/disk_image.h"
#include "tests/support/verifier.h"

namespace {

// 16 heads, 63 sectors, 130 cylinders; room around every partition a dialogue works on:
//   1 primary FAT16 "FIRST", cylinders 0-19          partition 1
//     free, cylinders 20-29                          partition 2
//   2 primary FAT12 "MOVER", cylinders 30-39          partition 3
//     free, cylinders 40-49                          partition 4
//   3 extended, cylinders 50-109                     partition 5
//     5 logical FAT16 "LOGIC", cylinders 50-79       partition 6
//     free inside, cylinders 80-109                  partition 7
//     free, cylinders 110-129                        partition 8
constexpr uint32_t kCyl = 16 * 63;
struct Volume {
  uint32_t Start, Size;
  int Bits;
  const char* Label;
};
const Volume kVolumes[] = {{63, 20 * kCyl - 63, 16, "FIRST"},
                           {30 * kCyl, 10 * kCyl, 12, "MOVER"},
                           {50 * kCyl + 63, 30 * kCyl - 63, 16, "LOGIC"}};
constexpr uint32_t kExtStart = 50 * kCyl;

void BuildRoomyDisk(const std::string& path) {
  MakeSparseImage(path, 64ull * 1024 * 1024);
  FdiskClassic(path, 16, 63,
               {{'p', 0, 19, 0x06, true}, {'p', 30, 39, 0x01}, {'e', 50, 109}, {'l', 50, 79, 0x04}});
  for (const Volume& v : kVolumes) {
    MkfsFat(path, v.Start, v.Size, v.Bits, v.Label);
    PutFile(path, v.Start, "README.TXT", std::string("Volume ") + v.Label + "\r\n");
    MakeDir(path, v.Start, "DOCS");
    PutFile(path, v.Start, "DOCS/Long file name.txt", std::string(5000, 'n'));
  }
}

// Another program holding the image: while it lives, kvsorvt finds every volume of the image in use.
class ImageHolder {
 public:
  explicit ImageHolder(const std::string& image) : fd_(open(image.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~ImageHolder() { close(fd_); }
  ImageHolder(const ImageHolder&) = delete;
  ImageHolder& operator=(const ImageHolder&) = delete;

 private:
  int fd_;
};

// The keys that give up a prompt: Esc, "c" and Ctrl-C.
const std::vector<std::pair<const char*, std::string>> kGiveUps = {{"Esc", "\x1b"}, {"c", "c\r"}, {"Ctrl-C", "\x03"}};

// One prompt of a dialogue: the keys from the menu to it and the text it ends with.
struct Prompt {
  const char* Name;
  std::string Keys;
  std::string Shows;
  bool InUse = false;  // the volume is held before the last key, so the in-use screen comes
};

class DialoguesOnImages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    base = dir->File("roomy.img");
    BuildRoomyDisk(base);
  }
  static void TearDownTestSuite() { dir.reset(); }

  // A fresh copy of the disk for one test.
  std::string Copy(const std::string& name) {
    const std::string path = dir->File(name);
    CopyImage(base, path);
    return path;
  }

  // Gives up every prompt of the dialogue behind letter on partition index with every give-up key, in
  // one run of the program; the program ends normally afterwards. The keys are typed once the dialogue
  // shows its first prompt (the menu reads whole lines, the dialogues single keys).
  void GiveUpEveryPrompt(const std::string& image, const char* index, const char* letter,
                         const std::string& firstPrompt, const std::vector<Prompt>& prompts,
                         const std::string& cancelled) {
    TerminalRun run({image});
    ASSERT_TRUE(run.WaitFor("(1-8): ")) << run.Screen();
    run.Type(std::string(index) + "\r");
    ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
    for (const Prompt& prompt : prompts) {
      for (const auto& [keyName, key] : kGiveUps) {
        SCOPED_TRACE(std::string(letter) + " / " + prompt.Name + " / " + keyName);
        run.Type(std::string(letter) + "\r");
        ASSERT_TRUE(run.WaitFor(firstPrompt)) << run.Screen();
        std::unique_ptr<ImageHolder> holder;
        if (prompt.InUse) {  // the last answer, "R\r" or "M\r", starts the in-use check
          run.Type(prompt.Keys.substr(0, prompt.Keys.size() - 2));
          holder = std::make_unique<ImageHolder>(image);
          run.Type(prompt.Keys.substr(prompt.Keys.size() - 2));
        } else {
          run.Type(prompt.Keys);
        }
        if (!prompt.Shows.empty()) {
          ASSERT_TRUE(run.WaitFor(prompt.Shows)) << run.Screen();
        }
        run.Type(key);
        ASSERT_TRUE(run.WaitFor(cancelled)) << run.Screen();
        ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
      }
    }
    run.Type("x\r");
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_EQ(run.Screen().find("ERROR #"), std::string::npos) << run.Screen();
  }

  static std::unique_ptr<TempDir> dir;
  static std::string base;
};
std::unique_ptr<TempDir> DialoguesOnImages::dir;
std::string DialoguesOnImages::base;

TEST_F(DialoguesOnImages, GivingUpAnyResizePromptChangesNothing) {
  const std::string image = Copy("resize-cancel.img");
  const std::string before = FileDigest(image);
  const std::string size = "Enter a new partition size or 'C' to Cancel: ";
  const std::string confirm = "\nPress 'R' to begin Resize or 'C' to Cancel (R/C): ";
  const std::string inUse = "\nEnter 'R' to Resume resize, or 'C' to Cancel: ";
  // Right boundary: 29.6 MB now, 14.8 to 39.4 MB offered.
  GiveUpEveryPrompt(image, "5", "R", "Valid range: 14.8 - 39.4 (MB)\n\n" + size,
                    {{"size", "", ""}, {"confirmation", "39.4\r", confirm}, {"in use", "39.4\rR\r", inUse, true}},
                    "\nResize operation cancelled!\n");
  EXPECT_EQ(FileDigest(image), before);
  // Left boundary: the start may go back over the 5.0 MB before it.
  GiveUpEveryPrompt(image, "5", "S", "Valid range: 29.6 - 34.5 (MB)\n\n" + size,
                    {{"size", "", ""}, {"confirmation", "34.5\r", confirm}, {"in use", "34.5\rR\r", inUse, true}},
                    "\nResize operation cancelled!\n");
  EXPECT_EQ(FileDigest(image), before);
}

TEST_F(DialoguesOnImages, GivingUpAnyMoveOrConversionPromptChangesNothing) {
  const std::string image = Copy("move-cancel.img");
  const std::string before = FileDigest(image);
  const std::string direction = "\nMove partition Left, Right, or Cancel operation? (L/R/C): ";
  GiveUpEveryPrompt(image, "3", "M", direction,
                    {{"direction", "", ""},
                     {"amount", "L\r", "Valid move range: 0.1 - 5.0 (MB)\n\nEnter amount to move partition or 'C' to "
                                       "Cancel: "},
                     {"confirmation", "L\r2\r", "\nPress 'M' to begin Move or 'C' to Cancel (M/C): "},
                     {"in use", "R\r2\rM\r", "\nEnter 'R' to Resume move, or 'C' to Cancel (R/C): ", true}},
                    "\nMove operation cancelled!\n");
  EXPECT_EQ(FileDigest(image), before);
  GiveUpEveryPrompt(image, "1", "V", "Use OS/2 or Microsoft long file names, or Cancel operation (O/M/C): ",
                    {{"long names", "", ""}}, "\nConversion operation cancelled!\n");
  EXPECT_EQ(FileDigest(image), before);
}

// Convert on the first volume, answering O: it becomes an HPFS partition (type 0x07) with the same place,
// and the other volumes keep every file.
TEST_F(DialoguesOnImages, ConversionAnsweredWithO) {
  const std::string image = Copy("convert.img");
  const Manifest second = ReadManifest(image, kVolumes[1].Start), third = ReadManifest(image, kVolumes[2].Start);
  TerminalRun run({image});
  ASSERT_TRUE(run.WaitFor("(1-8): ")) << run.Screen();
  run.Type("1\r");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  EXPECT_NE(run.Screen().find("V - Convert Selected Partition"), std::string::npos) << run.Screen();
  run.Type("V\r");
  ASSERT_TRUE(run.WaitFor("(O/M/C): ")) << run.Screen();
  run.Type("O\r");
  ASSERT_TRUE(run.WaitFor("Entire Process: Complete")) << run.Screen();
  ASSERT_TRUE(run.WaitFor("Press Any Key to Continue")) << run.Screen();
  run.Type("\r");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Screen().find("ERROR #"), std::string::npos) << run.Screen();
  ExpectTableVerifies(image);
  const std::vector<DumpEntry> dump = SfdiskDump(image);
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump[0].start, kVolumes[0].Start);
  EXPECT_EQ(dump[0].size, kVolumes[0].Size);
  EXPECT_EQ(dump[0].type, 0x07);
  ExpectVolumeIntact(image, kVolumes[1].Start, kVolumes[1].Size, second);
  ExpectVolumeIntact(image, kVolumes[2].Start, kVolumes[2].Size, third);
}

// The manifests of the three volumes.
std::vector<Manifest> Manifests(const std::string& image) {
  std::vector<Manifest> manifests;
  for (const Volume& v : kVolumes) manifests.push_back(ReadManifest(image, v.Start));
  return manifests;
}

void ExpectVolumesIntact(const std::string& image, const std::vector<Manifest>& before) {
  for (size_t i = 0; i < std::size(kVolumes); ++i) {
    ExpectVolumeIntact(image, kVolumes[i].Start, kVolumes[i].Size, before[i]);
  }
}

// The table as sfdisk reads it: the three volumes where they were, the extended partition as given.
void ExpectTable(const std::string& image, uint64_t extStart, uint64_t extSize) {
  std::vector<DumpEntry> dump = SfdiskDump(image);
  ASSERT_EQ(dump.size(), 4u);
  std::vector<std::tuple<int, uint64_t, uint64_t, int>> entries;
  for (const DumpEntry& e : dump) entries.emplace_back(e.number, e.start, e.size, e.type);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::tuple<int, uint64_t, uint64_t, int>>{
                         {1, kVolumes[0].Start, kVolumes[0].Size, 0x06},
                         {2, kVolumes[1].Start, kVolumes[1].Size, 0x01},
                         {3, extStart, extSize, 0x05},
                         {5, kVolumes[2].Start, kVolumes[2].Size, 0x04}}));
}

// Runs one resize through the terminal: the letter on the extended partition, the size, R.
void ResizeExtended(const std::string& image, const char* letter, const std::string& typed,
                    const std::string& shownAfter) {
  TerminalRun run({image});
  ASSERT_TRUE(run.WaitFor("Enter a partition number for drive 1 (1-")) << run.Screen();
  run.Type("5\r");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type(std::string(letter) + "\r");
  ASSERT_TRUE(run.WaitFor("Enter a new partition size or 'C' to Cancel: ")) << run.Screen();
  run.Type(typed + "\r");
  ASSERT_TRUE(run.WaitFor("(R/C): ")) << run.Screen();
  run.Type("R\r");
  ASSERT_TRUE(run.WaitFor("Entire Process: Complete\n\nPress Any Key to Continue")) << run.Screen();
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor("Extended                 " + shownAfter + " ")) << run.Screen();
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Screen().find("ERROR #"), std::string::npos) << run.Screen();
}

TEST_F(DialoguesOnImages, ExtendedPartitionRightBoundaryGrowsAndShrinks) {
  const std::string image = Copy("resize-right.img");
  const std::vector<Manifest> before = Manifests(image);
  // To the disk's end, then back to the end of its logical partition.
  ResizeExtended(image, "R", "39.4", "39.4");
  ExpectTable(image, kExtStart, 80 * kCyl);
  ExpectVolumesIntact(image, before);
  ResizeExtended(image, "R", "14.8", "14.8");
  ExpectTable(image, kExtStart, 30 * kCyl);
  ExpectVolumesIntact(image, before);
  // A fresh scan lists the partitions without a table error, with free space where the extended
  // partition ended.
  PipeResult rescan = RunWithInput({image}, "");
  EXPECT_EQ(rescan.Err, "");
  EXPECT_NE(rescan.Out.find(" 5 - #:                     Extended                 14.8 "), std::string::npos)
      << rescan.Out;
  EXPECT_NE(rescan.Out.find(" 6 -     D:LOGIC            FAT                      14.8 "), std::string::npos)
      << rescan.Out;
  EXPECT_NE(rescan.Out.find(" 7 - #:                     Free Space               24.7 "), std::string::npos)
      << rescan.Out;
}

TEST_F(DialoguesOnImages, ExtendedPartitionLeftBoundaryGrows) {
  const std::string image = Copy("resize-left.img");
  const std::string digest = FileDigest(image);
  const std::vector<Manifest> before = Manifests(image);
  // Over the free cylinders 40-49 before it: the new start is cylinder 40.
  PipeResult run = RunWithInput({image}, "5\rS\n34.5\rR\r \nX\n");
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_NE(run.Out.find("Entire Process: Complete"), std::string::npos) << run.Out;
  ExpectTable(image, 40 * kCyl, 70 * kCyl);
  ExpectVolumesIntact(image, before);
}

// Resizes partition index to the given end of its offered range ("max" or "min") through the terminal and
// answers the size the table then gives it.
uint64_t ResizeToLimit(const std::string& image, const char* index, bool toMax) {
  TerminalRun run({image});
  EXPECT_TRUE(run.WaitFor("Enter a partition number for drive 1 (1-")) << run.Screen();
  run.Type(std::string(index) + "\r");
  EXPECT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type("R\r");
  EXPECT_TRUE(run.WaitFor("Enter a new partition size or 'C' to Cancel: ")) << run.Screen();
  const std::string screen = run.Screen();
  const size_t at = screen.rfind("Valid range: ");
  EXPECT_NE(at, std::string::npos) << screen;
  if (at == std::string::npos) return 0;
  const std::string range = screen.substr(at + 13, screen.find(" (MB)", at) - at - 13);  // "a - b"
  const std::string typed = toMax ? range.substr(range.find(" - ") + 3) : range.substr(0, range.find(" - "));
  run.Type(typed + "\r");
  EXPECT_TRUE(run.WaitFor("(R/C): ")) << run.Screen();
  run.Type("R\r");
  EXPECT_TRUE(run.WaitFor("Entire Process: Complete\n\nPress Any Key to Continue")) << run.Screen();
  run.Type(" ");
  EXPECT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Screen().find("ERROR #"), std::string::npos) << run.Screen();
  for (const DumpEntry& e : SfdiskDump(image)) {
    if (e.number == 1) return e.size;
  }
  return 0;
}

// A FAT volume grows into the free space after it and shrinks again, its files intact each time.
TEST_F(DialoguesOnImages, FatPartitionGrowsAndShrinks) {
  const std::string image = Copy("resize-fat.img");
  const Manifest before = ReadManifest(image, kVolumes[0].Start);
  const uint64_t grown = ResizeToLimit(image, "1", true);
  EXPECT_EQ(grown, 30 * kCyl - 63) << "up to the partition after the free space";
  ExpectVolumeIntact(image, kVolumes[0].Start, static_cast<uint32_t>(grown), before);
  const uint64_t shrunk = ResizeToLimit(image, "1", false);
  EXPECT_LT(shrunk, kVolumes[0].Size);
  EXPECT_EQ((shrunk + 63) % kCyl, 0u) << "ends on a cylinder boundary";
  ExpectVolumeIntact(image, kVolumes[0].Start, static_cast<uint32_t>(shrunk), before);
  // The other volumes did not move.
  for (size_t i = 1; i < std::size(kVolumes); ++i) {
    EXPECT_TRUE(FsckFat(image, kVolumes[i].Start, kVolumes[i].Size).clean) << kVolumes[i].Label;
  }
}

}  // namespace
