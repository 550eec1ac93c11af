// A diskette image file as flopwrite's target drive: in use while a loop device maps it or another
// program holds it, and a DOS diskette only when the whole diskette is in the file.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "diskimage/image_file_drive.h"
#include "fixtures.h"

namespace flopwrite_test {
namespace {

using namespace flopwrite;

TEST(ImageFileDriveTest, InUseWhileALoopDeviceMapsItOrAnotherHolderLocksIt) {
  TempDir dir;
  const std::string target = dir.Path("target.img");
  WriteFile(target, MakeDiskette(dir, 720, {}));
  const std::string other = dir.Path("other.img");
  WriteFile(other, {});

  // A loop device whose backing file is the target (under another name, through a link).
  std::filesystem::create_directories(dir.Path("sys/loop3/loop"));
  std::filesystem::create_directories(dir.Path("sys/sda"));
  std::filesystem::create_symlink(target, dir.Path("link.img"));
  std::ofstream(dir.Path("sys/loop3/loop/backing_file")) << dir.Path("link.img") << "\n";
  const auto mapped = [&dir](const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool answer = LoopDeviceMapsFile(fd, dir.Path("sys"));
    close(fd);
    return answer;
  };
  EXPECT_TRUE(mapped(target));
  EXPECT_FALSE(mapped(other));

  // Two holders of one file: the second cannot lock until the first lets go.
  std::string problem;
  auto drive = ImageFileDrive::Open(target, problem);
  auto second = ImageFileDrive::Open(target, problem);
  ASSERT_TRUE(drive && second);
  ASSERT_EQ(drive->Lock(), 0);
  EXPECT_EQ(second->Lock(), kErrLockViolation);
  drive->Unlock();
  EXPECT_EQ(second->Lock(), 0);
}

TEST(ImageFileDriveTest, HoldsADosDisketteOnlyWhenAllOfItIsThere) {
  TempDir dir;
  const std::vector<uint8_t> diskette = MakeDiskette(dir, 1440, {});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int answer;
  };
  const std::vector<Case> cases = {
      {"whole", diskette, 0},
      {"cut short", std::vector<uint8_t>(diskette.begin(), diskette.end() - 512), kErrNotDosDisk},
      {"boot sector only", std::vector<uint8_t>(diskette.begin(), diskette.begin() + 512), kErrNotDosDisk},
      {"empty", {}, kErrNotDosDisk},
      {"formatted, never written", std::vector<uint8_t>(diskette.size(), kFormatFillByte), kErrNotDosDisk},
  };
  for (const Case& c : cases) {
    WriteFile(dir.Path("t.img"), c.bytes);
    std::string problem;
    auto drive = ImageFileDrive::Open(dir.Path("t.img"), problem);
    ASSERT_TRUE(drive);
    DiskParams params;
    EXPECT_EQ(drive->MediaParams(params), c.answer) << c.what;
    if (c.answer == 0) {
      EXPECT_EQ(params.totalSectors, 2880);
      EXPECT_EQ(params.deviceType, kDeviceTypeAny);
    }
  }
}

}  // namespace
}  // namespace flopwrite_test
