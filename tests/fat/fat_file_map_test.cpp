// The test-only reader of FAT volumes (tests/support/fat_file_map.h), which the crash judges run on every
// crash point: a first sector that gives no FAT layout (a boot area being replaced, another file system,
// zeros) is answered as a volume that could not be read, never walked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/disk_image.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/fat_oracles.h"

namespace {

void PutLe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(FatFileMap, ABootSectorWithoutAFatLayoutIsNotRead) {
  TempDir dir;
  const FatDisk disk = MakeFatDisk(dir.File("volume.img"), 4, 12, 0x01, "READER");
  PutFile(disk.image, disk.start, "README.TXT", "a file\r\n");
  const FatReading whole = ReadFatVolume(disk.image, disk.start);
  ASSERT_TRUE(whole.read);
  ASSERT_EQ(whole.files.size(), 1u);
  EXPECT_EQ(whole.files[0].path, "/README.TXT");

  const std::vector<uint8_t> boot = ReadBytes(disk.image, uint64_t{disk.start} * 512, 512);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;  // a 16-bit field, or the byte of sectors per cluster or of FATs
    bool byte;
  };
  const Case cases[] = {
      {"a zeroed sector", 0, 0, false},
      {"no sectors per cluster", 13, 0, true},
      {"three sectors per cluster", 13, 3, true},
      {"no bytes per sector", 11, 0, false},
      {"no reserved sector", 14, 0, false},
      {"no FAT", 16, 0, true},
      {"no sector per FAT", 22, 0, false},
      {"a total below the data area", 19, 5, false},
      {"a FAT too small for the clusters", 22, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = c.at == 0 ? std::vector<uint8_t>(512, 0) : boot;
    if (c.at != 0 && c.byte) damaged[c.at] = static_cast<uint8_t>(c.value);
    if (c.at != 0 && !c.byte) PutLe16(damaged, c.at, c.value);
    WriteBytes(disk.image, uint64_t{disk.start} * 512, damaged);
    const FatReading reading = ReadFatVolume(disk.image, disk.start);
    EXPECT_FALSE(reading.read);
    EXPECT_TRUE(reading.files.empty());
  }
  WriteBytes(disk.image, uint64_t{disk.start} * 512, boot);
  EXPECT_FALSE(ReadFatVolume(disk.image, disk.start, 2).read) << "a FAT copy the volume does not have";
}

}  // namespace
