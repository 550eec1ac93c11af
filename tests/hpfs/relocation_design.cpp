/*
 * Builds the relocation test volume: a 30,000-sector design whose files sit at sector 21,000 and
 * up in steps of 1,000, with a bad sector among them and a directory whose dirblks lie outside the
 * directory band. RelocationRanges then reads the layout the builder produced for that design, so
 * it only gives meaningful ranges for a disk built from RelocationDesign.
 */
#include "tests/hpfs/relocation_design.h"

#include <algorithm>

using namespace sorvane::hpfs_builder;

namespace {

constexpr uint32_t kSectors = 30000;
constexpr uint32_t kHigh = 21000;


// Takes the node by value, so the caller's node keeps its own placeAt.
Node High(Node node, uint32_t at) {
  node.placeAt = at;
  return node;
}

}  // namespace

VolumeDesign RelocationDesign() {
  VolumeDesign design;
  design.sectors = kSectors;
  // 21,500 lies inside the high range, between the places of "three runs" (21,000) and "eight
  // runs" (22,000).
  design.badSectors = {kHigh + 500};
  Node three = File("three runs", 3 * 40 * 512, 1, 3);
  Node eight = File("eight runs", 8 * 20 * 512, 2, 8);
  Node many = File("forty-five runs", 45 * 16 * 512, 3, 45);
  many.shape = {2, 40, 60};
  Node deep = File("depth three", 12 * 512, 4, 12);
  deep.shape = {3, 2, 2};
  Node eas = File("attributes", 100, 5);
  eas.eas = {PatternEa("LIST FILLER", 5000, 6, EaValueForm::Inline), PatternEa("ICON", 5000, 7, EaValueForm::Run),
             PatternEa("TREEVALUE", 3000, 8, EaValueForm::Tree, 3), UidEa(1000), ModeEa(0100640)};
  eas.eaList = EaListForm::Run;
  Node eaTree = File("attribute tree", 10, 9);
  eaTree.eas = {PatternEa("A", 1500, 10, EaValueForm::Inline), PatternEa("B", 1500, 11, EaValueForm::Run), GidEa(5)};
  eaTree.eaList = EaListForm::Tree;
  eaTree.eaListRuns = 2;
  Node many_names = Dir("many names");
  for (int i = 0; i < 30; ++i) many_names.children.push_back(File("entry " + std::to_string(100 + i), 700 + i, 20 + i));
  many_names.dirblkFill = 3;
  many_names.dirblksOutsideBand = true;
  // Only the six High nodes get a fixed place; the directory and the symlink are placed by the
  // builder.
  design.root = Dir("", {High(three, kHigh), High(eight, kHigh + 1000), High(many, kHigh + 2000), High(deep, kHigh + 3000),
                       High(eas, kHigh + 4000), High(eaTree, kHigh + 5000), many_names,
                       Symlink("link", std::string(600, 'x'), EaValueForm::Run)});
  return design;
}

std::vector<SectorRange> RelocationRanges(const HpfsDisk& disk) {
  const VolumeLayout& l = disk.built.layout;
  // Starting lo at kSectors and hi at 0 lets the first fnode seen set both.
  uint32_t lo = kSectors;
  uint32_t hi = 0;
  for (const auto& [path, node] : l.nodes) {
    lo = std::min(lo, node.fnode);
    hi = std::max(hi, node.fnode);
    for (uint32_t d : node.dirblks) {
      // Dirblks inside the band are left out of the span.
      if (d >= l.dirBandFirst && d <= l.dirBandLast) continue;
      lo = std::min(lo, d);
      // A dirblk spans four sectors, so the span must reach its last one.
      hi = std::max(hi, d + 3);
    }
  }
  // Both counts are inclusive: lo 100 and hi 140 give {100, 41}, and {21000, 9000} ends at sector
  // 29,999.
  return {{lo, hi - lo + 1}, {kHigh, kSectors - kHigh}};
}
