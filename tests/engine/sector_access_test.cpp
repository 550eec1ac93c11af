// Transfers inside a partition: bounds in 64 bits, handles, read-only images, images that never grow,
// and the volume lock against another process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_table.h"

namespace {

using D = ClassicDisk;

// Each test gets its own temporary directory, and SetUp builds a fresh classic disk image there,
// so a write made by one test never reaches another.
class SectorAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("disk.img");
    BuildClassicDisk(image_, false);
  }
  TempDir dir_;
  std::string image_;
};

TEST_F(SectorAccess, BoundsOfAPartition) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = engine.listed(0, 2);
  int h = -1;
  ASSERT_EQ(kvLogOpen(p, &h), kOk);
  std::vector<uint8_t> buffer(512 * 2);
  // The last sector, NumSects - 1, is readable, and it bounds the checks below: starting at
  // NumSects, or reading two sectors from the last one, each runs one sector past the end.
  EXPECT_EQ(kvLogRead(h, p->NumSects - 1, buffer.data(), 1), kOk);
  EXPECT_EQ(kvLogRead(h, p->NumSects, buffer.data(), 1), kInternalError);
  EXPECT_EQ(kvLogRead(h, p->NumSects - 1, buffer.data(), 2), kInternalError);
  // offset + count past 2^32 must not wrap around to a small sector number
  EXPECT_EQ(kvLogRead(h, 0xFFFFFFFFu, buffer.data(), 2), kInternalError);
  // The write path gets the same 64-bit check. 0xFFFFFFFF + 2 is 0x100000001, but a 32-bit sum
  // would turn it into sector 1, which lies inside the partition.
  EXPECT_EQ(kvLogWrite(h, 0xFFFFFFFFu, buffer.data(), 2), kInternalError);
  // more than one transfer can carry is refused, never answered 0 with nothing moved
  std::vector<uint8_t> big(512ull * 65536);
  // 65536 sectors is a 32 MiB buffer. The answer is kBadArgument, not the kInternalError that
  // range failures give, so a caller can tell an oversized count apart from a bad position.
  EXPECT_EQ(kvLogRead(h, 0, big.data(), 65536), kBadArgument);
  EXPECT_EQ(kvLogClose(h), kOk);
  // A second close of the same handle is an argument error. A read on the closed handle answers
  // kBadHandle, a different code.
  EXPECT_EQ(kvLogClose(h), kBadArgument);
  EXPECT_EQ(kvLogRead(h, 0, buffer.data(), 1), kBadHandle);
}

TEST_F(SectorAccess, FileSystemSectorsScaleByTheFactor) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = engine.listed(0, 1);
  // With a factor of 2, one file-system sector spans two 512-byte sectors, so kvFatRead of sector
  // 0 must return the same bytes as kvLogRead of sectors 0 and 1.
  p->FsSectFactor = 2;
  int h = -1;
  ASSERT_EQ(kvLogOpen(p, &h), kOk);
  std::vector<uint8_t> viaFat(1024), direct(1024);
  ASSERT_EQ(kvFatRead(h, 0, viaFat.data(), 1), kOk);
  ASSERT_EQ(kvLogRead(h, 0, direct.data(), 2), kOk);
  EXPECT_EQ(viaFat, direct);
  // NumSects / 2 is the first file-system sector that reaches past the end. For example, with
  // NumSects 1000 it covers sectors 1000 and 1001.
  EXPECT_EQ(kvFatRead(h, p->NumSects / 2, viaFat.data(), 1), kInternalError);
  // 0x80000000 * 2 is 0x100000000, which a 32-bit product would wrap to sector 0. It has to be
  // refused.
  EXPECT_EQ(kvFatRead(h, 0x80000000u, viaFat.data(), 1), kInternalError);
  p->FsSectFactor = 0;
  // A factor of 0 is not treated as 1. kvFatRead answers kNotSupported.
  EXPECT_EQ(kvFatRead(h, 0, viaFat.data(), 1), kNotSupported);
  p->FsSectFactor = 1;
  EXPECT_EQ(kvLogClose(h), kOk);
}

TEST_F(SectorAccess, EightHandlesAtMost) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = engine.listed(0, 1);
  int h = -1;
  // Every one of kMaxHandles opens of the same partition succeeds. The next open fails with
  // kBadHandle while those handles are still held.
  for (int i = 0; i < kMaxHandles; ++i) ASSERT_EQ(kvLogOpen(p, &h), kOk);
  EXPECT_EQ(kvLogOpen(p, &h), kBadHandle);
  pi unclassified{};
  // A value-initialised pi, with all fields zero, is refused as a bad argument instead of being
  // given a handle.
  EXPECT_EQ(kvLogOpen(&unclassified, &h), kBadArgument);
  // closing the library with handles still open says so, and frees them
  EXPECT_EQ(engine.close(), kClosedWithOpens);
}

TEST_F(SectorAccess, ReadOnlyImageAnswersWriteProtected) {
  int status = 0;
  // chattr +i needs root and a file system that supports it. The test skips unless the shell
  // command got as far as printing "yes".
  if (RunShell("chattr +i " + Quote(image_) + " && echo yes", &status).find("yes") == std::string::npos) {
    GTEST_SKIP() << "chattr +i is not available here";
  }
  // The digest taken now is compared after the session closes, to prove the failed write changed
  // nothing.
  std::string before = FileDigest(image_);
  {
    EngineSession engine({image_});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = engine.listed(0, 1);
    int h = -1;
    ASSERT_EQ(kvLogOpen(p, &h), kOk);
    std::vector<uint8_t> sector(512, 0xEE);
    EXPECT_EQ(kvLogRead(h, 0, sector.data(), 1), kOk);
    // Reading an immutable image still works, but a write is answered kWriteProtected.
    EXPECT_EQ(kvLogWrite(h, 5, sector.data(), 1), kWriteProtected);
    EXPECT_EQ(kvLogClose(h), kOk);
  }
  // The immutable flag has to be cleared first, or the temporary directory could not delete the
  // image.
  RunShell("chattr -i " + Quote(image_));
  EXPECT_EQ(FileDigest(image_), before);
}

// A table entry that reaches past the image's end (listed with IPE): writing there fails and the image
// keeps its size.
TEST(SectorAccessPastEnd, ImageNeverGrows) {
  TempDir dir;
  std::string image = dir.File("short.img");
  // 16 heads times 63 sectors gives 1008 sectors per cylinder.
  constexpr uint32_t cyl = 16 * 63;
  // The image holds 20 cylinders, 20160 sectors, while the entry below claims 40 * 1008 - 63 =
  // 40257 sectors from sector 63. That runs to sector 40319, about twice the file.
  MakeSparseImage(image, 20ull * cyl * 512);
  RawEntry e;
  e.type = 0x06;
  e.absStart = e.relStart = 63;
  e.count = 40 * cyl - 63;
  WriteRawTable(image, 0, {e}, RawGeometry{16, 63});
  uint64_t size = FileSize(image);
  EngineSession engine({image + ":16/63", "/IPE"});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = engine.listed(0, 1);
  ASSERT_EQ(p->NumSects, 40 * cyl - 63);
  int h = -1;
  ASSERT_EQ(kvLogOpen(p, &h), kOk);
  std::vector<uint8_t> sector(512, 0xAB);
  // Relative sector 40256 is absolute sector 40319, beyond the 20160 sectors the file has. Both
  // write and read answer kSectorNotFound, and the FileSize check below shows the write did not
  // extend the file.
  EXPECT_EQ(kvLogWrite(h, p->NumSects - 1, sector.data(), 1), kSectorNotFound);
  EXPECT_EQ(kvLogRead(h, p->NumSects - 1, sector.data(), 1), kSectorNotFound);
  EXPECT_EQ(kvLogClose(h), kOk);
  EXPECT_EQ(FileSize(image), size);
}

// Another process holding the image (as a running virtual machine or a second instance does) makes the
// partition "in use".
TEST_F(SectorAccess, AnotherProcessHoldingTheImageMeansInUse) {
  struct Holder {
    const char* name;
    bool ofd;
  };
  for (Holder holder : {Holder{"OFD lock", true}, Holder{"flock", false}}) {
    SCOPED_TRACE(holder.name);
    // The child reports through ready whether it got its lock. It then blocks on release until the
    // parent has finished testing, so the lock is held for exactly that time.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
      int fd = open(image_.c_str(), O_RDWR);
      bool locked;
      if (holder.ofd) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // Only one byte, at offset 100, is locked, yet the engine must still treat the whole image
        // as in use.
        lock.l_start = 100;
        lock.l_len = 1;
        locked = fcntl(fd, F_OFD_SETLK, &lock) == 0;
      } else {
        locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
      }
      char c = locked ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release[0], &c, 1);
      // _exit leaves the child without running the test framework's exit handlers and destructors,
      // which belong to the parent.
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // The engine is opened only after the child confirms the lock, so kInUse cannot come from a
    // race.
    ASSERT_EQ(c, 'y');
    {
      EngineSession engine({image_});
      ASSERT_EQ(engine.openCode(), kOk);
      // Partitions 1 and 4 both report kInUse, because the lock on the image covers every
      // partition in it.
      EXPECT_EQ(enTestLock(engine.listed(0, 1)), kInUse);
      EXPECT_EQ(enTestLock(engine.listed(0, 4)), kInUse);
    }
    (void)!write(release[1], "x", 1);
    // waitpid makes sure the child has exited and its lock is gone before the fresh session below
    // tests again.
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    EngineSession engine({image_});
    ASSERT_EQ(engine.openCode(), kOk);
    EXPECT_EQ(enTestLock(engine.listed(0, 1)), kOk);
    // the test lock is given back: a second test succeeds too
    EXPECT_EQ(enTestLock(engine.listed(0, 1)), kOk);
  }
}

}  // namespace
