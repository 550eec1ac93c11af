// The resize meeting bad sectors, Cancel, failing writes, volumes it must not change, and the Dual Boot files.
#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/fat/fat_resize.h"
#include "tests/fat_resize/resize_fixtures.h"
#include "tests/support/crash_states.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

// A FAT16 volume of 20 cylinders (2 KiB clusters) on a disk of 40, with data at both ends.
ResizeDisk StandardDisk(const TempDir& dir, const std::string& name = "disk.img") {
  // "-s 4" gives clusters of four 512-byte sectors; the last argument leaves 20 clusters for the
  // files PlaceDataAtBothEnds puts at the volume's end.
  ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File(name), {40, 20, 16, 0x06, "-s 4"}, 20);
  return d;
}

TEST(FatResizeFaults, BadSectorsInTheAddedAreaBecomeBadClusters) {
  TempDir dir;
  ResizeDisk d = StandardDisk(dir);
  const Manifest before = ReadManifest(d.disk.image, d.disk.start);
  const RawFatLayout old = ReadRawLayout(d.disk);
  const uint32_t newSize = d.PartitionSizeForCylinders(30);
  // Two bad sectors past the old end, one of them in the middle of a cluster.
  const uint32_t first = old.totalSectors + 1000, second = old.totalSectors + 5001;
  FaultyDisk faults;
  // The plan takes sectors of the whole image, so the partition start is added to each.
  faults.plan().badSectors = {{d.disk.start + first, 50}, {d.disk.start + second, 50}};
  ASSERT_EQ(ResizeOnImage(d, newSize), kOk);
  ExpectResized(d, {newSize, 0x04, 16}, before);
  const RawFatLayout now = ReadRawLayout(FatDisk{d.disk.image, d.disk.start, newSize});
  // DataOffset and volume are byte offsets in the image, so the difference over 512 is the volume
  // sector where cluster 2 begins.
  const uint64_t dataStart = (now.DataOffset() - now.volume) / 512;
  for (uint32_t sector : {first, second}) {
    // The data area starts at cluster 2: with dataStart 100 and 4 sectors per cluster, sector 1100
    // gives (1100 − 100) / 4 + 2 = 252.
    const uint32_t cluster = static_cast<uint32_t>((sector - dataStart) / now.sectorsPerCluster + 2);
    // 0xFFF7 is the FAT16 bad-cluster mark.
    EXPECT_EQ(GetRawFat(FatDisk{d.disk.image, d.disk.start, newSize}, now, cluster), 0xFFF7u) << sector;
    // The log line must match exactly, two spaces before the cluster included.
    EXPECT_NE(LastResizeLog().find("Bad sector: " + std::to_string(sector) + "  (cluster " + std::to_string(cluster) + ")"),
              std::string::npos);
  }
}

TEST(FatResizeFaults, BadClusterWhereTheNewSystemAreaGoesIsRefusedBeforeAnyWrite) {
  TempDir dir;
  ResizeDisk d = MakeResizeDisk(dir.File("disk.img"), {40, 20, 16, 0x06, "-s 4"});
  const RawFatLayout l = ReadRawLayout(d.disk);
  // Cluster 3 is marked bad in the old FAT before the resize starts.
  SetRawFat(d.disk, l, 3, 0xFFF7);
  const std::string digest = FileDigest(d.disk.image);
  WriteRecorder recorder;
  // Grown this far, the FAT covers clusters 2 .. 3.
  EXPECT_EQ(ResizeOnImage(d, d.PartitionSizeForCylinders(36), true), kFatBadSectorInArea);
  // An empty recording and an unchanged digest together show the refusal comes before the first
  // write.
  EXPECT_TRUE(recorder.landed().empty());
  EXPECT_EQ(FileDigest(d.disk.image), digest);
}

// The progress calls of a resize run to its end on a copy: where Cancel was offered, and where the phases
// begin.
struct ProgressTrace {
  // flags[i] is the flag word passed with records[i]; bit 0 set means Cancel was offered at that
  // call.
  std::vector<ProgressRecord> records;
  std::vector<uint32_t> flags;
  // 1-based number of the first call that matches.
  uint64_t First(bool (*match)(const ProgressRecord&, uint32_t)) const {
    // Counting from 1 lets 0 mean no match, and the result can be passed straight on as the
    // cancelAt call number of ResizeOnImage.
    for (size_t i = 0; i < records.size(); ++i) {
      if (match(records[i], flags[i])) return i + 1;
    }
    return 0;
  }
};

ProgressTrace TraceResize(const ResizeDisk& d, uint32_t newSize) {
  TempDir dir;
  ResizeDisk copy = d;
  // Both the image and the argument the engine opens point at the copy, so d's own image is
  // untouched by the trace.
  copy.disk.image = copy.argument = dir.File("trace.img");
  CopyImage(d.disk.image, copy.disk.image);
  EXPECT_EQ(ResizeOnImage(copy, newSize), kOk);
  // The trace is taken from the shared UI state, which the next ResizeOnImage resets.
  return {TheUi().progress, TheUi().progressFlags};
}

TEST(FatResizeFaults, CancelDuringTheSurfaceTestRestoresTheTable) {
  TempDir dir;
  ResizeDisk d = StandardDisk(dir);
  const Manifest before = ReadManifest(d.disk.image, d.disk.start);
  const std::string table = SfdiskTable(d.disk.image);
  const uint32_t newSize = d.PartitionSizeForCylinders(30);
  const ProgressTrace trace = TraceResize(d, newSize);
  // The surface test: Cancel offered once the first check is done.
  const uint64_t at = trace.First([](const ProgressRecord& r, uint32_t f) { return r.Phase[0] == 100 && (f & 1) != 0; });
  ASSERT_NE(at, 0u);
  EXPECT_GE(trace.records[at - 1].Phase[1], 2) << "the surface test fills phase 2 from 2 %";
  // Cancel is pressed at exactly the call the trace found, on the real image this time.
  ASSERT_EQ(ResizeOnImage(d, newSize, false, at), kCancelled);
  // After a Cancel, sfdisk must read the partition table just as it did before the resize.
  EXPECT_EQ(SfdiskTable(d.disk.image), table);
  ExpectVolumeIntact(d.disk.image, d.disk.start, d.disk.count, before);
}

TEST(FatResizeFaults, CancelDuringTheFirstCheckChangesNothing) {
  TempDir dir;
  const ResizeDisk d = RichResizeDisk(dir.File("rich.img"), {"FAT16", 16, 0x06, 20, 4}, 40);
  const std::string digest = FileDigest(d.disk.image);
  WriteRecorder recorder;
  // Cancel at the first progress call comes inside the first check, before any write.
  EXPECT_EQ(ResizeOnImage(d, d.PartitionSizeForCylinders(30), false, 1), kCancelled);
  EXPECT_TRUE(recorder.landed().empty());
  EXPECT_EQ(FileDigest(d.disk.image), digest);
}

TEST(FatResizeFaults, NoCancelOnceTheTableIsFinal) {
  TempDir dir;
  const ResizeDisk d = RichResizeDisk(dir.File("rich.img"), {"FAT16", 16, 0x06, 20, 4}, 40);
  const Manifest before = ReadManifest(d.disk.image, d.disk.start);
  // From 20 cylinders, 30 grows the volume and 14 shrinks it.
  for (uint32_t cylinders : {30u, 14u}) {
    SCOPED_TRACE(cylinders);
    const uint32_t newSize = d.PartitionSizeForCylinders(cylinders);
    const ProgressTrace trace = TraceResize(d, newSize);
    // Cancel is offered in the first check, and in the surface test of the sectors a grow adds.
    bool offered = false;
    for (size_t i = 0; i < trace.records.size(); ++i) {
      if ((trace.flags[i] & 1) == 0) continue;
      offered = true;
      const ProgressRecord& r = trace.records[i];
      const bool firstCheck = r.Phase[0] < 100;
      // Only a grow adds sectors to test, so the surface test is accepted for the 30-cylinder case
      // alone.
      const bool surfaceTest = r.Phase[0] == 100 && r.Phase[1] >= 2 && r.Phase[2] == 0 && cylinders == 30;
      EXPECT_TRUE(firstCheck || surfaceTest) << "Cancel offered at call " << i + 1;
    }
    EXPECT_TRUE(offered);
    // The user presses Cancel during the final check, and on every later call: the resize ends as done.
    const uint64_t finalCheck = trace.First([](const ProgressRecord& r, uint32_t) { return r.Phase[2] == 100; });
    ASSERT_NE(finalCheck, 0u);
    TempDir caseDir;
    ResizeDisk copy = d;
    copy.disk.image = copy.argument = caseDir.File("disk.img");
    CopyImage(d.disk.image, copy.disk.image);
    EXPECT_EQ(ResizeOnImage(copy, newSize, false, finalCheck), kOk);
    // The grow ends as type 0x04 and the shrink as 0x01, the MBR types for FAT16 under 32 MB and
    // for FAT12; the FAT width is left unchecked.
    ExpectResized(copy, {newSize, static_cast<uint8_t>(cylinders == 30 ? 0x04 : 0x01)}, before);
  }
}

TEST(FatResizeFaults, AFailingWriteWhileClustersMoveLeavesTheOldVolumeWhole) {
  TempDir dir;
  ResizeDisk d = StandardDisk(dir);
  const Manifest before = ReadManifest(d.disk.image, d.disk.start);
  const std::string table = SfdiskTable(d.disk.image);
  // Each case fails a different write of the cluster moves that the shrink to 10 cylinders needs.
  for (uint64_t k : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(testing::Message() << "write " << k << " fails");
    TempDir caseDir;
    ResizeDisk copy = d;
    copy.disk.image = copy.argument = caseDir.File("disk.img");
    CopyImage(d.disk.image, copy.disk.image);
    FaultyDisk faults;
    faults.plan().failingWrite = k;
    EXPECT_EQ(ResizeOnImage(copy, copy.PartitionSizeForCylinders(10)), 49);
    EXPECT_EQ(SfdiskTable(copy.disk.image), table);
    // The volume is checked at the old sector count, since the table must still give the old size.
    ExpectCleanAfterCrash(copy.disk.image, copy.disk.start, copy.disk.count, before);
  }
}

TEST(FatResizeFaults, OnlyVolumesOf512ByteSectorsAreResized) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  // 40 cylinders of 16 × 63 = 1008 sectors of 512 bytes.
  MakeSparseImage(image, 40ull * 1008 * 512);
  FdiskClassic(image, 16, 63, {{'p', 1, 19, 0x06}});
  // mkfs.fat counts its offset in the volume's own sectors.
  RunShell("mkfs.fat -F 16 -S 1024 -s 1 --offset 504 -n BIGSECT " + Quote(image) + " 9576 >/dev/null");
  const std::string digest = FileDigest(image);
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = FatPartition();
  ASSERT_NE(p, nullptr);
  // A factor of 2 is 1024-byte volume sectors over 512-byte disk sectors.
  ASSERT_EQ(p->FsSectFactor, 2);
  // Every entry point refuses: the operation mask, both limit queries and the resize itself.
  EXPECT_EQ(p->OpsAllowed & kOpResize, 0);
  FatResizeLimits fat{};
  EXPECT_EQ(GetFatResizeLimits(p, &fat), kNotSupported);
  ResizeLimits limits{};
  EXPECT_EQ(enGetResizeLimits(p, &limits), kNotSupported);
  EXPECT_EQ(ResizeFat(p, 30 * 1008), kNotSupported);
  engine.close();
  EXPECT_EQ(FileDigest(image), digest);
}

TEST(FatResizeFaults, DualBootFilesFollowTheResize) {
  TempDir dir;
  ResizeDisk d = StandardDisk(dir);
  const std::vector<uint8_t> boot = ReadBytes(d.disk.image, uint64_t{d.disk.start} * 512, 512);
  MakeDir(d.disk.image, d.disk.start, "OS2");
  MakeDir(d.disk.image, d.disk.start, "OS2/SYSTEM");
  const std::string tail = "the rest of the saved boot record";
  PutFile(d.disk.image, d.disk.start, "OS2/SYSTEM/BOOT.OS2", std::string(boot.begin(), boot.end()) + tail);
  // Only 300 bytes, shorter than a sector, so it must stay as it is.
  PutFile(d.disk.image, d.disk.start, "OS2/SYSTEM/BOOT.DOS", std::string(boot.begin(), boot.begin() + 300));
  const Manifest before = ReadManifest(d.disk.image, d.disk.start);
  const uint32_t newSize = d.PartitionSizeForCylinders(30);
  ASSERT_EQ(ResizeOnImage(d, newSize), kOk);
  const std::vector<uint8_t> now = ReadBytes(d.disk.image, uint64_t{d.disk.start} * 512, 512);
  const std::string os2 = Mtools(d.disk, "mtype", "::/OS2/SYSTEM/BOOT.OS2");
  // BOOT.OS2's first 512 bytes must match the boot sector the resize wrote.
  EXPECT_EQ(std::vector<uint8_t>(os2.begin(), os2.begin() + 512), now);
  EXPECT_EQ(os2.substr(512), tail);
  // Every other file as before; the short BOOT.DOS is left alone.
  Manifest expected = before, after = ReadManifest(d.disk.image, d.disk.start);
  for (Manifest* m : {&expected, &after}) {
    // BOOT.OS2 changes by design, so it is taken out of both manifests before they are compared.
    std::erase_if(m->entries, [](const ManifestEntry& e) { return e.path == "/OS2/SYSTEM/BOOT.OS2"; });
  }
  EXPECT_EQ(ManifestDifferences(expected, after), "");
  // fsck.fat has to pass the volume at its new size.
  EXPECT_EQ(FsckFat(d.disk.image, d.disk.start, newSize).status, 0);
}

}  // namespace
