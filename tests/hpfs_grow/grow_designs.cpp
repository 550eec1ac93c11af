/*
 * Builds the design every grow test shares: a 40-file directory with dirblocks outside the band, a
 * multi-run file with attributes, a late file, attribute trees, an empty directory and a symlink.
 */
#include "tests/hpfs_grow/grow_designs.h"

using namespace sorvane::hpfs_builder;

VolumeDesign GrowDesign(uint32_t sectors) {
  VolumeDesign design;
  design.sectors = sectors;
  Node many = Dir("MANY");
  many.dirblkFill = 6;
  many.dirblksOutsideBand = true;
  for (int i = 0; i < 40; ++i) many.children.push_back(File("file" + std::to_string(i) + ".txt", 700 + 37 * i, 100 + i));
  Node runs = File("several runs.bin", 90000, 7, 5);
  runs.eas = {PatternEa("NOTE", 600, 3, EaValueForm::Run), UidEa(500), ModeEa(0100640)};
  Node late = File("LATE.DAT", 20000, 9);
  // For 20000 sectors this places LATE.DAT at 20000 - 2500 = 17500.
  late.placeAt = sectors - sectors / 8;
  Node attrs = File("attributes", 1200, 11);
  attrs.eas = {PatternEa("BIG", 3000, 5, EaValueForm::Tree, 3), PatternEa("SMALL", 40, 6)};
  design.root = Dir("", {many, runs, late, attrs, Dir("empty"), Symlink("link", "MANY/file1.txt")});
  return design;
}
