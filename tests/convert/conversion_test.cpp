// Whole conversions of FAT volumes made by mkfs.fat and filled by mtools: the engine's own HPFS check of
// the result, the partition's new type, the KV sector gone; and the refusals that write nothing.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/raw_fat.h"

namespace {

uint8_t PartitionType(const std::string& image) { return ReadBytes(image, 446 + 4, 1)[0]; }

TEST(Conversion, RichFat16VolumeBecomesACleanHpfsVolume) {
  TempDir dir;
  const BuiltVolume v = BuildRichVolume(dir.File("rich.img"), {"rich16", 16, 0x06, 40, 4}, 12);
  std::string log;
  ASSERT_EQ(ConvertOnImage(v.disk.image, 0, &log), kOk) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  HpfsCheckStats stats{};
  EXPECT_EQ(CheckConvertedVolume(v.disk.image, &stats), kOk);
  EXPECT_EQ(PartitionType(v.disk.image), 0x07);
  // The KV sector is gone: the partition's last sector holds zeros.
  EXPECT_EQ(ReadBytes(v.disk.image, (uint64_t{v.disk.start} + v.disk.count - 1) * 512, 512),
            std::vector<uint8_t>(512, 0));
}

// The check of the new volume is the conversion's last step: what it finds is the conversion's answer,
// although the partition is HPFS by then. Here the new root fnode cannot be read once it is written.
TEST(Conversion, AFailingFinalCheckIsTheAnswer) {
  TempDir dir;
  const BuiltVolume v = BuildRichVolume(dir.File("final.img"), {"final16", 16, 0x06, 20, 4}, 4);
  const std::string original = dir.File("original.img");
  CopyImage(v.disk.image, original);
  // The conversion lays a volume out the same way every time: a first run tells where the root fnode goes.
  ASSERT_EQ(ConvertOnImage(v.disk.image), kOk);
  const std::vector<uint8_t> super = ReadBytes(v.disk.image, (uint64_t{v.disk.start} + 16) * 512, 512);
  const uint32_t rootFnode = super[0x0C] | super[0x0D] << 8 | super[0x0E] << 16 | static_cast<uint32_t>(super[0x0F]) << 24;
  CopyImage(original, v.disk.image);

  FaultyDisk faulty;
  faulty.plan().badSectors[v.disk.start + rootFnode] = kReadFault;
  const int rc = ConvertOnImage(v.disk.image);
  const int checked = CheckConvertedVolume(v.disk.image);
  EXPECT_NE(checked, kOk);
  EXPECT_EQ(rc, checked);
  EXPECT_EQ(PartitionType(v.disk.image), 0x07);
  // Readable again, the volume is the whole HPFS volume the conversion made.
  faulty.plan().badSectors.clear();
  EXPECT_EQ(CheckConvertedVolume(v.disk.image), kOk);
}

// Hidden FAT types become the hidden HPFS type, the others 0x07.
TEST(Conversion, TypeBytes) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0x01, 0x07}, {0x04, 0x07}, {0x06, 0x07},
                                               {0x11, 0x17}, {0x14, 0x17}, {0x16, 0x17}};
  for (const auto& [from, to] : cases) {
    TempDir dir;
    const int bits = from == 0x01 || from == 0x11 ? 12 : 16;
    FatDisk disk = MakeFatDisk(dir.File("type.img"), bits == 12 ? 4 : 20, bits, from, "TYPES");
    PutFile(disk.image, disk.start, "A.TXT", "a");
    EXPECT_EQ(ConvertOnImage(disk.image), kOk) << int{from};
    EXPECT_EQ(PartitionType(disk.image), to) << int{from};
  }
}

// Refusals answer their code and leave the image as it was, byte for byte: a check error of the FAT
// volume, too little free space, and file-system sectors larger than 512 bytes.
TEST(Conversion, RefusalsWriteNothing) {
  TempDir dir;
  struct Case {
    const char* what;
    int expected;
    std::function<FatDisk(const std::string&)> make;
  };
  const std::vector<Case> cases = {
      {"a lost cluster", 2005,
       [&](const std::string& image) {
         FatDisk disk = MakeFatDisk(image, 4, 12, 0x01, "LOST");
         PutFile(disk.image, disk.start, "A.TXT", std::string(3000, 'a'));
         const RawFatLayout layout = ReadRawLayout(disk);
         SetRawFat(disk, layout, layout.clusters, 0xFFF);
         return disk;
       }},
      {"a full volume", kFatNoFreeClusters,
       [&](const std::string& image) {
         FatDisk disk = MakeFatDisk(image, 4, 12, 0x01, "FULL");
         PutFile(disk.image, disk.start, "A.TXT", "a");
         const uint64_t free = ListVolume(disk).freeBytes;
         PutFile(disk.image, disk.start, "FILL.BIN", std::string(free - 2048, 'f'));
         return disk;
       }},
      {"1,024-byte sectors", kNotSupported,
       [&](const std::string& image) {
         MakeSparseImage(image, 16ull * 1024 * 1024);
         FdiskClassic(image, 16, 63, {{'p', 1, 9, 0x01}});
         // mkfs.fat counts its offset in the volume's own sectors.
         RunShell("mkfs.fat -F 12 -S 1024 --offset 504 -n BIGSECT " + Quote(image) + " 4032 >/dev/null");
         return FatDisk{image, 1008, 9 * 1008};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FatDisk disk = c.make(dir.File(std::string(c.what) + ".img"));
    const std::string digest = FileDigest(disk.image);
    EXPECT_EQ(ConvertOnImage(disk.image), c.expected);
    EXPECT_EQ(FileDigest(disk.image), digest);
  }
}

}  // namespace
