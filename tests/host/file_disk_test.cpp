/*
 * Tests FileDisk against an image file of exactly 100 sectors in which every byte of sector n is n
 * + 1, so a misplaced read or write shows. Reads and writes at or past the end, including counts
 * whose end wraps in 32 bits, answer kSectorNotFound and leave the file untouched. Files that
 * cannot be written open read-only. Paths that are no disk, images of 2^32 sectors or more, and
 * block devices whose sectors are not 512 bytes are refused, each with a one-line DiskProblem
 * notice.
 */
#include "engine/host/file_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "engine/api/result_codes.h"
#include "tests/host/host_test_support.h"
#include "tests/support/disk_image.h"
#include "tests/support/notice_capture.h"

namespace sorvane::host {
namespace {

using testing::LoopDevice;

// 100 sectors of 512 bytes gives an image of 51200 bytes.
constexpr uint32_t kSectors = 100;

// Sector n holds the byte n + 1 throughout, so a sector read from the wrong place shows.
std::vector<uint8_t> Pattern(uint32_t first, uint32_t count) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * 512);
  // For example, Pattern(7, 3) is 1536 bytes: 512 of 8, then 512 of 9, then 512 of 10.
  for (uint32_t i = 0; i < count; ++i) std::fill_n(bytes.begin() + i * 512, 512, static_cast<uint8_t>(first + i + 1));
  return bytes;
}

class FileDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("disk.img");
    MakeSparseImage(image_, 0);
    // The image starts empty and is filled with the pattern, so its size is exactly kSectors *
    // 512.
    WriteBytes(image_, 0, Pattern(0, kSectors));
  }

  std::unique_ptr<FileDisk> OpenImage() {
    std::unique_ptr<FileDisk> disk;
    EXPECT_EQ(FileDisk::Open(image_, &disk), kOk);
    return disk;
  }

  TempDir dir_;
  std::string image_;
};

TEST_F(FileDiskTest, TheLastSectorIsReadableAndTheNextIsNotFound) {
  auto disk = OpenImage();
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->SectorCount(), kSectors);
  EXPECT_FALSE(disk->IsBlockDevice());
  EXPECT_FALSE(disk->IsReadOnly());

  std::vector<uint8_t> buffer(3 * 512);
  ASSERT_EQ(disk->Read(kSectors - 1, 1, buffer.data()), kOk);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 512), Pattern(kSectors - 1, 1));
  ASSERT_EQ(disk->Read(7, 3, buffer.data()), kOk);
  EXPECT_EQ(buffer, Pattern(7, 3));

  EXPECT_EQ(disk->Read(kSectors, 1, buffer.data()), kSectorNotFound);
  EXPECT_EQ(disk->Read(kSectors - 1, 2, buffer.data()), kSectorNotFound);
  // The end of the transfer wraps past 2^32 in 32 bits.
  EXPECT_EQ(disk->Read(0xFFFFFFFFu, 2, buffer.data()), kSectorNotFound);
  // 2 + 0xFFFFFFFF also wraps to 1.
  EXPECT_EQ(disk->Read(2, 0xFFFFFFFFu, buffer.data()), kSectorNotFound);
}

TEST_F(FileDiskTest, WritesPastTheEndAreRefusedAndNeverGrowTheImage) {
  auto disk = OpenImage();
  ASSERT_TRUE(disk);
  const std::vector<uint8_t> ones(2 * 512, 0xEE);
  EXPECT_EQ(disk->Write(kSectors, 1, ones.data()), kSectorNotFound);
  EXPECT_EQ(disk->Write(kSectors - 1, 2, ones.data()), kSectorNotFound);
  EXPECT_EQ(disk->Write(0xFFFFFFFFu, 2, ones.data()), kSectorNotFound);
  // A refused write must not extend the file either.
  EXPECT_EQ(FileSize(image_), kSectors * 512ull);
  EXPECT_EQ(ReadBytes(image_, 0, kSectors * 512), Pattern(0, kSectors));  // nothing written in part

  // Sectors 98 and 99 end exactly at the last sector, so this write succeeds.
  ASSERT_EQ(disk->Write(kSectors - 2, 2, ones.data()), kOk);
  EXPECT_EQ(FileSize(image_), kSectors * 512ull);
  EXPECT_EQ(ReadBytes(image_, (kSectors - 2) * 512ull, 2 * 512), ones);
  EXPECT_EQ(ReadBytes(image_, 0, (kSectors - 2) * 512), Pattern(0, kSectors - 2));
}

TEST_F(FileDiskTest, ATrailingPartialSectorIsNotPartOfTheDisk) {
  // 100 extra bytes give a file of 51300 bytes, and 51300 / 512 rounds down to 100 sectors.
  WriteBytes(image_, kSectors * 512ull, std::vector<uint8_t>(100, 0x55));
  auto disk = OpenImage();
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->SectorCount(), kSectors);
  std::vector<uint8_t> buffer(512);
  EXPECT_EQ(disk->Read(kSectors, 1, buffer.data()), kSectorNotFound);
}

// Root may write to any file whose mode forbids it, but not to an immutable one.
class ReadOnlyImage {
 public:
  explicit ReadOnlyImage(const std::string& path) : path_(path) {
    // A mode of 0444 stops a non-root user; root ignores the mode, so it needs the immutable flag
    // instead.
    if (geteuid() != 0) {
      made_ = chmod(path.c_str(), 0444) == 0;
      return;
    }
    made_ = SetImmutable(true);
  }
  ~ReadOnlyImage() {
    // The immutable flag is cleared again, or the image could not be removed afterwards.
    if (geteuid() == 0 && made_) SetImmutable(false);
  }
  bool Made() const { return made_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The current flags are read first and only the immutable bit is changed, so other attributes
    // stay as they were.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return ok;
  }
  std::string path_;
  bool made_ = false;
};

TEST_F(FileDiskTest, AnImageThatCannotBeWrittenOpensReadOnlyAndWritesAnswerWriteProtected) {
  ReadOnlyImage readOnly(image_);
  if (!readOnly.Made()) GTEST_SKIP() << "the file system here cannot make a file immutable";
  auto disk = OpenImage();
  ASSERT_TRUE(disk);
  EXPECT_TRUE(disk->IsReadOnly());
  std::vector<uint8_t> buffer(512);
  ASSERT_EQ(disk->Read(5, 1, buffer.data()), kOk);
  EXPECT_EQ(buffer, Pattern(5, 1));
  const std::vector<uint8_t> ones(512, 0xEE);
  EXPECT_EQ(disk->Write(5, 1, ones.data()), kWriteProtected);
  EXPECT_EQ(ReadBytes(image_, 0, kSectors * 512), Pattern(0, kSectors));
}

TEST_F(FileDiskTest, ThingsThatAreNoDiskAreRefusedWithALine) {
  struct Case {
    std::string path;
    int code;
    const char* reason;
  };
  // Each path fails with kUnknownUnit and one notice line of the form "path: reason".
  const Case cases[] = {
      {dir_.File("missing.img"), kUnknownUnit, "No such file or directory"},
      {dir_.path(), kUnknownUnit, "not a disk image file or a block device"},
      {"/dev/null", kUnknownUnit, "not a disk image file or a block device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<FileDisk> disk;
    NoticeCapture notices;
    EXPECT_EQ(FileDisk::Open(c.path, &disk), c.code);
    EXPECT_EQ(notices.Text(Notice::DiskProblem), c.path + ": " + c.reason + "\n");
    EXPECT_FALSE(disk);
  }
}

TEST_F(FileDiskTest, AtMost4294967295Sectors) {
  const std::string largest = dir_.File("largest.img");
  // That is 2199023255040 bytes; the file is sparse, so it takes almost no space.
  MakeSparseImage(largest, 0xFFFFFFFFull * 512);
  std::unique_ptr<FileDisk> disk;
  ASSERT_EQ(FileDisk::Open(largest, &disk), kOk);
  EXPECT_EQ(disk->SectorCount(), 0xFFFFFFFFu);
  std::vector<uint8_t> buffer(512, 0xAA);
  // The byte offset of this sector is far above 2^32, so the disk must compute it in 64 bits. The
  // sector lies in a hole of the sparse file, so it reads back as zeros.
  ASSERT_EQ(disk->Read(0xFFFFFFFEu, 1, buffer.data()), kOk);  // past 2 TiB - 1 in bytes
  EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0));
  const std::vector<uint8_t> ones(512, 0xEE);
  ASSERT_EQ(disk->Write(0xFFFFFFFEu, 1, ones.data()), kOk);
  EXPECT_EQ(ReadBytes(largest, 0xFFFFFFFEull * 512, 512), ones);
  EXPECT_EQ(FileSize(largest), 0xFFFFFFFFull * 512);

  const std::string tooLarge = dir_.File("too-large.img");
  // 2^32 sectors is one more than a 32-bit count can hold.
  MakeSparseImage(tooLarge, 0x100000000ull * 512);
  NoticeCapture notices;
  EXPECT_EQ(FileDisk::Open(tooLarge, &disk), kNotSupported);
  EXPECT_EQ(notices.Text(Notice::DiskProblem),
            tooLarge + ": has 4294967296 sectors; at most 4294967295 are supported\n");
  EXPECT_FALSE(disk);
}

TEST_F(FileDiskTest, BlockDevicesNeed512ByteSectors) {
  std::string why;
  // On systems where a loop device cannot be attached, why gives the reason and the test is
  // skipped.
  auto loop512 = LoopDevice::Attach(image_, "", &why);
  if (!loop512) GTEST_SKIP() << why;
  std::unique_ptr<FileDisk> disk;
  ASSERT_EQ(FileDisk::Open(loop512->Path(), &disk), kOk);
  EXPECT_TRUE(disk->IsBlockDevice());
  EXPECT_EQ(disk->SectorCount(), kSectors);
  std::vector<uint8_t> buffer(512);
  ASSERT_EQ(disk->Read(kSectors - 1, 1, buffer.data()), kOk);
  EXPECT_EQ(buffer, Pattern(kSectors - 1, 1));
  EXPECT_EQ(disk->Read(kSectors, 1, buffer.data()), kSectorNotFound);
  // The first disk is closed before the second device is attached.
  disk.reset();

  // As the expected notice line shows, the device attached with "-b 4096" reports 4096-byte
  // sectors.
  auto loop4096 = LoopDevice::Attach(image_, "-b 4096", &why);
  if (!loop4096) GTEST_SKIP() << why;
  NoticeCapture notices;
  EXPECT_EQ(FileDisk::Open(loop4096->Path(), &disk), kNotSupported);
  EXPECT_EQ(notices.Text(Notice::DiskProblem),
            loop4096->Path() + ": has 4096-byte sectors; only 512-byte sectors are supported\n");
  EXPECT_FALSE(disk);
}

}  // namespace
}  // namespace sorvane::host
