/*
 * Tests VolumeLocks and the helpers under it on two kinds of disk. On an image file, a lock is
 * expected to turn away other programs' flock, POSIX and OFD locks. On a partition of a loop
 * device, the lock is an exclusive open of the partition node. HoldingProcess children play the
 * other programs: they either take a lock before VolumeLocks tries, or probe afterwards whether
 * theirs is refused. PartitionLockTest needs root and a kernel that shows loop partitions, and
 * skips otherwise.
 */
#include "engine/host/volume_locks.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/host/host_platform.h"
#include "engine/host/image_lock.h"
#include "engine/host/partition_lock.h"
#include "engine/host/table_reread.h"
#include "tests/host/host_test_support.h"
#include "tests/support/disk_image.h"

namespace sorvane::host {
namespace {

using testing::HoldingProcess;
using testing::LoopDevice;

// What other programs do to an image they use.
bool TakeOfdByteLock(const std::string& path, short type, off_t start) {  // as a virtual machine does
  // The descriptor is never closed, so the lock lives until the child exits.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  // OFD locks belong to the open file description rather than the process; the cases lock single
  // bytes at 100 and 201 to show that a lock anywhere in the file counts.
  range.l_len = 1;
  return fd >= 0 && fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool TakePosixLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  // l_start and l_len stay zero, and a zero length runs to the end of the file, so the whole file
  // is locked.
  whole.l_whence = SEEK_SET;
  return fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
}

bool TakeFlock(const std::string& path, int how) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // LOCK_NB makes the child answer false at once instead of waiting while the lock is held.
  return fd >= 0 && flock(fd, how | LOCK_NB) == 0;
}

// On Linux, O_EXCL on a block device fails while the device is mounted or held open exclusively by
// someone else.
bool TakeExclusiveOpen(const std::string& node) { return open(node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC) >= 0; }

class ImageLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("disk.img");
    MakeSparseImage(image_, 1024 * 1024);
  }
  TempDir dir_;
  std::string image_;
  VolumeLocks locks_;
};

TEST_F(ImageLockTest, AnImageThatAnotherProcessLocksIsInUseUntilItLetsGo) {
  struct Case {
    const char* what;
    std::function<bool()> take;
  };
  const Case cases[] = {
      {"a shared OFD lock on one byte", [&] { return TakeOfdByteLock(image_, F_RDLCK, 100); }},
      {"an exclusive OFD lock on one byte", [&] { return TakeOfdByteLock(image_, F_WRLCK, 201); }},
      {"a POSIX lock", [&] { return TakePosixLock(image_); }},
      {"a shared flock", [&] { return TakeFlock(image_, LOCK_SH); }},
      {"an exclusive flock", [&] { return TakeFlock(image_, LOCK_EX); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoldingProcess other(c.take);
    ASSERT_TRUE(other.Holding());
    // The count is taken while the other process holds its lock, so a Lock that opened the image
    // and then failed must have closed it again.
    const int descriptors = testing::OpenDescriptorCount();
    int token = -1;
    EXPECT_EQ(locks_.Lock(image_, 63, 1000, &token), kCannotLock);
    EXPECT_EQ(testing::OpenDescriptorCount(), descriptors);  // nothing left open
    other.Release();
    // Release has reaped the child and its lock with it, so the same call now succeeds.
    ASSERT_EQ(locks_.Lock(image_, 63, 1000, &token), kOk);
    locks_.Unlock(token);
  }
}

TEST_F(ImageLockTest, TheLockKeepsOthersOutUntilUnlocked) {
  int first = -1;
  int second = -1;
  ASSERT_EQ(locks_.Lock(image_, 63, 100, &first), kOk);
  // A second volume of the same image shares the lock instead of meeting it.
  ASSERT_EQ(locks_.Lock(image_, 200, 100, &second), kOk);
  EXPECT_NE(first, second);

  const std::vector<std::function<bool()>> lockers = {
      [&] { return TakeFlock(image_, LOCK_SH); },
      [&] { return TakePosixLock(image_); },
      [&] { return TakeOfdByteLock(image_, F_RDLCK, 100); },
  };
  // Each probing child ends with its temporary; no kind of lock may be taken while either token is
  // held.
  for (const auto& take : lockers) EXPECT_FALSE(HoldingProcess(take).Holding());
  locks_.Unlock(first);
  for (const auto& take : lockers) EXPECT_FALSE(HoldingProcess(take).Holding());
  locks_.Unlock(second);
  for (const auto& take : lockers) EXPECT_TRUE(HoldingProcess(take).Holding());

  locks_.Unlock(second);  // again, and unknown tokens: ignored
  locks_.Unlock(-1);
  locks_.Unlock(1000);
  int again = -1;
  // The image locks again after the stray unlocks, so they disturbed nothing.
  ASSERT_EQ(locks_.Lock(image_, 63, 100, &again), kOk);
  locks_.Unlock(again);
}

TEST_F(ImageLockTest, AMissingImageAnswersUnknownUnit) {
  int token = -1;
  EXPECT_EQ(locks_.Lock(dir_.File("gone.img"), 0, 1, &token), kUnknownUnit);
}

TEST_F(ImageLockTest, AnImageThatALoopDeviceMapsIsInUse) {
  // A stand-in for /sys/block, reached through another name of the image.
  const std::string sysBlock = dir_.File("block");
  // The fake device's backing_file names the image's real path, while the checks below go through
  // a symbolic link to it.
  RunShell("mkdir -p " + Quote(sysBlock + "/loop5/loop") + " && echo " + Quote(image_) + " > " +
           Quote(sysBlock + "/loop5/loop/backing_file"));
  const std::string link = dir_.File("link.img");
  ASSERT_EQ(symlink(image_.c_str(), link.c_str()), 0);
  EXPECT_TRUE(LoopDeviceMapsImage(link, sysBlock));
  std::vector<UniqueFd> held;
  EXPECT_EQ(LockImageFile(link, &held, sysBlock), kCannotLock);
  // A refused lock leaves no descriptor behind in held.
  EXPECT_TRUE(held.empty());
  EXPECT_FALSE(LoopDeviceMapsImage(link, dir_.File("absent")));

  // And with the kernel's own list.
  std::string why;
  auto loop = LoopDevice::Attach(image_, "", &why);
  if (!loop) GTEST_SKIP() << why;
  int token = -1;
  // Without a sysBlock argument, Lock is expected to see the loop device just attached.
  EXPECT_EQ(locks_.Lock(image_, 0, 100, &token), kCannotLock);
  loop->Detach();
  ASSERT_EQ(locks_.Lock(image_, 0, 100, &token), kOk);
  locks_.Unlock(token);
}

// A 64 MiB image with two primary partitions, on a loop device whose partitions the kernel knows.
class PartitionLockTest : public ::testing::Test {
 protected:
  // These repeat the sfdisk script below: the first partition covers sectors 2048 to 34815, and
  // the second starts right after it and ends at 55295, inside the 131072 sectors of the 64 MiB
  // image.
  static constexpr uint32_t kFirstStart = 2048;
  static constexpr uint32_t kFirstSize = 32768;
  static constexpr uint32_t kSecondStart = 34816;
  static constexpr uint32_t kSecondSize = 20480;

  void SetUp() override {
    image_ = dir_.File("disk.img");
    MakeSparseImage(image_, 64 * 1024 * 1024);
    RunShell("printf 'start=2048, size=32768, type=83\\nstart=34816, size=20480, type=6\\n' | sfdisk -q " +
             Quote(image_));
    std::string why;
    // -P asks losetup to scan the table, so that the kernel makes partition devices.
    loop_ = LoopDevice::Attach(image_, "-P", &why);
    if (!loop_) GTEST_SKIP() << why;
    first_ = loop_->PartitionNode(1);
    second_ = loop_->PartitionNode(2);
    if (first_.empty() || second_.empty()) GTEST_SKIP() << "the kernel shows no partitions of " << loop_->Path();
  }

  TempDir dir_;
  std::string image_;
  std::optional<LoopDevice> loop_;
  std::string first_;
  std::string second_;
  VolumeLocks locks_;
};

TEST_F(PartitionLockTest, TheLockIsAnExclusiveOpenOfThePartitionHeldUntilUnlocked) {
  int token = -1;
  ASSERT_EQ(locks_.Lock(loop_->Path(), kFirstStart, kFirstSize, &token), kOk);
  EXPECT_FALSE(HoldingProcess([&] { return TakeExclusiveOpen(first_); }).Holding());
  // Only the partition under the locked range is held; its neighbour stays free.
  EXPECT_TRUE(HoldingProcess([&] { return TakeExclusiveOpen(second_); }).Holding());
  locks_.Unlock(token);
  EXPECT_TRUE(HoldingProcess([&] { return TakeExclusiveOpen(first_); }).Holding());
}

TEST_F(PartitionLockTest, APartitionInUseAnswersCannotLockAndLeavesNothingOpen) {
  HoldingProcess other([&] { return TakeExclusiveOpen(first_); });
  ASSERT_TRUE(other.Holding());
  const int descriptors = testing::OpenDescriptorCount();
  int token = -1;
  EXPECT_EQ(locks_.Lock(loop_->Path(), kFirstStart, kFirstSize, &token), kCannotLock);
  // A range that reaches into the partition in use counts as in use too.
  EXPECT_EQ(locks_.Lock(loop_->Path(), kFirstStart + kFirstSize - 1, 10, &token), kCannotLock);
  EXPECT_EQ(testing::OpenDescriptorCount(), descriptors);

  ASSERT_EQ(locks_.Lock(loop_->Path(), kSecondStart, kSecondSize, &token), kOk);
  locks_.Unlock(token);
  other.Release();
  ASSERT_EQ(locks_.Lock(loop_->Path(), kFirstStart, kFirstSize, &token), kOk);
  locks_.Unlock(token);
}

TEST_F(PartitionLockTest, APartitionThatHoldsTheRunningProgramAnswers38) {
  int made = -1;
  // Formats the first partition from the parent, before the child mounts it.
  RunShell("mkfs.ext4 -q " + first_, &made);
  if (made != 0) GTEST_SKIP() << "no mkfs.ext4";
  const std::string mountPoint = dir_.File("mnt");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  // Mounted in a mount namespace of its own, so that the mount ends with the child.
  const int status = testing::RunInChild([&] {
    // Making / private and recursive keeps the child's mount from propagating outside its
    // namespace; the codes 100 and 101 mark a host without these rights and lead to a skip.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 100;
    if (mount(first_.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0) return 101;
    const std::string program = mountPoint + "/program";
    const int fd = open(program.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
    if (fd < 0) return 102;
    close(fd);
    std::vector<UniqueFd> held;
    // The program lies on the mounted partition, so kRunningFromPartition is expected. With the
    // test binary itself as the program, the mounted partition is only in use and answers
    // kCannotLock.
    const int onIt = LockPartitionRange(loop_->Path(), kFirstStart, kFirstSize, &held, program);
    const int elsewhere = LockPartitionRange(loop_->Path(), kFirstStart, kFirstSize, &held, "/proc/self/exe");
    // The descriptors are closed before unmounting.
    held.clear();
    umount(mountPoint.c_str());
    return onIt == kRunningFromPartition && elsewhere == kCannotLock ? 0 : 1;
  });
  if (status == 100 || status == 101) GTEST_SKIP() << "cannot mount here (" << status << ")";
  EXPECT_EQ(status, 0);
}

TEST_F(PartitionLockTest, TheKernelRefusesANewTableWhileAPartitionIsInUse) {
  int token = -1;
  ASSERT_EQ(locks_.Lock(loop_->Path(), kFirstStart, kFirstSize, &token), kOk);
  // Our own exclusive open of the first partition is enough for the kernel to refuse to reread the
  // table.
  EXPECT_FALSE(RereadPartitionTable(loop_->Path()));
  locks_.Unlock(token);
  EXPECT_TRUE(RereadPartitionTable(loop_->Path()));
}

TEST_F(PartitionLockTest, ATableChangeReachesTheKernelWhileOnlyWeHoldThePartition) {
  HostPlatform platform;
  platform.SetDiskArguments({loop_->Path()});
  int token = -1;
  // The drive letter plays no part: only the kernel's answer decides whether a restart is needed.
  const Volume volume{0, kFirstStart, kFirstSize, 'C'};
  ASSERT_EQ(platform.LockVolume(volume, &token), kOk);
  {
    HoldingProcess other([&] { return TakeExclusiveOpen(second_); });
    ASSERT_TRUE(other.Holding());
    // While another process holds the second partition, the change cannot reach the kernel, and
    // false means a restart is needed.
    EXPECT_FALSE(platform.ApplyVolumeChange(volume));
  }
  // Unlike the bare RereadPartitionTable of the test above, ApplyVolumeChange succeeds while this
  // platform itself still holds the first partition.
  EXPECT_TRUE(platform.ApplyVolumeChange(volume));
  platform.UnlockVolume(token);
}

}  // namespace
}  // namespace sorvane::host
