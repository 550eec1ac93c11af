/*
 * Builds the disk images the FAT resize tests run on: an MBR made by fdisk with one partition, a
 * volume from mkfs.fat or copied from a rich volume, and, on request, files at both ends of the
 * volume placed through mtools shell scripts. ResizeOnImage runs the engine's resize on such a
 * disk and keeps its log for LastResizeLog, and ResizeCrashCases lists the shapes the crash tests
 * replay. ReadMbrEntry and ExpectResized read the result back through the MBR, sfdisk, fsck.fat
 * and the file manifest.
 */
#include "tests/fat_resize/resize_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/fat/fat_resize.h"
#include "tests/fat_resize/vacate_fixtures.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_fat.h"
#include "tests/support/scripted_ui.h"

ResizeDisk MakeResizeDisk(const std::string& image, const ResizeDiskShape& shape) {
  ResizeDisk d;
  d.heads = shape.heads;
  d.sectors = shape.sectors;
  d.cylSects = static_cast<uint32_t>(shape.heads * shape.sectors);
  MakeSparseImage(image, uint64_t{shape.diskCylinders} * d.cylSects * 512);
  // The partition runs from cylinder 0 to the last of its cylinders.
  FdiskClassic(image, shape.heads, shape.sectors, {{'p', 0, shape.partitionCylinders - 1, shape.type, true}});
  // The volume begins after the first track of cylinder 0: with 16 heads and 63 sectors, 20
  // cylinders give 20 × 1008 − 63 = 20097 sectors starting at sector 63.
  d.disk = FatDisk{image, static_cast<uint32_t>(shape.sectors), shape.partitionCylinders * d.cylSects - shape.sectors};
  MkfsFat(image, d.disk.start, d.disk.count, shape.fatBits, "RESIZEME", shape.mkfsExtra);
  d.bytesPerCluster = ReadRawLayout(d.disk).bytesPerCluster;
  d.argument = image;
  // The geometry is named in the argument only when it is not 16/63, so the engine sees the same
  // geometry fdisk used.
  if (shape.heads != 16 || shape.sectors != 63) {
    d.argument += ":" + std::to_string(shape.heads) + "/" + std::to_string(shape.sectors);
  }
  return d;
}

ResizeDisk RichResizeDisk(const std::string& image, const VolumeShape& shape, uint32_t diskCylinders) {
  TempDir scratch;
  const std::string rich = scratch.File("rich.img");
  BuiltVolume v = BuildRichVolume(rich, shape);
  ResizeDisk d = MakeResizeDisk(image, {diskCylinders, shape.cylinders, shape.fatBits, shape.type, ""});
  // The copy below lands in the right place only when both disks put the volume at the same start
  // and size.
  EXPECT_EQ(d.disk.start, v.disk.start);
  EXPECT_EQ(d.disk.count, v.disk.count);
  // The rich volume's bytes overwrite the fresh mkfs.fat volume in place.
  CopyBytes(rich, uint64_t{v.disk.start} * 512, uint64_t{v.disk.count} * 512, image, uint64_t{d.disk.start} * 512);
  d.bytesPerCluster = v.bytesPerCluster;
  return d;
}

void FillVolume(const std::vector<std::string>& mtoolsLines) {
  TempDir scratch;
  const std::string script = scratch.File("fill.sh");
  std::ofstream out(script);
  // With set -e the script stops at the first failing command, so a failed mcopy makes RunShell
  // see the failure.
  out << "set -e\nexport MTOOLS_SKIP_CHECK=1\n";
  for (const std::string& line : mtoolsLines) out << line << "\n";
  out.close();
  RunShell("sh " + Quote(script));
}

std::string PutCommand(const ResizeDisk& d, const std::string& path, uint64_t size) {
  static int serial = 0;
  // The process id and a serial number keep the local files of different calls and processes
  // apart.
  const std::string local = "/tmp/sorvane-resize-put-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  // The content is written now, when the command is built, not when the script runs it.
  std::ofstream(local, std::ios::binary) << PatternContent(path, size);
  // The local copy is removed only when mcopy succeeded.
  return "mcopy -i " + Quote(MtoolsImage(d.disk.image, d.disk.start)) + " " + Quote(local) + " " + Quote(path) +
         " && rm -f " + Quote(local);
}

std::string PutFilesCommand(const ResizeDisk& d, const std::string& directory,
                            const std::vector<std::pair<std::string, uint64_t>>& files) {
  static int serial = 0;
  const std::string local = "/tmp/sorvane-resize-puts-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  std::filesystem::create_directory(local);
  std::string sources;
  for (const auto& [name, size] : files) {
    // Content is seeded by the full path in the volume, so two files of the same name in different
    // directories differ.
    std::ofstream(local + "/" + name, std::ios::binary) << PatternContent(directory + name, size);
    sources += " " + Quote(local + "/" + name);
  }
  return "mcopy -i " + Quote(MtoolsImage(d.disk.image, d.disk.start)) + sources + " " + Quote(directory) +
         " && rm -rf " + Quote(local);
}

namespace {

std::string Tool(const ResizeDisk& d, const std::string& tool, const std::string& args) {
  return tool + " -i " + Quote(MtoolsImage(d.disk.image, d.disk.start)) + " " + args;
}

}  // namespace

void PlaceDataAtBothEnds(const ResizeDisk& d, uint32_t tailClusters) {
  const uint64_t bpc = d.bytesPerCluster;
  FillVolume({Tool(d, "mmd", "::/HEAD"), Tool(d, "mmd", "::/HEAD/CHILD"), PutCommand(d, "::/HEAD/CHILD/A.TXT", 3 * bpc),
                 PutCommand(d, "::/Head file with a long name.txt", 2 * bpc + 1), PutCommand(d, "::/HEAD/B.BIN", 5 * bpc)});
  const uint64_t freeBytes = ListVolume(d.disk).freeBytes;
  // The filler must leave room for the tail files and more, so at least tailClusters + 4 clusters
  // must be free.
  ASSERT_GT(freeBytes, (tailClusters + 4) * bpc);
  // The filler takes all free space but tailClusters clusters, which pushes the TAIL files to the
  // volume's end; deleting it last leaves free space between the head and the tail. With 2048-byte
  // clusters and 20 tail clusters, the filler is 40960 bytes short of the free space.
  FillVolume({PutCommand(d, "::/FILLER.BIN", freeBytes - tailClusters * bpc),
                 Tool(d, "mmd", "::/TAIL"), Tool(d, "mmd", "::/TAIL/SUB"),
                 PutCommand(d, "::/TAIL/SUB/DEEP.TXT", bpc + 17),
                 PutCommand(d, "::/TAIL/FRAG1.BIN", 2 * bpc), PutCommand(d, "::/TAIL/GAP.BIN", bpc),
                 PutCommand(d, "::/TAIL/FRAG2.BIN", 2 * bpc), Tool(d, "mdel", "::/TAIL/GAP.BIN"),
                 // Fills the gap GAP.BIN left and continues after FRAG2.BIN.
                 PutCommand(d, "::/TAIL/Fragmented tail file.dat", 3 * bpc - 5),
                 PutCommand(d, "::/TAIL.TXT", 100), Tool(d, "mdel", "::/FILLER.BIN")});
}

namespace {
std::string& ResizeLog() {
  // One log shared by every ResizeOnImage call, replaced at each.
  static std::string log;
  return log;
}
}  // namespace

const std::string& LastResizeLog() { return ResizeLog(); }

ResizeDisk MakeDiskWithDataAtBothEnds(const std::string& image, const ResizeDiskShape& shape, uint32_t tailClusters) {
  ResizeDisk d = MakeResizeDisk(image, shape);
  PlaceDataAtBothEnds(d, tailClusters);
  return d;
}

int ResizeOnImage(const ResizeDisk& d, uint32_t newSize, bool direct, uint64_t cancelAt) {
  // The log and UI state are cleared so nothing from an earlier run, such as a Cancel call number,
  // carries over.
  ResizeLog().clear();
  ResetUi();
  TheUi().cancelAtProgressCall = cancelAt;
  EngineSession engine({d.argument});
  if (engine.openCode() != kOk) return engine.openCode();
  pi* p = FatPartition();
  // -1 tells the caller no FAT partition was found.
  if (p == nullptr) return -1;
  DiagnosticCapture log;
  const int rc = direct ? ResizeFat(p, newSize) : enResize(p, newSize);
  // The log is kept whatever the result, so callers can search it after a successful resize as
  // well.
  ResizeLog() = log.text();
  // A failure shows what the engine logged on the way.
  if (rc != kOk) {
    const std::string& text = log.text();
    // Only the last 3000 characters are printed.
    std::printf("engine log (last part) of a resize that answered %d:\n%s\n", rc,
                text.substr(text.size() > 3000 ? text.size() - 3000 : 0).c_str());
  }
  return rc;
}

const std::vector<ResizeCrashCase>& ResizeCrashCases() {
  // Fields in order: name, disk shape, whether it starts from a rich volume, clusters kept for
  // tail files (0 for none), new size in cylinders, and the partition type expected after the
  // resize.
  static const std::vector<ResizeCrashCase> cases = {
      {"Fat16GrowThatEmptiesTheFirstClusters", {40, 12, 16, 0x06, "-s 2"}, false, 20, 36, 0x04},
      {"Fat16ShrinkThatEmptiesTheLastClusters", {40, 20, 16, 0x06, "-s 4"}, false, 20, 12, 0x01},
      // 512-byte clusters on one FAT, grown across 4,085 clusters to a 16-bit FAT.
      {"Fat12OneFatGrowToFat16", {12, 4, 12, 0x01, "-s 1 -f 1"}, false, 12, 9, 0x04},
      {"Fat12EightSectorClustersShrink", {40, 16, 12, 0x01, "-s 8"}, false, 10, 10, 0x01},
      {"RichFat16GrowPast65535Sectors", {80, 20, 16, 0x06, "-s 4"}, true, 0, 70, 0x06},
      {"RichFat12ShrinkWithDataAtTheEnd", {16, 4, 12, 0x01, "-s 2"}, true, 8, 3, 0x01},
  };
  return cases;
}

ResizeDisk MakeCrashCaseDisk(const ResizeCrashCase& c, const std::string& image) {
  ResizeDisk d;
  if (c.rich) {
    const ResizeDiskShape& s = c.shape;
    // Any other option string gives 4: "-s 2" gives 2.
    const uint32_t spc = s.mkfsExtra == "-s 1" ? 1 : s.mkfsExtra == "-s 2" ? 2 : s.mkfsExtra == "-s 8" ? 8 : 4;
    d = RichResizeDisk(image, {c.name, s.fatBits, s.type, s.partitionCylinders, spc}, s.diskCylinders);
  } else {
    d = MakeResizeDisk(image, c.shape);
  }
  if (c.tailClusters != 0) PlaceDataAtBothEnds(d, c.tailClusters);
  return d;
}

std::vector<RecordedWrite> RecordedCrashCaseResize(const ResizeDisk& d, uint32_t newSize) {
  // The setting lives only while this function runs, so it covers just this resize.
  const VacateSettings settings(3 * (d.bytesPerCluster + 12));
  WriteRecorder recorder;
  EXPECT_EQ(ResizeOnImage(d, newSize, true), kOk) << LastResizeLog();
  return recorder.landed();
}

MbrEntry ReadMbrEntry(const std::string& image, int slot) {
  // Entry slot of the MBR partition table at byte 446; type at byte 4, start at 8 and size at 12,
  // little-endian.
  const std::vector<uint8_t> e = ReadBytes(image, 446 + 16 * slot, 16);
  auto le32 = [&](int at) {
    // The top byte is cast before the shift so a value of 0x80 or more does not overflow an int.
    return static_cast<uint32_t>(e[at] | e[at + 1] << 8 | e[at + 2] << 16 | static_cast<uint32_t>(e[at + 3]) << 24);
  };
  return MbrEntry{e[4], le32(8), le32(12)};
}

void ExpectResized(const ResizeDisk& d, const ResizeExpectation& e, const Manifest& before) {
  const std::vector<DumpEntry> table = SfdiskDump(d.disk.image);
  // The table must still hold exactly one partition, at the old start.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].start, d.disk.start);
  EXPECT_EQ(table[0].size, e.size);
  EXPECT_EQ(table[0].type, e.type);
  TempDir scratch;
  const FsckReport fsck = FsckOfDisk(FatDisk{d.disk.image, d.disk.start, e.size}, scratch.File("volume.img"));
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  // A zero in the expectation skips this check, as it does for the cluster count below.
  if (e.fatBits != 0) {
    EXPECT_EQ(fsck.fatBits, e.fatBits);
  }
  if (e.clusters != 0) {
    EXPECT_EQ(fsck.dataClusters, e.clusters);
  }
  // A file system larger than its partition would reach past the table's end.
  EXPECT_LE(fsck.totalSectors, e.size) << "the file system fits its partition";
  const std::string differences = ManifestDifferences(before, ReadManifest(d.disk.image, d.disk.start));
  EXPECT_TRUE(differences.empty()) << differences;
}
