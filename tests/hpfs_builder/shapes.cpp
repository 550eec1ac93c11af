/*
 * Defines the standard test volumes, each a named design together with its place in a disk image.
 * Each builder function fills a VolumeDesign with a tree that reaches one family of forms: names
 * and sizes near sector bounds, directory trees and the directory band, fragmented data under deep
 * allocation trees, every attribute-list and value form, bad sectors and spares, a volume without
 * the optional lists, one ending mid-band, and sizes at and above 0x800000 sectors. StandardShape
 * builds the table once and looks a shape up by name.
 */
#include "tests/hpfs_builder/shapes.h"

#include <stdexcept>

namespace sorvane::hpfs_builder {

namespace {

Node WithEas(Node node, std::vector<Ea> eas) {
  node.eas = std::move(eas);
  return node;
}


std::vector<Node> Numbered(const std::string& prefix, int count, uint64_t size) {
  std::vector<Node> files;
  for (int i = 0; i < count; ++i) {
    // Names run from prefix1000 up, all with the same number of digits; sizes and seeds rise by
    // one per file, so every file's content differs.
    files.push_back(File(prefix + std::to_string(1000 + i), size + i, 7000 + i));
  }
  return files;
}

Shape SmallTree() {
  // In order: the name, an empty design, start sector 63 and a partition table.
  Shape s{"small-tree", {}, 63, true};
  s.design.sectors = 16384;
  Node readOnly = File("READONLY.TXT", 100, 3);
  readOnly.attributes = kReadOnly | kArchive;
  Node hidden = File("Hidden System", 10, 4);
  hidden.attributes = kHidden | kSystem;
  Node old = File("OLD.DAT", 2000, 5);
  old.mtime = old.ctime = old.atime = 631152000;  // 1990
  // Sizes 511, 512 and 513 fall on either side of one sector, and the 254-byte name is the longest
  // a Node allows.
  s.design.root = Dir("", {
      File("EMPTY", 0, 1), File("ONE", 1, 2), File("SECTOR.511", 511, 6), File("SECTOR.512", 512, 7),
      File("SECTOR.513", 513, 8), File("Data 100K.bin", 100 * 1024, 9), readOnly, hidden, old,
      File(std::string(254, 'L'), 77, 10),
      File("caf\x82 cr\x8Ame br\x81l\x82\x65", 321, 11),  // "café crème brûlée" in code page 850
      Dir("DOCS", {File("A.TXT", 30, 12), Dir("EMPTYDIR"), Dir("\x80" "esky", {File("\x9A" "ber", 5, 13)})}),
  });
  return s;
}

Shape Directories() {
  Shape s{"directories", {}, 2048, true};
  s.design.sectors = 40960;
  s.design.dirBandSectors = 64;  // 16 blocks: later directories take blocks outside the band
  Node wide = Dir("wide with long names");
  // Names of 63 bytes: 60 'w' followed by a three-digit number from 100 to 219.
  for (int i = 0; i < 120; ++i) wide.children.push_back(File(std::string(60, 'w') + std::to_string(100 + i), 10, 100 + i));
  Node deepTree = Dir("tree of depth 3", Numbered("f", 60, 1));
  // With at most 3 entries per block, 60 files need many directory blocks, so the directory
  // becomes a tree.
  deepTree.dirblkFill = 3;
  Node outside = Dir("outside the band", Numbered("o", 30, 3));
  outside.dirblksOutsideBand = true;
  outside.dirblkFill = 4;
  Node chain = Dir("level20", {File("bottom", 20, 20)});
  // Built inside out: level20 is made first and wrapped 19 times, so level1 holds a chain 20
  // directories deep, each with a file f whose size is its level.
  for (int level = 19; level >= 1; --level) chain = Dir("level" + std::to_string(level), {chain, File("f", level, level)});
  s.design.root = Dir("", {wide, deepTree, outside, chain});
  s.design.root.dirblkFill = 2;  // even the root is a tree
  return s;
}

Shape Fragmented() {
  Shape s{"fragmented", {}, 63, true};
  s.design.sectors = 32768;
  Node forced = File("depth4.dat", 20 * 512, 44, 20);
  // 20 one-sector runs with 2 runs per leaf and 2 entries per node, held at depth 4.
  forced.shape = {4, 2, 2};
  Node thin = File("thin leaves.dat", 30 * 1024, 45, 60);
  // 30 KiB is 60 sectors in 60 runs; at 3 runs per leaf that is 20 leaves, and depth 0 lets the
  // builder pick the least depth.
  thin.shape = {0, 3, 60};
  // five hundred.dat puts 600 KiB (1,200 sectors) into 500 runs.
  s.design.root = Dir("", {
      File("eight.dat", 8 * 1024, 40, 8), File("nine.dat", 9 * 1024 + 100, 41, 9),
      File("hundred.dat", 100 * 1024, 42, 100), File("five hundred.dat", 600 * 1024, 43, 500), forced, thin,
      Dir("sub", {File("two runs", 3000, 46, 2)}),
  });
  return s;
}

Shape EaForms() {
  Shape s{"ea-forms", {}, 63, true};
  s.design.sectors = 20480;
  Node inFnode = WithEas(File("owner in fnode", 100, 50), {UidEa(1000), GidEa(100), ModeEa(0100640)});
  // The 400-byte inline value makes a 408-byte entry, more than the 316 bytes the fnode holds, so
  // Auto puts this list in a run.
  Node inRun = WithEas(File("list in a run", 200, 51), {PatternEa("BIG", 400, 1), UidEa(1001), ModeEa(0100600)});
  Node inTree = WithEas(File("list in a tree", 300, 52),
                        {PatternEa(".LONGNAME", 200, 2), PatternEa("Z1", 500, 3), PatternEa("Z2", 500, 4), GidEa(202),
                         ModeEa(0100755)});
  inTree.eaList = EaListForm::Tree;
  inTree.eaListRuns = 3;
  // Covers both indirect forms, including 16-bit values held in a run or a tree.
  Node indirect = WithEas(File("indirect values", 10, 53),
                          {PatternEa("ICON", 2000, 5, EaValueForm::Run), PatternEa("TREEVALUE", 3000, 6, EaValueForm::Tree, 4),
                           ModeEa(0100604, EaValueForm::Run), UidEa(1002, EaValueForm::Tree)});
  Ea needed = PatternEa("NEEDED", 10, 7);
  needed.needed = true;
  Node needs = WithEas(File("needs an attribute", 5, 54), {needed, UidEa(3)});
  Node dirMode = WithEas(Dir("private dir", {File("inside", 1, 55)}), {ModeEa(040700), UidEa(1000), GidEa(1000)});
  Node readOnlyDir = Dir("read-only dir", {File("x", 1, 56)});
  readOnlyDir.attributes = kReadOnly;
  // The 1,507-byte target is held by an allocation tree; its run count is set on the attribute
  // that Symlink made.
  Node longLink = Symlink("long link", std::string(1500, 'x') + "/target", EaValueForm::Tree);
  longLink.eas[0].runs = 3;
  Node listTreeNode = WithEas(File("list tree node", 1, 57), {PatternEa("A", 3000, 8), PatternEa("B", 3000, 9), UidEa(4)});
  listTreeNode.eaList = EaListForm::Tree;
  // The list is 3,006 + 3,006 + 10 = 6,022 bytes, 12 sectors, here one sector per run, with 5 runs
  // per leaf at depth 2.
  listTreeNode.eaListRuns = 12;
  listTreeNode.eaListShape = {2, 5, 60};
  s.design.root = Dir("", {inFnode, inRun, inTree, indirect, needs, dirMode, readOnlyDir,
                         Symlink("short link", "owner in fnode"), Symlink("run link", "../somewhere/else", EaValueForm::Run),
                         longLink, listTreeNode});
  s.design.root.eas = {ModeEa(040775)};
  return s;
}

Shape SpareStructures() {
  Shape s{"spares-and-bad-sectors", {}, 63, true};
  s.design.sectors = 65536;
  // 600 bad sectors at every other sector from 30,000 to 31,198, so no two of them are adjacent.
  for (uint32_t i = 0; i < 600; ++i) s.design.badSectors.push_back(30000 + 2 * i);
  s.design.spareDirblks = 100;
  s.design.codePages = {850, 437, 860, 863};
  s.design.lastCheck = 981173106;
  s.design.root = Dir("", {File("after the bad ones", 300 * 1024, 60), Dir("d", {File("e", 1, 61)})});
  // The file's room is looked for from sector 29,000, just below the first bad sector.
  s.design.root.children[0].placeAt = 29000;
  return s;
}

Shape Bare() {
  // Start 0 with no partition table: the volume begins at the image's first sector.
  Shape s{"no-bad-block-list", {}, 0, false};
  s.design.sectors = 6000;
  s.design.badBlockList = false;
  s.design.codePages = {};
  s.design.spareDirblks = 0;
  s.design.root = Dir("", {File("A", 1000, 70), Dir("B", {File("C", 2000, 71)})});
  return s;
}

Shape Unaligned() {
  Shape s{"bare-at-offset", {}, 2048, false};
  s.design.sectors = 16384 + 5000;  // ends inside band 1: its bitmap is the volume's last 4 sectors
  // 50,000 bytes are 98 sectors, looked for from sector 20,384, which is 1,000 sectors before the
  // volume ends at 21,384.
  s.design.root = Dir("", {File("end", 50000, 80)});
  s.design.root.children[0].placeAt = 16384 + 4000;
  return s;
}

Shape Large(bool over) {
  Shape s{over ? "over-8m-sectors" : "at-8m-sectors", {}, 63, true};
  // 0x800000 is 8,388,608 sectors; the larger volume has 40,000 more.
  s.design.sectors = over ? 0x800000 + 40000 : 0x800000;
  Node high = File("high.dat", 64 * 1024, 90, 3);
  high.placeAt = over ? 0x800000 - 20 : 0x800000 - 400;  // near or past band 512
  s.design.root = Dir("", {File("low.dat", 1000, 91), high, Dir("dir", {File("x", 10, 92)})});
  // The at-8m volume drops its last child, the directory "dir".
  if (!over) s.design.root.children.pop_back();
  return s;
}

}  // namespace

std::vector<Shape> StandardShapes() {
  return {SmallTree(), Directories(), Fragmented(), EaForms(), SpareStructures(), Bare(), Unaligned(),
          Large(false), Large(true)};
}

const Shape& StandardShape(const std::string& name) {
  // Built once, on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<Shape> shapes = StandardShapes();
  for (const auto& s : shapes) {
    if (s.name == name) return s;
  }
  throw std::runtime_error("no shape " + name);
}

}  // namespace sorvane::hpfs_builder
