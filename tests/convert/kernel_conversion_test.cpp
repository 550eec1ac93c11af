// The Linux kernel reads converted volumes (check=strict): every path, size and content hash the FAT
// volume held, and the extended attributes as Linux interprets them (owner, group and mode; a symbolic
// link whose target lies behind enough padding attributes to push the list past 20 KB).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/api/result_codes.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/kernel_oracle/kernel_oracle.h"
#include "tests/support/fat_fixtures.h"

namespace {

using namespace sorvane;

struct Converted {
  std::string name;
  FatDisk disk;
  Manifest before;
  std::map<std::string, KernelOverride> overrides;
};

constexpr uint16_t kOwnerUid = 1000, kOwnerGid = 100, kOwnerMode = 0100600;
const std::string kLinkTarget = std::string("/srv/") + std::string(180, 't') + "/end";

// A directory of count small files with long names, copied in with one recursive mcopy. The number leads
// each name so that every short name is new at its first try: names alike up to the number make mcopy
// search through the ~N tails for each file, which took minutes for 2,000 files.
void PutManyFiles(const FatDisk& disk, const TempDir& dir, const std::string& name, int count) {
  const std::string local = dir.File(name);
  std::filesystem::create_directories(local);
  for (int i = 0; i < count; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "/%04d entry number.txt", i);
    std::ofstream(local + file) << PatternContent(file, static_cast<uint64_t>(i % 7) * 100);
  }
  RunShell("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -s -i " + Quote(MtoolsImage(disk.image, disk.start)) + " " +
           Quote(local) + " ::/");
}

// A file of count + 50 runs: one-cluster holes left between files, then filled by the file.
void PutFragmentedFile(const FatDisk& disk, const TempDir& dir, int count) {
  const std::string local = dir.File("HOLES");
  std::filesystem::create_directories(local);
  for (int i = 0; i < 2 * count; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "/H%04d.BIN", i);
    std::ofstream(local + file) << std::string(2048, static_cast<char>('a' + i % 26));
  }
  const std::string image = Quote(MtoolsImage(disk.image, disk.start));
  RunShell("MTOOLS_SKIP_CHECK=1 mcopy -s -i " + image + " " + Quote(local) + " ::/");
  for (const char* odd : {"1", "3", "5", "7", "9"}) {
    RunShell("MTOOLS_SKIP_CHECK=1 mdel -i " + image + " '::/HOLES/H*" + odd + ".BIN'");
  }
  MtoolsScript s(disk, dir);
  s.Put("::/HOLES/Fragmented file.bin", PatternContent("fragmented", (count + 50) * 2048ull));
  s.Run();
}

// The FAT16 volume: the rich tree 40 levels deep, accented names, 2,000 entries in one directory, a large
// file, and attribute sets on a file, a directory and a link.
Converted Fat16Volume(const TempDir& dir) {
  Converted c;
  c.name = "fat16";
  const BuiltVolume v = BuildRichVolume(dir.File("fat16.img"), {"rich16", 16, 0x16, 120, 4}, 40);
  c.disk = v.disk;
  MtoolsScript s(c.disk, dir);
  s.Put("::/Caf\xC3\xA9 \xC3\x89T\xC3\x89.txt", PatternContent("cafe", 1500));
  s.Put("::/na\xC3\xAFve r\xC3\xA9sum\xC3\xA9.doc", PatternContent("naive", 99));
  s.Put("::/\xC3\x9C" "ber.txt", PatternContent("uber", 10));
  s.Put("::/BIG.BIN", PatternContent("big", 1024 * 1024 + 123));
  s.Put("::/LINK", "");
  s.Run();
  PutManyFiles(c.disk, dir, "Two thousand", 2000);
  PutFragmentedFile(c.disk, dir, 600);
  // The sets are attached after the listing: mtools does not read the attribute file's own name.
  c.before = ReadManifest(c.disk.image, c.disk.start);
  std::vector<EaSpec> padding;
  for (int i = 0; i < 200; ++i) padding.push_back({"PAD." + std::to_string(i), std::vector<uint8_t>(120, 'p')});
  std::vector<EaSpec> link = padding;
  link.push_back({"SYMLINK", std::vector<uint8_t>(kLinkTarget.begin(), kLinkTarget.end())});
  std::vector<EaSpec> oneRun = {{"UID", Le16Value(11)}, {"PAD", std::vector<uint8_t>(120, 'a')},
                                {"PAD2", std::vector<uint8_t>(120, 'b')}, {"PAD3", std::vector<uint8_t>(100, 'c')}};
  std::vector<EaSpec> leafTree = padding;
  leafTree.resize(20);
  leafTree.push_back({"GID", Le16Value(12)});
  leafTree.push_back({"BIGVALUE", std::vector<uint8_t>(1024, 'v')});
  AttachEas(c.disk, {{"README  TXT", 1}, {"DOCS       ", 2}, {"LINK       ", 3}, {"NOTES   TXT", 4},
                     {"ZERO    TXT", 5}},
            {{1, EaList({{"UID", Le16Value(kOwnerUid)}, {"GID", Le16Value(kOwnerGid)},
                         {"MODE", Le16Value(kOwnerMode), 0x80}})},
             {2, EaList({{"UID", Le16Value(7)}, {"GID", Le16Value(8)}})},
             {3, EaList(link)},
             {4, EaList(oneRun)},
             {5, EaList(leafTree)}});
  c.overrides["/DOCS/NOTES.TXT"] = {11, 0, 0, 0, "", ""};
  c.overrides["/ZERO.TXT"] = {0, 12, 0, 0, "", ""};
  c.overrides["/README.TXT"] = {kOwnerUid, kOwnerGid, kOwnerMode, 0, "", ""};
  c.overrides["/DOCS"] = {7, 8, 0, 0, "", ""};
  c.overrides["/LINK"] = {0, 0, 0, 'l', kLinkTarget, ""};
  // mtools lists names outside ASCII with '_' in the verifier's C locale.
  c.overrides["/Caf_ _T_.txt"] = {0, 0, 0, 0, "", Cp850("Caf\xC3\xA9 \xC3\x89T\xC3\x89.txt")};
  c.overrides["/na_ve r_sum_.doc"] = {0, 0, 0, 0, "", Cp850("na\xC3\xAFve r\xC3\xA9sum\xC3\xA9.doc")};
  c.overrides["/_ber.txt"] = {0, 0, 0, 0, "", Cp850("\xC3\x9C" "ber.txt")};
  return c;
}

// The rich tree on FAT12, 12 levels deep, with a hidden type, and a path of more than 300 bytes.
Converted Fat12Volume(const TempDir& dir) {
  Converted c;
  c.name = "fat12";
  const BuiltVolume v = BuildRichVolume(dir.File("fat12.img"), {"rich12", 12, 0x11, 5, 4}, 12);
  c.disk = v.disk;
  MtoolsScript s(c.disk, dir);
  std::string path = "::";
  for (int level = 0; level < 5; ++level) {
    path += "/Level " + std::to_string(level) + " of a path that is longer than three hundred bytes";
    s.Command("mmd", Quote(path));
  }
  s.Put(path + "/At the bottom.txt", PatternContent("bottom", 2000));
  s.Run();
  c.before = ReadManifest(c.disk.image, c.disk.start);
  return c;
}

// The FAT12 volume: one FAT and a small root, so that data starts below sector 20; files in the top
// clusters; a bad cluster; a hidden type.
Converted LowAndTopVolume(const TempDir& dir) {
  Converted c;
  c.name = "fat12-ends";
  c.disk = MakeFatDisk(dir.File("ends.img"), 4, 12, 0x11, "ENDS", "-s 1 -f 1 -r 32");
  MtoolsScript s(c.disk, dir);
  s.Put("::/FIRST.BIN", PatternContent("first", 7000));
  s.Put("::/A first file with a long name.txt", PatternContent("long", 900));
  s.Command("mmd", "::/SUB");
  s.Put("::/SUB/INNER.TXT", PatternContent("inner", 3000));
  s.Run();
  const uint64_t free = ListVolume(c.disk).freeBytes;
  s.Put("::/FILLER.BIN", std::string(free - 6 * 512, 'f'));
  s.Put("::/TOP.BIN", PatternContent("top", 3 * 512 + 1));
  s.Put("::/SUB/Top of the volume.txt", PatternContent("toplong", 1024));
  s.Command("mdel", "::/FILLER.BIN");
  s.Run();
  const RawFatLayout layout = ReadRawLayout(c.disk);
  for (uint32_t cl = layout.clusters / 2; cl < layout.clusters; ++cl) {
    if (GetRawFat(c.disk, layout, cl) == 0) {
      SetRawFat(c.disk, layout, cl, 0xFF7);
      break;
    }
  }
  c.before = ReadManifest(c.disk.image, c.disk.start);
  return c;
}

// A FAT12 volume of names HPFS cannot take as they are. Long names of 255 characters (two files, a
// directory and so the path of the file in it) take their short names; one of those short names is
// another file's long name, which then gets the clash suffix. A long name of 254 characters stays. Short
// names marked lower-case are lowered through code page 850, accented capitals included.
Converted NamesVolume(const TempDir& dir) {
  Converted c;
  c.name = "names";
  c.disk = MakeFatDisk(dir.File("names.img"), 4, 12, 0x01, "NAMES");
  const std::string file255 = std::string(251, 'f') + ".txt", other255 = std::string(250, 'f') + "g.txt";
  const std::string dir255(255, 'd'), file254 = std::string(250, 'k') + ".txt";
  MtoolsScript s(c.disk, dir);
  s.Put("::/" + file255, PatternContent("file255", 3000));
  s.Put("::/" + other255, PatternContent("other255", 10));
  s.Put("::/Xfffff~1.txt", PatternContent("clash", 700));
  s.Command("mmd", Quote("::/" + dir255));
  s.Put("::/" + dir255 + "/inner.txt", PatternContent("inner", 1200));
  s.Put("::/" + file254, PatternContent("file254", 600));
  s.Put("::/\xC3\xB1" "and\xC3\xBA.dat", PatternContent("nandu", 77));
  s.Run();
  // The short names mtools gave, and the clash: the mixed-case long name's first letter becomes the one of
  // the first file's short name (the long name's checksum covers the short name only).
  const RawFatLayout layout = ReadRawLayout(c.disk);
  for (const char* name11 : {"FFFFFF~1TXT", "FFFFFF~2TXT", "DDDDDD~1   "}) FindRawEntry(c.disk, layout, name11);
  const uint64_t clash = FindRawEntry(c.disk, layout, "XFFFFF~1TXT");
  EXPECT_EQ(ReadBytes(c.disk.image, clash - 32 + 1, 2), (std::vector<uint8_t>{'X', 0}));
  PutRaw8(c.disk.image, clash - 32 + 1, 'F');
  c.before = ReadManifest(c.disk.image, c.disk.start);
  c.overrides["/" + file255] = {0, 0, 0, 0, "", "FFFFFF~1.TXT"};
  c.overrides["/" + other255] = {0, 0, 0, 0, "", "FFFFFF~2.TXT"};
  c.overrides["/Ffffff~1.txt"] = {0, 0, 0, 0, "", "Ffffff~1!1.txt"};
  c.overrides["/" + dir255] = {0, 0, 0, 0, "", "DDDDDD~1"};
  c.overrides["/" + dir255 + "/inner.txt"] = {0, 0, 0, 0, "", "DDDDDD~1/inner.txt"};
  c.overrides["/_and_.dat"] = {0, 0, 0, 0, "", Cp850("\xC3\xB1" "and\xC3\xBA.dat")};
  return c;
}

// A volume without a single file.
Converted EmptyVolume(const TempDir& dir) {
  Converted c;
  c.name = "empty";
  c.disk = MakeFatDisk(dir.File("empty.img"), 2, 12, 0x01, "EMPTY");
  return c;
}

TEST(KernelReadsConvertedVolumes, EveryFileAndAttributeAsTheFatVolumeHeldThem) {
  setenv("LC_ALL", "C.UTF-8", 1);  // mtools takes the accented names in UTF-8
  TempDir dir;
  std::vector<Converted> volumes;
  volumes.push_back(Fat16Volume(dir));
  volumes.push_back(Fat12Volume(dir));
  volumes.push_back(LowAndTopVolume(dir));
  volumes.push_back(NamesVolume(dir));
  volumes.push_back(EmptyVolume(dir));
  std::vector<kernel_oracle::VolumeJob> jobs;
  for (Converted& c : volumes) {
    std::string log;
    ASSERT_EQ(ConvertOnImage(c.disk.image, 0, &log), kOk) << c.name << "\n"
                                                           << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_EQ(CheckConvertedVolume(c.disk.image), kOk) << c.name;
    jobs.push_back({c.name, c.disk.image, c.disk.start, c.disk.count - 1, ""});
  }
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    ASSERT_TRUE(results[i].ok()) << results[i].Describe();
    EXPECT_EQ(ConvertedDifferences(volumes[i].before, results[i].manifest, volumes[i].overrides), "");
  }
}

}  // namespace
