// The disk the tests of this area resize: one primary FAT16 volume of 40 cylinders (16 heads, 63 sectors) on a
// disk of 60, holding four directories of files, made by fdisk, mkfs.fat and mtools.
#pragma once

#include <string>

#include "tests/support/disk_image.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/verifier.h"

namespace sorvane::gui::testing {

inline constexpr uint32_t kResizableCyl = 16 * 63;
// The size the tests type into the Resize dialog; the engine takes the nearest size on the cylinder grid.
inline constexpr double kResizedMegabytes = 10;

FatDisk BuildResizableDisk(const std::string& image, const TempDir& scratch);
// The disk's one partition after the resize: smaller than disk's, still FAT16 under 32 MB, its volume clean
// and every file of before in it.
void ExpectShrunkAndIntact(const std::string& image, const FatDisk& disk, const Manifest& before);

}  // namespace sorvane::gui::testing
