/*
 * Builds a sparse image of 60 cylinders with one partition from sector 63 to the end of cylinder
 * 39, formats it FAT labelled "SLOW", and fills four directories with forty patterned files each;
 * ExpectShrunkAndIntact then needs one smaller entry whose files match the manifest.
 */
#include "tests/gui_engine/resizable_disk.h"

#include <gtest/gtest.h>

#include "tests/support/fat_fixtures.h"

namespace sorvane::gui::testing {

FatDisk BuildResizableDisk(const std::string& image, const TempDir& scratch) {
  MakeSparseImage(image, uint64_t{60} * kResizableCyl * 512);
  FdiskClassic(image, 16, 63, {{'p', 0, 39, 0x06, true}});
  // Count is the first 40 cylinders less the 63 sectors before the start.
  const FatDisk disk{image, 63, 40 * kResizableCyl - 63};
  MkfsFat(image, disk.start, disk.count, 16, "SLOW");
  MtoolsScript files(disk, scratch);
  for (int d = 0; d < 4; ++d) {
    const std::string directory = "::/DIR" + std::to_string(d);
    files.Command("mmd", directory);
    for (int i = 0; i < 40; ++i) {
      // File sizes grow by 100 bytes, from 3000 to 6900.
      files.Put(directory + "/FILE" + std::to_string(i) + ".TXT", PatternContent(directory, 3000 + i * 100));
    }
  }
  files.Run();
  return disk;
}

void ExpectShrunkAndIntact(const std::string& image, const FatDisk& disk, const Manifest& before) {
  const std::vector<DumpEntry> table = SfdiskDump(image);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].type, 0x04);  // FAT16 under 32 MB
  EXPECT_LT(table[0].size, disk.count);
  ExpectVolumeIntact(image, disk.start, static_cast<uint32_t>(table[0].size), before);
}

}  // namespace sorvane::gui::testing
