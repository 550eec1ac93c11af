/*
 * Checks ParseDiskArgument against a table of texts. A final ":heads/sectors" made only of digits,
 * with heads 1–255 and sectors 1–63, is split off as the geometry. A colon suffix of any other
 * shape stays part of the path. A geometry out of range, or an empty path before it, makes the
 * argument invalid.
 */
#include "engine/host/disk_arguments.h"

#include <gtest/gtest.h>

namespace sorvane::host {
namespace {

// Heads and sects of 0 mean no geometry was given; path is compared only for valid cases.
struct ArgumentCase {
  const char* text;
  bool valid;
  const char* path;
  uint16_t heads;
  uint16_t sects;
};

TEST(DiskArgumentTest, GeometryIsTheLastColonWithDigitsSlashDigits) {
  const ArgumentCase cases[] = {
      {"disk.img", true, "disk.img", 0, 0},
      {"/dev/sdb", true, "/dev/sdb", 0, 0},
      {"disk.img:16/63", true, "disk.img", 16, 63},
      {"disk.img:255/1", true, "disk.img", 255, 1},
      {"disk.img:1/63", true, "disk.img", 1, 63},
      {"disk.img:007/08", true, "disk.img", 7, 8},
      // A ':' that is not followed by a geometry belongs to the path.
      {"a:b.img", true, "a:b.img", 0, 0},
      {"a:b.img:2/8", true, "a:b.img", 2, 8},
      {"img:16/63x", true, "img:16/63x", 0, 0},
      {"img:16/", true, "img:16/", 0, 0},
      {"img:/63", true, "img:/63", 0, 0},
      {"img:16-63", true, "img:16-63", 0, 0},
      {"img:16/63/2", true, "img:16/63/2", 0, 0},
      {"img:-1/63", true, "img:-1/63", 0, 0},
      {"dir:16/63/disk.img", true, "dir:16/63/disk.img", 0, 0},
      // A geometry out of range is an error, not a path.
      {"img:0/63", false, "", 0, 0},
      {"img:256/63", false, "", 0, 0},
      {"img:16/0", false, "", 0, 0},
      {"img:16/64", false, "", 0, 0},
      {"img:65552/63", false, "", 0, 0},  // would be 16 in 16 bits
      {"img:99999999999999999999999/63", false, "", 0, 0},
      {":16/63", false, "", 0, 0},
      {"", false, "", 0, 0},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.text);
    const DiskArgument argument = ParseDiskArgument(c.text);
    EXPECT_EQ(argument.Valid, c.valid);
    // For an invalid argument only a non-empty Problem is required; its path and geometry are not
    // checked.
    if (!c.valid) {
      EXPECT_FALSE(argument.Problem.empty());
      continue;
    }
    EXPECT_EQ(argument.Path, c.path);
    EXPECT_EQ(argument.Heads, c.heads);
    EXPECT_EQ(argument.SectsPerTrack, c.sects);
  }
}

}  // namespace
}  // namespace sorvane::host
