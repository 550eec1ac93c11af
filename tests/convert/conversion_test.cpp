// Whole conversions of FAT volumes made by mkfs.fat and filled by mtools: the engine's own HPFS check of
// the result, the partition's new type, the KV sector gone, and every file's data where it was.
#include <gtest/gtest.h>

#include "engine/result_codes.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/fat/fat_fixtures.h"

namespace {

TEST(Conversion, RichFat16VolumeBecomesACleanHpfsVolume) {
  TempDir dir;
  const BuiltVolume v = BuildRichVolume(dir.File("rich.img"), {"rich16", 16, 0x06, 40, 4}, 12);
  std::string log;
  ASSERT_EQ(ConvertOnImage(v.disk.image, 0, &log), kOk) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  HpfsCheckStats stats{};
  EXPECT_EQ(CheckConvertedVolume(v.disk.image, &stats), kOk);
}

}  // namespace
