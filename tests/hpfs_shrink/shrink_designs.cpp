#include "tests/hpfs_shrink/shrink_designs.h"

#include "engine/hpfs/hpfs_resize.h"

using namespace sorvane::hpfs_builder;

namespace {

// Files, attributes and directories from `at`, so that they lie where the shrink cuts.
Node HighTree(uint32_t at, uint32_t seed) {
  Node big = File("big.bin", 700 * 1024, seed, 3);
  big.placeAt = at;
  Node tree = File("tree.bin", 300 * 1024, seed + 1, 12);
  tree.placeAt = at + 2000;
  Node eas = File("eas.txt", 5000, seed + 2);
  eas.eas = {PatternEa("RUN.EA", 3000, seed + 3, EaValueForm::Run), PatternEa("TREE.EA", 4000, seed + 4, EaValueForm::Tree, 3)};
  eas.eaList = EaListForm::Run;
  eas.placeAt = at + 3000;
  std::vector<Node> many;
  for (int i = 0; i < 60; ++i) many.push_back(File("file" + std::to_string(i) + ".dat", 100 + 37 * i, seed + 10 + i));
  Node dir = Dir("DIRBLKS", many);
  dir.dirblkFill = 6;
  dir.dirblksOutsideBand = true;
  dir.placeAt = at + 3500;
  Node low = File("low.txt", 2000, seed + 5);
  return Dir("", {big, tree, eas, dir, low, Dir("empty")});
}

VolumeDesign Design(uint32_t sectors, uint32_t high, uint32_t seed) {
  VolumeDesign d;
  d.sectors = sectors;
  d.root = HighTree(high, seed);
  return d;
}

}  // namespace

std::vector<ShrinkCase> ShrinkCases() {
  std::vector<ShrinkCase> cases;
  {
    // 3 bands to 2, the last one odd; the band about the middle crosses the new end; 600 bad sectors, 100
    // of them past the new end; hot fixes from 100 to 50.
    VolumeDesign d = Design(40000, 26000, 1);
    d.systemAt = {31000, 31100, 31200, 31300, 31400, 31600, 32000, 32400};
    for (uint32_t i = 0; i < 500; ++i) d.badSectors.push_back(3000 + 2 * i);
    for (uint32_t i = 0; i < 100; ++i) d.badSectors.push_back(34000 + 3 * i);
    cases.push_back({"odd_last_band", d, 20000});
  }
  {
    // 4 bands to 3, the last one even; everything high.
    VolumeDesign d = Design(60000, 47000, 2);
    d.systemAt = {52000, 52100, 52200, 52300, 52400, 52600, 53000, 53400};
    d.dirBandStart = 50000;
    d.badSectors = {1000, 45000, 59000};
    cases.push_back({"even_last_band", d, 40000});
  }
  {
    // Within one band: no band dropped, the band and the files move down.
    VolumeDesign d = Design(16000, 11000, 3);
    d.systemAt = {14000, 14100, 14200, 14300, 14400, 14600, 14800, 15000};
    cases.push_back({"one_band", d, 9000});
  }
  {
    // Two bands: the odd last band's bitmap block fills the partition's last sectors, where the record of
    // every marked window goes, and moves off them first.
    cases.push_back({"last_bitmap_on_the_record", Design(30000, 22000, 4), 20000});
  }
  return cases;
}

std::vector<ShrinkCase> StructureCases() {
  struct Kind {
    const char* name;
    void (*place)(VolumeDesign&);
  };
  static const Kind kinds[] = {
      {"dir_band_and_root", [](VolumeDesign& d) { d.dirBandStart = 30000; }},
      {"bitmap_list", [](VolumeDesign& d) { d.systemAt.bitmapList = 30000; }},
      {"band0_bitmap", [](VolumeDesign& d) { d.systemAt.band0Bitmap = 30000; }},
      {"user_id_table", [](VolumeDesign& d) { d.systemAt.uidTable = 30000; }},
      {"hot_fix_map", [](VolumeDesign& d) { d.systemAt.hotfixMap = 30000; }},
      {"hot_fix_spares", [](VolumeDesign& d) { d.systemAt.hotfixSpares = 30000; }},
      {"spare_dirblks", [](VolumeDesign& d) { d.systemAt.spareDirblks = 30000; }},
      {"bad_block_list", [](VolumeDesign& d) { d.systemAt.badBlockList = 30000; d.badSectors = {500, 31000}; }},
      {"code_pages", [](VolumeDesign& d) { d.systemAt.codePages = 30000; }},
      {"file_runs", [](VolumeDesign& d) {
         Node f = File("runs.bin", 200 * 1024, 7, 30);
         f.placeAt = 30000;
         d.root.children.push_back(f);
       }},
      {"ea_runs", [](VolumeDesign& d) {
         Node f = File("ea.txt", 10, 8);
         f.eas = {PatternEa("BIG.EA", 9000, 9, EaValueForm::Tree, 4)};
         for (int i = 0; i < 6; ++i) f.eas.push_back(PatternEa("INLINE" + std::to_string(i), 200, 20 + i));
         f.eaList = EaListForm::Tree;
         f.placeAt = 30000;
         d.root.children.push_back(f);
       }},
  };
  std::vector<ShrinkCase> cases;
  for (const Kind& k : kinds) {
    VolumeDesign d;
    d.sectors = 36000;
    d.root = Dir("", {File("keep.txt", 3000, 11), Dir("sub", {File("inner.txt", 700, 12)})});
    k.place(d);
    cases.push_back({k.name, d, 24000});
  }
  return cases;
}

int ShrinkDisk(const HpfsDisk& disk, uint32_t newSize) {
  HpfsSession session(disk);
  if (session.partition() == nullptr) return -1;
  return ResizeHpfs(session.partition(), newSize);
}
