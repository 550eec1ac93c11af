// The Dual Boot files get the volume's new layout fields in their saved boot sector, and only files that
// hold a boot sector of this volume are written.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/fat/dual_boot_files.h"
#include "engine/fat/fat_params.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"

namespace {

// Copies the bytes one for one into a string, so zero bytes inside a boot sector survive and a
// tail can be appended with +.
std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The volume's boot sector with the fields a resize changes set to other values.
std::vector<uint8_t> ChangedBoot(const std::vector<uint8_t>& boot) {
  std::vector<uint8_t> b = boot;
  // 123456 does not fit the 16-bit total, so the 16-bit field is set to 0, which under FAT means
  // the 32-bit count holds the size. The four fields are the ones a resize rewrites.
  PutLe16(b.data(), fat_boot::kRootEntries, 1024);
  PutLe16(b.data(), fat_boot::kTotalSects16, 0);
  PutLe32(b.data(), fat_boot::kTotalSects32, 123456);
  PutLe16(b.data(), fat_boot::kSectsPerFat, 77);
  return b;
}

int Patch(const FatDisk& disk, const std::vector<uint8_t>& boot) {
  EngineSession engine({disk.image});
  if (engine.openCode() != kOk) return engine.openCode();
  pi* p = FatPartition();
  int handle = -1;
  if (int rc = kvLogOpen(p, &handle)) return rc;
  // The boot sector passed here is the one the files are compared against, so every byte it
  // differs in from the volume's own shows up in the saved copies.
  const int rc = UpdateDualBootFiles(boot.data(), handle, p);
  const int closed = kvLogClose(handle);
  // A failing update wins over a failing close; otherwise the close's code is what the caller
  // sees.
  return rc != kOk ? rc : closed;
}

TEST(DualBootFiles, SavedBootSectorsFollowTheVolume) {
  TempDir dir;
  BuiltVolume v = BuildSmallVolume(dir.File("disk.img"));
  // The product is taken in 64 bits so a start far into a large image does not overflow before the
  // byte offset is formed.
  const std::vector<uint8_t> boot = ReadBytes(v.disk.image, uint64_t{v.disk.start} * 512, 512);
  // BOOT.OS2: the boot sector and more; BOOT.DOS: the boot sector alone, in lower case.
  const std::string tail = PatternContent("tail", 3000);
  MakeDir(v.disk.image, v.disk.start, "OS2");
  MakeDir(v.disk.image, v.disk.start, "OS2/SYSTEM");
  PutFile(v.disk.image, v.disk.start, "OS2/SYSTEM/BOOT.OS2", AsText(boot) + tail);
  // The loop below reads this file as BOOT.DOS, so the engine has to find it whatever its case.
  PutFile(v.disk.image, v.disk.start, "OS2/SYSTEM/boot.dos", AsText(boot));
  const std::vector<uint8_t> changed = ChangedBoot(boot);
  // The recorder is made before Patch runs, so it sees every write the update lands.
  WriteRecorder recorder;
  ASSERT_EQ(Patch(v.disk, changed), kOk);
  // One write for each of the two files.
  ASSERT_EQ(recorder.landed().size(), 2u);
  for (const char* name : {"BOOT.OS2", "BOOT.DOS"}) {
    SCOPED_TRACE(name);
    const std::string content = Mtools(v.disk, "mtype", std::string("::/OS2/SYSTEM/") + name);
    const std::vector<uint8_t> saved(content.begin(), content.begin() + 512);
    EXPECT_EQ(saved, changed) << "every copied field follows, the rest of the sector stays";
    if (std::string(name) == "BOOT.OS2") {
      EXPECT_EQ(content.substr(512), tail);
    }
  }
  // Each file takes a single write of count 1, so BOOT.OS2's 3000-byte tail is not written again.
  for (const RecordedWrite& w : recorder.landed()) EXPECT_EQ(w.count, 1u);
}

TEST(DualBootFiles, FilesThatHoldNoBootSectorOfThisVolumeAreLeftAlone) {
  TempDir dir;
  BuiltVolume v = BuildSmallVolume(dir.File("disk.img"));
  const std::vector<uint8_t> boot = ReadBytes(v.disk.image, uint64_t{v.disk.start} * 512, 512);
  std::vector<uint8_t> otherVolume = boot;
  // Every byte but the sectors-per-cluster field matches, so a file holding this sector passes the
  // signature and length checks but still must not count as this volume's.
  otherVolume[fat_boot::kSectsPerCluster] = 8;
  struct Case {
    const char* what;
    std::string os2, dos;  // empty: no such file
  };
  // The 300- and 511-byte contents fall short of a full sector, the 600 bytes of 'x' are long
  // enough but not a boot sector, and the last 510-byte case replaces the two signature bytes at
  // offsets 510 and 511 with zeros.
  const Case cases[] = {
      {"no Dual Boot files", "", ""},
      {"shorter than a sector", AsText(boot).substr(0, 300), AsText(boot).substr(0, 511)},
      {"text, and a boot sector without its signature", std::string(600, 'x'),
       AsText(boot).substr(0, 510) + std::string(2, '\0')},
      {"the boot sector of another volume", AsText(otherVolume), AsText(otherVolume) + "more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on its own copy, so files put by an earlier case are not there.
    TempDir caseDir;
    const std::string image = caseDir.File("disk.img");
    CopyImage(v.disk.image, image);
    FatDisk disk{image, v.disk.start, v.disk.count};
    // The first case makes no OS2 directory at all, so the lookup of the path itself has to fail
    // without a write.
    if (!c.os2.empty() || !c.dos.empty()) {
      MakeDir(image, disk.start, "OS2");
      MakeDir(image, disk.start, "OS2/SYSTEM");
    }
    if (!c.os2.empty()) PutFile(image, disk.start, "OS2/SYSTEM/BOOT.OS2", c.os2);
    if (!c.dos.empty()) PutFile(image, disk.start, "OS2/SYSTEM/BOOT.DOS", c.dos);
    const std::string digest = FileDigest(image);
    WriteRecorder recorder;
    EXPECT_EQ(Patch(disk, ChangedBoot(boot)), kOk);
    EXPECT_TRUE(recorder.landed().empty());
    // The digest confirms byte for byte what the empty recording says.
    EXPECT_EQ(FileDigest(image), digest);
  }
}

}  // namespace
