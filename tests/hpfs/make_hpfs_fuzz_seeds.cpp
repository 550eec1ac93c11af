// Writes the seeds of the HPFS fuzz targets: small builder volumes of the fuzz disk's partition size, each
// as records of its non-zero sectors (16-bit sector number, 512 bytes). Run once, by hand:
//   make_hpfs_fuzz_seeds tests/fuzz/seeds
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/hpfs_builder/builder.h"
#include "tests/hpfs_builder/disk.h"
#include "tests/support/disk_image.h"

namespace {

using namespace sorvane::hpfs_builder;

// 4080 sectors, small enough for every sector number to fit the records' 16-bit field.
constexpr uint32_t kVolumeSects = 128 * 2 * 16 - 16;


// A seed's file name, paired with the volume it is built from.
struct Seed {
  const char* name;
  VolumeDesign design;
};

// Three volumes: one with directories shaped in several ways, one with attributes in their various
// forms plus bad sectors and allocation trees, and one with no bad-block list, no code pages and
// no spare dirblks.
std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  VolumeDesign tree;
  tree.sectors = kVolumeSects;
  Node wide = Dir("wide");
  for (int i = 0; i < 20; ++i) wide.children.push_back(File("name number " + std::to_string(i), 5, i));
  wide.dirblkFill = 3;
  Node outside = Dir("outside", {File("x", 1, 30)});
  outside.dirblksOutsideBand = true;
  tree.root = Dir("", {wide, outside, Dir("a", {Dir("b", {File("c", 600, 31)})})});
  seeds.push_back({"directories", tree});

  VolumeDesign eas;
  eas.sectors = kVolumeSects;
  eas.badSectors = {3000, 3002};
  eas.spareDirblks = 2;
  Node run = File("list in a run", 10, 40);
  run.eas = {UidEa(5), PatternEa("ICON", 700, 41, EaValueForm::Run), PatternEa("TREE", 1200, 42, EaValueForm::Tree, 3)};
  run.eaList = EaListForm::Run;
  Node listTree = File("list in a tree", 10, 43);
  listTree.eas = {PatternEa("A", 600, 44, EaValueForm::Inline), PatternEa("B", 600, 45, EaValueForm::Inline)};
  listTree.eaList = EaListForm::Tree;
  listTree.eaListRuns = 2;
  Node alloc = File("tree.dat", 12 * 512, 46, 6);
  alloc.shape = {2, 2, 60};
  eas.root = Dir("", {run, listTree, alloc, File("inside", 3, 47)});
  // The last child pushed is "inside"; it gets a mode attribute (octal 0100644) and a group ID of
  // 7.
  eas.root.children.back().eas = {ModeEa(0100644), GidEa(7)};
  seeds.push_back({"attributes-and-trees", eas});

  VolumeDesign bare;
  bare.sectors = kVolumeSects;
  bare.badBlockList = false;
  bare.codePages = {};
  bare.spareDirblks = 0;
  bare.root = Dir("", {File("A", 100, 50)});
  seeds.push_back({"no-bad-block-list", bare});
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED-DIRECTORY\n", argv[0]);
    // Exit code 2 is reserved for wrong usage.
    return 2;
  }
  const std::string out = argv[1];
  TempDir dir;
  for (const Seed& s : Seeds()) {
    const std::string image = dir.File(std::string(s.name) + ".img");
    MakeImage(image, kVolumeSects);
    // Unlike BuildHpfsDisk, the volume starts at sector 0 of an image of exactly its own size,
    // with no partition table.
    BuildVolume(s.design, Placement{image, 0, kVolumeSects});
    const std::vector<uint8_t> bytes = ReadBytes(image, 0, uint64_t{kVolumeSects} * 512);
    std::vector<uint8_t> records;
    for (uint32_t sector = 0; sector < kVolumeSects; ++sector) {
      const uint8_t* at = bytes.data() + uint64_t{sector} * 512;
      bool zero = true;
      for (int i = 0; i < 512 && zero; ++i) zero = at[i] == 0;
      // All-zero sectors are left out, which keeps the seeds small.
      if (zero) continue;
      // The sector number goes in first, low byte then high byte, followed by the sector's 512
      // bytes, making 514 bytes per record.
      records.push_back(static_cast<uint8_t>(sector));
      records.push_back(static_cast<uint8_t>(sector >> 8));
      records.insert(records.end(), at, at + 512);
    }
    // Both fuzz targets get the same records under the seed's name.
    for (const char* target : {"fuzz_hpfs_check", "fuzz_hpfs_loader"}) {
      std::ofstream file(out + "/" + target + "/" + s.name, std::ios::binary);
      file.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
    }
    std::printf("%s: %zu records\n", s.name, records.size() / 514);
  }
  return 0;
}
