/*
 * Tests HostPlatform, the layer that turns disk arguments into opened disks with a geometry, locks
 * whole disks and volumes, reports problems and restarts, and maps signals to break kinds. Each
 * test builds sparse images in a TempDir, passes them to SetDiskArguments and then works by disk
 * index. A forked HoldingProcess probes from outside whether a lock is held. Captured stdout and
 * stderr show that the layer prints nothing, while NoticeCapture collects its lines.
 */
#include "engine/host/host_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "engine/api/result_codes.h"
#include "tests/host/host_test_support.h"
#include "tests/support/disk_image.h"
#include "tests/support/notice_capture.h"

namespace sorvane::host {
namespace {


constexpr uint64_t kMiB = 1024 * 1024;

// Each test gets a fresh directory and a fresh platform, so the disk arguments of one test never
// reach another.
class HostPlatformTest : public ::testing::Test {
 protected:
  std::string Image(const std::string& name, uint64_t megabytes) {
    const std::string path = dir_.File(name);
    MakeSparseImage(path, megabytes * kMiB);
    return path;
  }
  TempDir dir_;
  HostPlatform platform_;
};

TEST_F(HostPlatformTest, DisksOpenInArgumentOrderWithTheirGeometry) {
  const std::string plain = Image("plain.img", 600);
  const std::string given = Image("given.img", 8);
  const std::string colon = Image("a:b.img", 8);
  const std::string classic = Image("classic.img", 64);
  FdiskClassic(classic, 64, 32, {{'p', 0, 9}});

  // The ":4/17" suffix gives heads and sectors and is taken off the name, while the colon inside
  // "a:b.img" stays part of the expected name.
  platform_.SetDiskArguments({plain, given + ":4/17", colon, classic});
  struct Expected {
    std::string name;
    DiskGeometry geometry;
  };
  // 8 MiB is 16384 sectors, so the BIOS translation gives 16 x 63 and 16384 / 1008 = 16 cylinders;
  // for the fdisk image, 131072 sectors at 64 x 32 = 2048 make 64 cylinders.
  const Expected expected[] = {
      {plain, {600 * 2048 / (32 * 63), 32, 63}},  // BIOS translation of 600 MiB
      {given, {8 * 2048 / (4 * 17), 4, 17}},
      {colon, {8 * 2048 / (16 * 63), 16, 63}},
      {classic, {64, 64, 32}},  // from the table
  };
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    OpenedDisk disk;
    ASSERT_EQ(platform_.OpenDisk(n, &disk), kOk);
    ASSERT_TRUE(disk.Device);
    EXPECT_EQ(disk.Name, expected[n].name);
    EXPECT_EQ(disk.Geometry.Cylinders, expected[n].geometry.Cylinders);
    EXPECT_EQ(disk.Geometry.Heads, expected[n].geometry.Heads);
    EXPECT_EQ(disk.Geometry.SectsPerTrack, expected[n].geometry.SectsPerTrack);
  }
  OpenedDisk none;
  // Index 4 is past the four arguments and -1 is below them; both answer kNoSuchDisk.
  EXPECT_EQ(platform_.OpenDisk(4, &none), kNoSuchDisk);
  EXPECT_EQ(platform_.OpenDisk(-1, &none), kNoSuchDisk);
}

TEST_F(HostPlatformTest, BadArgumentsAnswerCodesWithALineEach) {
  const std::string image = Image("disk.img", 1);
  const std::string missing = dir_.File("missing.img");
  NoticeCapture notices;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const std::string second = Image("second.img", 1), third = Image("third.img", 1);
  // Failing arguments keep their slots: index 0 answers kBadArgument and the missing file at index
  // 1 answers kUnknownUnit. The rejected ":0/63" argument is not counted as the same disk, so the
  // plain image at index 2 opens and gets no same-disk line.
  platform_.SetDiskArguments({image + ":0/63", missing, image, second, third});
  OpenedDisk disk;
  EXPECT_EQ(platform_.OpenDisk(0, &disk), kBadArgument);
  EXPECT_EQ(platform_.OpenDisk(1, &disk), kUnknownUnit);
  EXPECT_EQ(platform_.OpenDisk(2, &disk), kOk);
  EXPECT_EQ(platform_.OpenDisk(4, &disk), kNoSuchDisk);  // only four disks are taken
  // The layer prints nothing itself: the lines go to the front end's notice sink.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::string lines = notices.Text(Notice::DiskProblem);
  // The surplus argument's line comes first, then the two failing disks in argument order.
  EXPECT_EQ(lines, third + ": not used: at most four disks can be named\n" + image +
                       ":0/63: geometry must be HEADS/SECTORS with 1-255 heads and 1-63 sectors\n" + missing +
                       ": No such file or directory\n");
}

// One disk under two names would be listed twice, and each list written back over the other's changes.
TEST_F(HostPlatformTest, TheSameDiskNamedAgainIsLeftOutWithALine) {
  const std::string image = Image("disk.img", 1);
  const std::string other = Image("other.img", 1);
  const std::string symlinked = dir_.File("link.img"), hardLinked = dir_.File("hard.img");
  ASSERT_EQ(symlink(image.c_str(), symlinked.c_str()), 0);
  ASSERT_EQ(link(image.c_str(), hardLinked.c_str()), 0);
  const std::string dotted = dir_.File(".") + "/disk.img";
  NoticeCapture notices;
  // Sameness goes by the file, not by its spelling. A symbolic link, a hard link, a path through
  // "." and a literal repeat are each left out. The kept disks close up, so "other" moves to index
  // 1 and index 2 is empty. Each line names the argument that was kept.
  platform_.SetDiskArguments({image, symlinked, other, hardLinked, dotted + ":16/63", other});
  OpenedDisk disk;
  ASSERT_EQ(platform_.OpenDisk(0, &disk), kOk);
  EXPECT_EQ(disk.Name, image);
  ASSERT_EQ(platform_.OpenDisk(1, &disk), kOk);
  EXPECT_EQ(disk.Name, other);
  EXPECT_EQ(platform_.OpenDisk(2, &disk), kNoSuchDisk);
  const std::string same = ": not used: the same disk as ";
  EXPECT_EQ(notices.Text(Notice::DiskProblem), symlinked + same + image + "\n" + hardLinked + same + image + "\n" +
                                                   dotted + ":16/63" + same + image + "\n" + other + same + other +
                                                   "\n");
}

// An operation holds the whole disk from its start to its end, also while it holds no volume, and is
// refused while another program holds it.
TEST_F(HostPlatformTest, AnOperationHoldsTheWholeDisk) {
  const std::string image = Image("disk.img", 1);
  platform_.SetDiskArguments({image});
  // Each call forks a child that asks for a non-blocking shared flock; the temporary
  // HoldingProcess ends with the full expression, so the child is reaped before the next step.
  const auto otherTakes = [&] {
    return testing::HoldingProcess([&] {
      const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
      return flock(fd, LOCK_SH | LOCK_NB) == 0;
    });
  };
  int disk = -1, volume = -1;
  ASSERT_EQ(platform_.LockDisk(0, &disk), kOk);
  ASSERT_EQ(platform_.LockVolume({0, 63, 1000, '#'}, &volume), kOk);  // shares the disk's hold
  platform_.UnlockVolume(volume);
  // The volume is unlocked but the disk is still locked, and the child still cannot get even a
  // shared flock, so the disk's hold outlasts the volume's.
  EXPECT_FALSE(otherTakes().Holding());
  platform_.UnlockDisk(disk);
  EXPECT_TRUE(otherTakes().Holding());

  testing::HoldingProcess other([&] {
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    return flock(fd, LOCK_SH | LOCK_NB) == 0;
  });
  ASSERT_TRUE(other.Holding());
  // A shared flock held by another process is enough to refuse the disk.
  EXPECT_EQ(platform_.LockDisk(0, &disk), kCannotLock);
  other.Release();
  EXPECT_EQ(platform_.LockDisk(0, &disk), kOk);
  platform_.UnlockDisk(disk);
  // Only one disk was named, so index 1 answers kUnknownUnit here, where OpenDisk answered
  // kNoSuchDisk.
  EXPECT_EQ(platform_.LockDisk(1, &disk), kUnknownUnit);
}

TEST_F(HostPlatformTest, VolumesOfImagesLockAndNeedNoRestart) {
  const std::string image = Image("disk.img", 1);
  platform_.SetDiskArguments({image});
  int token = -1;
  ASSERT_EQ(platform_.LockVolume({0, 63, 1000, '#'}, &token), kOk);
  EXPECT_FALSE(testing::HoldingProcess([&] {
                 const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
                 return flock(fd, LOCK_SH | LOCK_NB) == 0;
               }).Holding());
  // For an image, ApplyVolumeChange answers true, meaning no restart is needed.
  EXPECT_TRUE(platform_.ApplyVolumeChange({0, 63, 1000, 'C'}));
  platform_.UnlockVolume(token);
  EXPECT_TRUE(testing::HoldingProcess([&] {
                const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
                return flock(fd, LOCK_SH | LOCK_NB) == 0;
              }).Holding());
  EXPECT_EQ(platform_.LockVolume({1, 63, 1000, '#'}, &token), kUnknownUnit);

  uint32_t serial = 0;
  std::string label;
  // Index 3 was never named, so QueryVolume is expected to answer false.
  EXPECT_FALSE(platform_.QueryVolume(3, &serial, &label));
}

TEST_F(HostPlatformTest, PhysicalMemoryIsWhatTheKernelCounts) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  // Each read takes a key and a number, and ignore skips the rest of the line, such as " kB". The
  // loop stops at "MemTotal:" or when reading fails.
  uint64_t kilobytes = 0;
  while (meminfo >> key >> kilobytes && key != "MemTotal:") meminfo.ignore(1 << 10, '\n');
  ASSERT_EQ(key, "MemTotal:");
  // meminfo counts in units of 1024 bytes, so the byte count must be the kilobyte figure times
  // 1024.
  EXPECT_EQ(platform_.PhysicalMemory(), kilobytes * 1024);
}

TEST_F(HostPlatformTest, RestartTellsWhichDisksAndLeavesTheEndToTheFrontEnd) {
  // Asked to restart the machine or not, the layer only flushes and tells; it neither prints nor ends the
  // program, and never restarts the machine.
  for (const bool restartMachine : {true, false}) {
    // A new capture on each pass, so the count of one holds for each call rather than across both.
    NoticeCapture notices;
    ::testing::internal::CaptureStdout();
    DefaultPlatform().Restart({"/dev/sdb", "/dev/sdc"}, restartMachine);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(notices.Count(), 1u);
    // A single heading line is followed by each device on its own line, indented by two spaces.
    EXPECT_EQ(notices.Text(Notice::Restart),
              "Restart the machine so that the running system sees the new partition table of:\n"
              "  /dev/sdb\n"
              "  /dev/sdc\n");
  }
}

TEST_F(HostPlatformTest, RulesAreTheLinuxOnes) {
  const PlatformRules& rules = platform_.Rules();
  EXPECT_FALSE(rules.EndBeforeCylinder1024);
  EXPECT_FALSE(rules.ChainEndsPastCylinder1023);
  EXPECT_EQ(rules.FreeNullAnswer, kOk);
  EXPECT_FALSE(rules.AskBeforeConversion);
}

// It is written from a signal handler, so it is a volatile sig_atomic_t, the type C and C++ let a
// handler store into.
volatile sig_atomic_t breakKind = -1;
void RecordBreakKind(int kind) { breakKind = kind; }

TEST_F(HostPlatformTest, InterruptCancelsWhileTerminationAndHangUpAlsoEnd) {
  platform_.InstallBreakHandler(RecordBreakKind);
  const std::pair<int, int> cases[] = {{SIGINT, kBreakCancel}, {SIGTERM, kBreakEnd}, {SIGHUP, kBreakEnd}};
  for (const auto& [signalNumber, kind] : cases) {
    breakKind = -1;
    // raise does not return until the handler has returned, so breakKind can be checked right
    // after it.
    ASSERT_EQ(raise(signalNumber), 0);
    EXPECT_EQ(breakKind, kind) << signalNumber;
  }
  // Restores the default actions so that the handler does not stay installed for later tests.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, SIG_DFL);
}

TEST(DefaultPlatformTest, IsTheOneHostPlatform) {
  Platform& platform = DefaultPlatform();
  EXPECT_EQ(&platform, &DefaultPlatform());
  EXPECT_NE(dynamic_cast<HostPlatform*>(&platform), nullptr);
}

}  // namespace
}  // namespace sorvane::host
