/*
 * Builds FAT volumes with known content for tests and runs the engine's FAT check over them.
 * MtoolsScript gathers mtools commands into one shell script that Run executes. Directory
 * creations in a row share one mmd line, and puts into one directory share one mcopy line. The
 * Build functions fill files with PatternContent, so a file's bytes follow from its path and size,
 * and record them in BuiltVolume. Other helpers place data at chosen clusters, copy or damage
 * images, and find the FAT partition in the engine's disk list.
 */
#include "tests/support/fat_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/api/engine.h"
#include "tests/support/disk_image.h"
#include "tests/support/ea_data_sf.h"
#include "tests/support/raw_fat.h"

void MtoolsScript::Flush() {
  if (pendingTool_.empty()) return;
  // mcopy takes its destination as its last argument, so the directory is added only when the line
  // is written.
  if (pendingTool_ == "mcopy") pendingArgs_ += " " + Quote(putDirectory_);
  script_ += pendingTool_ + " -i " + Quote(MtoolsImage(disk_.image, disk_.start)) + pendingArgs_ + "\n";
  pendingTool_.clear();
  pendingArgs_.clear();
  putNames_.clear();
}

void MtoolsScript::Command(const std::string& tool, const std::string& args) {
  // Consecutive mmd calls join one line, with parents before children in the order given. Any
  // other tool is written at once, alone on its line.
  if (tool != "mmd" || pendingTool_ != "mmd") Flush();
  pendingTool_ = tool;
  pendingArgs_ += " " + args;
  if (tool != "mmd") Flush();
}

void MtoolsScript::Put(const std::string& path, const std::string& content) {
  const std::string directory = path.substr(0, path.rfind('/') + 1), name = path.substr(path.rfind('/') + 1);
  // A new batch starts for another tool, another directory, or a name already in this batch, since
  // two local files of one name cannot share a directory.
  if (pendingTool_ != "mcopy" || directory != putDirectory_ || putNames_.count(name) != 0) {
    Flush();
    pendingTool_ = "mcopy";
    putDirectory_ = directory;
    putLocal_ = scratch_.File("put" + std::to_string(files_++));
    // Each batch gets its own local directory. files_ numbers both these directories and the
    // scripts, so no name in scratch is used twice.
    std::filesystem::create_directory(putLocal_);
  }
  // The copy takes its name from the local file.
  const std::string local = putLocal_ + "/" + name;
  std::ofstream(local, std::ios::binary) << content;
  putNames_.insert(name);
  pendingArgs_ += " " + Quote(local);
}

void MtoolsScript::Run() {
  Flush();
  const std::string file = scratch_.File("script" + std::to_string(files_++) + ".sh");
  // set -e stops the script at its first failing command, and RunShell, given no status, then
  // fails the test.
  std::ofstream(file) << "set -e\nexport MTOOLS_SKIP_CHECK=1\n" << script_;
  RunShell("sh " + Quote(file));
  script_.clear();
}

std::string PatternContent(const std::string& seed, uint64_t size) {
  std::string text(size, '\0');
  uint32_t state = 2166136261u;
  // The seed is hashed FNV-1a style into the starting state. Each byte is then bits 16 to 23 of a
  // linear congruential step, so equal seeds and sizes give equal content.
  for (char c : seed) state = (state ^ static_cast<uint8_t>(c)) * 16777619u;
  for (uint64_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    text[i] = static_cast<char>(state >> 16);
  }
  return text;
}

namespace {

void Place(MtoolsScript& script, BuiltVolume& v, const std::string& path, uint64_t size) {
  // The content is seeded by the path, so every placed file differs; only files placed here are
  // recorded in v.files.
  PlacedFile f{path, size, PatternContent(path, size)};
  script.Put(path, f.content);
  v.files.push_back(f);
}

}  // namespace

BuiltVolume BuildRichVolume(const std::string& image, const VolumeShape& shape, int depth) {
  BuiltVolume v;
  v.disk = MakeFatDisk(image, shape.cylinders, shape.fatBits, shape.type, "RICHVOL",
                       "-s " + std::to_string(shape.sectorsPerCluster));
  v.bytesPerCluster = ReadRawLayout(v.disk).bytesPerCluster;
  const uint64_t bpc = v.bytesPerCluster;
  TempDir scratch;
  MtoolsScript s(v.disk, scratch);
  Place(s, v, "::/README.TXT", 100);
  Place(s, v, "::/EXACT.BIN", 2 * bpc);
  Place(s, v, "::/ZERO.TXT", 0);
  Place(s, v, "::/Long File Name Document.txt", 5000);
  Place(s, v, "::/lower.txt", 321);
  s.Command("mmd", "::/DOCS");
  Place(s, v, "::/DOCS/NOTES.TXT", 3000);
  s.Command("mmd", Quote("::/DOCS/A directory with a rather long name"));
  Place(s, v, "::/DOCS/A directory with a rather long name/Inner file with long name.data", 777);
  Place(s, v, "::/HIDDEN.SYS", 700);
  Place(s, v, "::/SYSFILE.BIN", 1000);
  s.Command("mattrib", "+h +s ::/HIDDEN.SYS");
  s.Command("mattrib", "+s ::/SYSFILE.BIN");
  s.Command("mmd", "::/HIDDIR");
  Place(s, v, "::/HIDDIR/SECRET.TXT", 1234);
  s.Command("mattrib", "+h ::/HIDDIR");
  s.Command("mattrib", "+h ::/HIDDIR/SECRET.TXT");
  // Fragmented: D fills the hole B leaves between A and C, then continues after C.
  s.Command("mmd", "::/FRAG");
  Place(s, v, "::/FRAG/A.BIN", 3 * bpc);
  // B goes through Put rather than Place, so it is not recorded; it is deleted again below.
  s.Put("::/FRAG/B.BIN", PatternContent("B", 2 * bpc));
  Place(s, v, "::/FRAG/C.BIN", 3 * bpc - 17);
  s.Command("mdel", "::/FRAG/B.BIN");
  Place(s, v, "::/FRAG/D.BIN", 6 * bpc + 5);
  s.Command("mmd", "::/MANY");
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "::/MANY/F%03d.TXT", i);
    Place(s, v, name, static_cast<uint64_t>(i) * 37 + 1);
  }
  std::string path = "::/DEEP";
  s.Command("mmd", path);
  // The chain holds depth directories in all: DEEP, D01 under it, D02 under that, and so on. A
  // depth of 1 gives DEEP alone, and LEAF.TXT lands in the last directory.
  for (int level = 1; level < depth; ++level) {
    char name[16];
    std::snprintf(name, sizeof name, "/D%02d", level);
    path += name;
    s.Command("mmd", path);
  }
  Place(s, v, path + "/LEAF.TXT", 50);
  s.Run();
  return v;
}

BuiltVolume BuildSmallVolume(const std::string& image) {
  BuiltVolume v;
  v.disk = MakeFatDisk(image, 20, 16, 0x04, "SMALLVOL", "-s 4");
  v.bytesPerCluster = ReadRawLayout(v.disk).bytesPerCluster;
  TempDir scratch;
  MtoolsScript s(v.disk, scratch);
  Place(s, v, "::/README.TXT", 100);
  Place(s, v, "::/BIG.BIN", 5 * v.bytesPerCluster + 10);
  Place(s, v, "::/Long File Name Document.txt", 3000);
  s.Command("mmd", "::/DOCS");
  Place(s, v, "::/DOCS/NOTES.TXT", 3000);
  Place(s, v, "::/DOCS/OTHER.TXT", 1500);
  s.Command("mmd", "::/DOCS/SUB");
  Place(s, v, "::/DOCS/SUB/INNER.TXT", 10);
  s.Command("mmd", "::/TOOLS");
  Place(s, v, "::/TOOLS/TOOL.EXE", 2500);
  s.Run();
  return v;
}

BuiltVolume BuildEaVolume(const std::string& image) {
  BuiltVolume v = BuildSmallVolume(image);
  // Four sectors a cluster, as set above, must give 2048 bytes.
  EXPECT_EQ(v.bytesPerCluster, 2048u);
  std::vector<EaRecordPlan> records;
  for (uint16_t h = 1; h <= 4; ++h) records.push_back({h, SampleEaList(h, kEaSetBytes[h - 1])});
  InstallEaDataSf(v.disk, BuildEaDataSf(v.bytesPerCluster, records));
  const RawFatLayout l = ReadRawLayout(v.disk);
  // Once the file is installed, each owner's directory entry gets its handle in the 16-bit field
  // at byte 20.
  for (uint16_t h = 1; h <= 4; ++h) PutRaw16(v.disk.image, FindRawEntry(v.disk, l, kEaOwners[h - 1]) + 20, h);
  return v;
}

FatDisk MakeFatDiskFilledToItsEnd(const std::string& image, uint32_t cylinders, const std::string& label) {
  constexpr uint32_t kCyl = kFatDiskHeads * kFatDiskSectors;
  // Cylinder 0 stays outside the partition, which runs from cylinder 1 to the last: it starts kCyl
  // sectors in and spans cylinders - 1 cylinders.
  const FatDisk disk{image, kCyl, (cylinders - 1) * kCyl};
  MakeSparseImage(image, uint64_t{cylinders} * kCyl * 512);
  FdiskClassic(image, kFatDiskHeads, kFatDiskSectors, {{'p', 1, cylinders - 1, 0x06, true}});
  MkfsFat(image, disk.start, disk.count, 16, label, "-s 1 -f 2");
  const RawFatLayout l = ReadRawLayout(disk);
  EXPECT_EQ(l.DataOffset() + uint64_t{l.clusters} * l.bytesPerCluster, (uint64_t{disk.start} + disk.count) * 512)
      << "the data area should end at the partition's end";
  return disk;
}

void PutFileInLastCluster(const FatDisk& disk, const std::string& path, const std::string& content,
                          const TempDir& scratch) {
  const RawFatLayout l = ReadRawLayout(disk);
  MtoolsScript filler(disk, scratch);
  // ListVolume is read before the filler goes in, and the filler leaves one cluster free. The
  // check at the end requires path's content to take the highest cluster, number clusters + 1.
  filler.Put("::/FILLER.BIN", PatternContent("filler", ListVolume(disk).freeBytes - l.bytesPerCluster));
  filler.Run();
  MtoolsScript last(disk, scratch);
  last.Put(path, content);
  last.Run();
  MtoolsScript gone(disk, scratch);
  gone.Command("mdel", "::/FILLER.BIN");
  gone.Run();
  EXPECT_NE(GetRawFat(disk, l, l.clusters + 1), 0u) << "the last cluster should hold " << path;
}

std::vector<uint32_t> FillCylinderEnds(const FatDisk& disk, uint32_t cylSects, const TempDir& scratch) {
  const RawFatLayout l = ReadRawLayout(disk);
  EXPECT_EQ(l.sectorsPerCluster, 1u);
  const uint64_t firstData = (l.DataOffset() - l.volume) / 512;
  // One session hands out cluster after cluster: each gap file runs up to a cylinder's last sector, whose
  // cluster the next file takes; then the gap files go.
  MtoolsScript s(disk, scratch);
  std::vector<uint32_t> ends;
  uint64_t next = 2;
  for (uint64_t end = (uint64_t{disk.start} + firstData) / cylSects * cylSects + cylSects;
       end <= uint64_t{disk.start} + disk.count; end += cylSects) {
    // With one sector a cluster, cluster c sits at data sector c - 2. Example: partition start 63,
    // data at sector 100 and 1008-sector cylinders give a first end of 1008 and cluster 846. GAP0
    // then takes clusters 2 to 845 and END0 takes 846.
    const uint64_t cluster = end - 1 - disk.start - firstData + 2;
    const std::string n = std::to_string(ends.size());
    s.Put("::/GAP" + n + ".BIN", PatternContent("gap", (cluster - next) * 512));
    s.Put("::/END" + n + ".BIN", PatternContent("end" + n, 200 + ends.size()));
    ends.push_back(static_cast<uint32_t>(cluster));
    next = cluster + 1;
  }
  s.Run();
  MtoolsScript gaps(disk, scratch);
  for (size_t i = 0; i < ends.size(); ++i) gaps.Command("mdel", "::/GAP" + std::to_string(i) + ".BIN");
  gaps.Run();
  for (uint32_t end : ends) {
    // After the gap files go, each end cluster must be in use and the cluster before it free.
    EXPECT_NE(GetRawFat(disk, l, end), 0u) << "cluster " << end << " should hold data";
    EXPECT_EQ(GetRawFat(disk, l, end - 1), 0u) << "cluster " << end - 1 << " should be free";
  }
  return ends;
}

FatDisk CopyDisk(const FatDisk& from, const std::string& image) {
  FatDisk d = from;
  d.image = image;
  CopyImage(from.image, image);
  return d;
}

FatDisk DamagedCopy(const FatDisk& from, const TempDir& dir,
                    const std::function<void(const FatDisk&, const RawFatLayout&)>& damage, std::string* digest) {
  // The copy is always named damaged.img in dir, so a second call with the same dir writes over
  // the first.
  FatDisk d = CopyDisk(from, dir.File("damaged.img"));
  damage(d, ReadRawLayout(d));
  *digest = FileDigest(d.image);
  return d;
}

int WalkWithCallback(int flags, const FatEntryCallback& callback) {
  FatParms parms{};
  FatCheckStats stats{};
  // Each call gets fresh zeroed parms and stats; the parms are freed before the check's code is
  // returned.
  const int rc = CheckDisk(FatPartition(), &parms, &stats, flags, callback);
  FreeFatParms(&parms);
  return rc;
}

pi* FatPartition() {
  DiskInfo* disk = nullptr;
  // Only the first disk of the engine's list is searched. The answer is null when the list fails,
  // is empty or holds no FAT record.
  if (enGetDiskList(&disk) != 0 || disk == nullptr) return nullptr;
  for (pi* p = disk->FirstPi; p != nullptr; p = p->Next) {
    if (p->FsKind == kKindFat) return p;
  }
  return nullptr;
}
