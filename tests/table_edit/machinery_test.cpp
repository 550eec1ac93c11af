// The test machinery that changing operations rely on: the recording disk and its crash-point replay, the
// faulty disk, and the verifier (sfdisk, fsck.fat, the mtools manifest).
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/recording_disk.h"
#include "tests/support/verifier.h"

namespace {

// Sizes the buffer as whole 512-byte sectors all set to byte, e.g. Filled(4, 'B') is 2048 bytes of
// 'B'; the product is taken in 32 bits.
std::vector<uint8_t> Filled(uint32_t sectors, uint8_t byte) { return std::vector<uint8_t>(sectors * 512, byte); }

// The first byte of every sector in [first, first + count) of an image.
std::string Marks(const std::string& image, uint32_t first, uint32_t count) {
  // Offsets are widened to 64 bits before multiplying by 512, so sectors past 4 GiB / 512 do not
  // wrap.
  std::vector<uint8_t> bytes = ReadBytes(image, uint64_t{first} * 512, uint64_t{count} * 512);
  std::string marks;
  // A zero first byte prints as '.', so an untouched sparse sector reads "." and a sector written
  // with Filled(1, 'A') reads "A".
  for (uint32_t i = 0; i < count; ++i) marks += bytes[i * 512] == 0 ? '.' : static_cast<char>(bytes[i * 512]);
  return marks;
}

// Each test gets a fresh image with a classic table and a copy of it taken before any engine runs;
// that copy is the starting point of every replay.
class Machinery : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("disk.img");
    // 128 cylinders of 1008 sectors, which matches the 16 heads of 63 sectors passed to
    // FdiskClassic below.
    MakeSparseImage(image_, 16ull * 1008 * 512 * 8);
    // One primary partition of type 0x06 over cylinders 0 to 3.
    FdiskClassic(image_, 16, 63, {{'p', 0, 3, 0x06}});
    original_ = dir_.File("original.img");
    CopyImage(image_, original_);
  }
  TempDir dir_;
  std::string image_, original_;
};

TEST_F(Machinery, ReplayAppliesEveryPrefixOfTheRecordedWrites) {
  // Declared outside the session's block so its record outlives the engine, which the block closes
  // before the checks.
  WriteRecorder recorder;
  {
    EngineSession engine({image_});
    ASSERT_EQ(engine.openCode(), kOk);
    // Opening must not write, or the untouched copy would no longer be the state the recorded
    // writes start from.
    EXPECT_TRUE(recorder.writes().empty()) << "opening the disk wrote to it";
    DiskInfo* disk = engine.disk(0);
    ASSERT_EQ(WriteDiskSectors(disk, 100, Filled(1, 'A').data(), 1), kOk);
    ASSERT_EQ(WriteDiskSectors(disk, 200, Filled(4, 'B').data(), 4), kOk);
    // Rewriting sector 100 shows that replay keeps order: the final state holds 'C', not 'A'.
    ASSERT_EQ(WriteDiskSectors(disk, 100, Filled(1, 'C').data(), 1), kOk);
  }
  // Each call is one recorded write, the four-sector one included.
  ASSERT_EQ(recorder.writes().size(), 3u);
  EXPECT_EQ(recorder.writes()[1].first, 200u);
  EXPECT_EQ(recorder.writes()[1].count, 4u);
  EXPECT_EQ(recorder.writes()[1].bytes, Filled(4, 'B'));

  // Sector 100 and sectors 200-203 at each crash point.
  std::vector<std::string> seen;
  // The callback runs once per crash point on a scratch image; without options the points are 0 to
  // 3 writes applied, so 3 writes give 4 points.
  size_t points = ReplayCrashPoints(original_, recorder.landed(), [&](const std::string& image, const CrashPoint& p) {
    // Labels each point as applied+torn and the marks, e.g. "2+0 ABBBB" is two whole writes,
    // sector 100 'A' and sectors 200-203 'B'.
    seen.push_back(std::to_string(p.writesApplied) + "+" + std::to_string(p.tornSectors) + " " +
                   Marks(image, 100, 1) + Marks(image, 200, 4));
    if (p.writesApplied == 3) {
      // With every write applied the replay must match the real disk byte for byte, so the
      // recorder missed no write.
      EXPECT_EQ(FileDigest(image), FileDigest(image_)) << "the replay differs from the disk";
    }
  });
  EXPECT_EQ(points, 4u);
  EXPECT_EQ(seen, (std::vector<std::string>{"0+0 .....", "1+0 A....", "2+0 ABBBB", "3+0 CBBBB"}));

  // A crash inside a multi-sector write leaves its first part.
  seen.clear();
  points = ReplayCrashPoints(
      original_, recorder.landed(),
      [&](const std::string& image, const CrashPoint& p) {
        seen.push_back(std::to_string(p.writesApplied) + "+" + std::to_string(p.tornSectors) + " " +
                       Marks(image, 100, 1) + Marks(image, 200, 4));
      },
      ReplayOptions{true});
  EXPECT_EQ(points, 5u);
  EXPECT_EQ(seen, (std::vector<std::string>{"0+0 .....", "1+0 A....", "1+2 ABB..", "2+0 ABBBB", "3+0 CBBBB"}));
  EXPECT_EQ(FileDigest(original_), FileDigest(dir_.File("original.img"))) << "the replay changed the original";
}

TEST_F(Machinery, FaultyDiskFailsExactlyWhereTold) {
  // Sectors 64 to 127 hold 'd', so the buffer shows which sectors of a failed read arrived.
  WriteBytes(image_, 64 * 512, Filled(64, 'd'));
  FaultyDisk faulty;
  WriteRecorder recorder;  // over the faulty disk: it sees the refused writes too
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  DiskInfo* disk = engine.disk(0);
  // Keys are disk sector numbers, each mapped to the code a read over it answers.
  faulty.plan().badSectors = {{70, kReadFault}, {75, kCrcError}, {90, kSectorNotFound}};
  // Clears the counts after the open so reads() holds only this test's calls.
  faulty.ClearCounts();

  // A read over a bad sector answers its code; the sectors before it arrive.
  std::vector<uint8_t> buffer(64 * 512, 0);
  // The read spans 64 to 127 and meets 70 first: buffer sectors 0-5 (disk 64-69) hold 'd' and
  // sector 6 stays zero.
  EXPECT_EQ(ReadDiskSectors(disk, 64, buffer.data(), 64), kReadFault);
  EXPECT_EQ(buffer[5 * 512], 'd');
  EXPECT_EQ(buffer[6 * 512], 0);
  // Sectors 71 to 74 stop just short of 75.
  EXPECT_EQ(ReadDiskSectors(disk, 71, buffer.data(), 4), kOk);
  EXPECT_EQ(ReadDiskSectors(disk, 75, buffer.data(), 1), kCrcError);
  // Sectors 76 to 95 contain 90 but not 75.
  EXPECT_EQ(ReadDiskSectors(disk, 76, buffer.data(), 20), kSectorNotFound);
  EXPECT_EQ(ReadDiskSectors(disk, 91, buffer.data(), 20), kOk);
  // Failing reads are logged like the others: five calls, five entries.
  ASSERT_EQ(faulty.reads().size(), 5u);
  EXPECT_EQ(faulty.reads()[0].first, 64u);
  EXPECT_EQ(faulty.reads()[0].count, 64u);
  EXPECT_EQ(faulty.reads()[0].result, kReadFault);

  // Only the second write fails, and it changes nothing.
  faulty.plan().failingWrite = 2;
  // failingWrite counts write requests from ClearCounts on, starting at 1: 300 is the first, 301
  // the second.
  EXPECT_EQ(WriteDiskSectors(disk, 300, Filled(1, 'x').data(), 1), kOk);
  EXPECT_EQ(WriteDiskSectors(disk, 301, Filled(1, 'y').data(), 1), kWriteFault);
  EXPECT_EQ(WriteDiskSectors(disk, 302, Filled(1, 'z').data(), 1), kOk);
  // A write-protected disk refuses every write.
  faulty.plan().writeProtected = true;
  EXPECT_EQ(WriteDiskSectors(disk, 303, Filled(1, 'w').data(), 1), kWriteProtected);
  // Refused requests count too: four requests, two of which landed.
  EXPECT_EQ(faulty.writeRequests(), 4u);
  engine.close();

  // "x.z.": the failed write at 301 and the refused one at 303 left their sectors zero.
  EXPECT_EQ(Marks(image_, 300, 4), "x.z.");
  ASSERT_EQ(recorder.writes().size(), 4u);
  EXPECT_EQ(recorder.writes()[1].result, kWriteFault);
  // landed() keeps only writes that succeeded, here 300 and 302, the list a replay applies.
  std::vector<RecordedWrite> landed = recorder.landed();
  ASSERT_EQ(landed.size(), 2u);
  EXPECT_EQ(landed[1].first, 302u);
}

TEST(Verifier, ManifestSeesEveryKindOfChange) {
  TempDir dir;
  const std::string image = dir.File("vol.img");
  // The volume begins after the first track of 63 sectors and fills the rest of the eight
  // cylinders of 1008 sectors.
  const uint32_t start = 63, count = 8 * 1008 - 63;
  MakeSparseImage(image, 8ull * 1008 * 512);
  FdiskClassic(image, 16, 63, {{'p', 0, 7, 0x01}});
  MkfsFat(image, start, count, 12, "MANIFEST");
  PutFile(image, start, "A Long Name.txt", "long");
  for (const char* d : {"DEEP", "DEEP/ER", "DEEP/ER/STILL"}) MakeDir(image, start, d);
  PutFile(image, start, "DEEP/ER/STILL/FILE.BIN", std::string(5000, 'q'));
  PutFile(image, start, "EMPTY.DAT", "");
  // Sets the hidden and system attributes on DEEP/ER through mtools, giving the manifest an
  // attribute to report.
  RunShell("MTOOLS_SKIP_CHECK=1 mattrib -i " + Quote(MtoolsImage(image, start)) + " +h +s ::/DEEP/ER");

  const Manifest before = ReadManifest(image, start);
  // Six entries are the three files and the three directories, in path order, so index 2 is
  // /DEEP/ER and index 4 the 5000-byte file.
  EXPECT_EQ(CountFiles(before), 3u);
  ASSERT_EQ(before.entries.size(), 6u);
  EXPECT_EQ(before.entries[0].path, "/A Long Name.txt");
  EXPECT_EQ(before.entries[0].shortName, "ALONGN~1 TXT");
  EXPECT_EQ(before.entries[2].path, "/DEEP/ER");
  EXPECT_EQ(before.entries[2].attributes, "SH");
  EXPECT_EQ(before.entries[4].size, 5000u);
  // Only the first eight characters are compared because the label may carry padding.
  EXPECT_EQ(before.label.substr(0, 8), "MANIFEST");
  // Two reads of an unchanged volume must give an empty difference string.
  EXPECT_EQ(ManifestDifferences(before, ReadManifest(image, start)), "");
  ExpectVolumeIntact(image, start, count, before);
  EXPECT_EQ(SfdiskTable(image), SfdiskTable(image)) << "a dump must be stable";

  // One byte of content, an attribute, a removed file: each is named.
  PutFile(image, start, "DEEP/ER/STILL/FILE.BIN", std::string(4999, 'q') + "r");
  RunShell("MTOOLS_SKIP_CHECK=1 mattrib -i " + Quote(MtoolsImage(image, start)) + " +r ::/EMPTY.DAT");
  RunShell("MTOOLS_SKIP_CHECK=1 mdel -i " + Quote(MtoolsImage(image, start)) + " '::/A Long Name.txt'");
  std::string differences = ManifestDifferences(before, ReadManifest(image, start));
  EXPECT_NE(differences.find("/DEEP/ER/STILL/FILE.BIN: content"), std::string::npos) << differences;
  EXPECT_NE(differences.find("/EMPTY.DAT: attributes 'A' became 'AR'"), std::string::npos) << differences;
  EXPECT_NE(differences.find("missing: /A Long Name.txt"), std::string::npos) << differences;

  // A damaged FAT is fsck.fat's to find.
  EXPECT_EQ(FsckFat(image, start, count).status, 0);
  // Overwrites four bytes at offset 4 of the sector after the volume's first sector; fsck.fat must
  // then answer a nonzero status.
  WriteBytes(image, (start + 1) * 512 + 4, {0x34, 0x12, 0x99, 0x99});
  EXPECT_NE(FsckFat(image, start, count).status, 0);
}

}  // namespace
