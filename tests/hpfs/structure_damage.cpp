/*
 * Defines a small volume design and a table of single damages to it. Each row's make lambda edits
 * one field through a VolumeEditor. The row also records the code the engine's check returns and
 * the text the kernel logs. Rows find their targets by path in the layout the builder recorded, so
 * they only fit a volume built from StructureDamageDesign. Several rows shift a field from its
 * current value rather than writing a fixed one, so they stay valid whatever the builder chose.
 */
#include "tests/hpfs/structure_damage.h"

#include <stdexcept>
#include <string>

#include "engine/api/result_codes.h"

using namespace sorvane::hpfs_builder;

namespace {

// Also used by the past-the-volume rows: kSectors + 100 is 20,580, beyond the last sector.
constexpr uint32_t kSectors = 20480;

// The first entry of the dirblk whose flags carry mask.
uint32_t EntryWith(const VolumeEditor& v, uint32_t dirblk, uint8_t mask) {
  // Walks the entries in the order Entries gives and tests the flag byte at offset 2 of each for
  // any bit of mask.
  for (uint32_t at : v.Entries(dirblk)) {
    if (v.Get8(dirblk, at + 2) & mask) return at;
  }
  // Throws rather than returning an offset, so a row whose target entry is missing fails instead
  // of editing some other field.
  throw std::runtime_error("no such entry");
}

// The field of the first down pointer of DIR's top dirblk.
uint32_t DownField(const VolumeEditor& v) {
  const uint32_t top = v.node("DIR").dirblks[0];
  // The entry whose flags carry 0x04 is the one this code treats as holding a down pointer.
  const uint32_t at = EntryWith(v, top, 0x04);
  // The 16-bit length at the entry's start, minus 4, points at the entry's last four bytes: an
  // entry at 20 of length 48 gives 64.
  return at + v.Get16(top, at) - 4;
}

// The last offset Entries returns, the block's end entry.
uint32_t EndEntry(const VolumeEditor& v, uint32_t dirblk) { return v.Entries(dirblk).back(); }

// Changes the field at offset of the directory entry of path.
void PutEntry8(const VolumeEditor& v, const std::string& path, uint32_t offset, uint8_t value) {
  // Offsets are relative to the entry's start, found through the dirblk and offset the builder
  // recorded for path.
  v.Put8(v.node(path).direntDirblk, v.node(path).direntOffset + offset, value);
}
void PutEntry16(const VolumeEditor& v, const std::string& path, uint32_t offset, uint16_t value) {
  v.Put16(v.node(path).direntDirblk, v.node(path).direntOffset + offset, value);
}
void PutEntry32(const VolumeEditor& v, const std::string& path, uint32_t offset, uint32_t value) {
  v.Put32(v.node(path).direntDirblk, v.node(path).direntOffset + offset, value);
}

}  // namespace

VolumeDesign StructureDamageDesign() {
  VolumeDesign design;
  design.sectors = kSectors;
  // 40 sectors of data in 10 runs with a shape of {2, 4, 60}, which gives the file the allocation
  // sectors the anode rows damage.
  Node tree = File("TREE.DAT", 40 * 512, 1, 10);
  tree.shape = {2, 4, 60};
  Node inside = File("INSIDE", 10, 10);
  inside.eas = {UidEa(7), ModeEa(0100644)};
  // Keeps the attribute list inside the fnode, the area the three fnode-attribute rows damage.
  inside.eaList = EaListForm::Fnode;
  Node dir = Dir("DIR");
  // Twelve files F100 to F111 of sizes 10 to 21.
  for (int i = 0; i < 12; ++i) dir.children.push_back(File("F" + std::to_string(100 + i), 10 + i, 20 + i));
  dir.dirblkFill = 3;
  design.root = Dir("", {tree, File("PLAIN.DAT", 3000, 2), inside, dir});
  return design;
}

const std::vector<StructureDamage>& StructureDamages() {
  // Built once on the first call; StructureDamages then returns that same vector.
  static const std::vector<StructureDamage> rows = {
      // Fnodes.
      {"fnode-signature", [](const VolumeEditor& v) { v.Put8(v.node("PLAIN.DAT").fnode, 0, 0); }, kHpfsFnodeParent,
       "bad magic on fnode"},
      {"root-fnode-signature", [](const VolumeEditor& v) { v.Put8(v.layout().rootFnode, 0, 0); }, kHpfsFnodeParent,
       "bad magic on fnode"},
      {"fnode-past-the-volume",
       [](const VolumeEditor& v) { PutEntry32(v, "PLAIN.DAT", 0x04, kSectors + 100); },
       kHpfsDirEntryCorrupt, "badly placed"},
      {"fnode-tree-counts", [](const VolumeEditor& v) { v.Put8(v.node("PLAIN.DAT").fnode, 0x38 + 4, 0); },
       kHpfsTreeCounts, "bad number of nodes in fnode"},
      // 8 + 12 x 1 used leaf entry is 20.
      {"fnode-tree-first-free", [](const VolumeEditor& v) { v.Put16(v.node("PLAIN.DAT").fnode, 0x38 + 6, 0x100); },
       kHpfsTreeCounts, "bad first_free pointer in fnode"},
      {"fnode-node-first-free",
       [](const VolumeEditor& v) {
         const uint32_t fnode = v.node("TREE.DAT").fnode;
         // Adds 12 to the value already there, so 20 becomes 32 whatever the builder wrote.
         v.Put16(fnode, 0x38 + 6, v.Get16(fnode, 0x38 + 6) + 12);
       },
       kHpfsTreeCounts, "bad first_free pointer in fnode"},
      {"fnode-attributes-before-their-area", [](const VolumeEditor& v) { v.Put16(v.node("INSIDE").fnode, 0xB8, 0xC0); },
       kEaInvalid, "bad EA info in fnode"},
      {"fnode-attributes-behind-a-long-acl", [](const VolumeEditor& v) { v.Put16(v.node("INSIDE").fnode, 0x28, 300); },
       kEaInvalid, "bad EA info in fnode"},
      {"fnode-attribute-past-its-list",
       [](const VolumeEditor& v) {
         const uint32_t fnode = v.node("INSIDE").fnode;
         // Raises the 16-bit value at 0xC4 + 2 of INSIDE's fnode by one from whatever it held.
         v.Put16(fnode, 0xC4 + 2, v.Get16(fnode, 0xC4 + 2) + 1);
       },
       kEaInvalid, "bad EA in fnode"},
      // Allocation sectors.
      {"anode-signature", [](const VolumeEditor& v) { v.Put8(v.node("TREE.DAT").anodes.back(), 0, 0); },
       kHpfsAllocIdentity, "bad magic on anode"},
      {"anode-self",
       [](const VolumeEditor& v) {
         const uint32_t anode = v.node("TREE.DAT").anodes.back();
         // anode + 1 is a valid sector number that is not the anode's own.
         v.Put32(anode, 4, anode + 1);
       },
       kHpfsAllocIdentity, "self pointer invalid on anode"},
      {"anode-past-the-volume",
       [](const VolumeEditor& v) { v.Put32(v.node("TREE.DAT").fnode, 0x40 + 4, kSectors + 100); }, kHpfsAllocIdentity,
       "badly placed"},
      {"anode-tree-counts", [](const VolumeEditor& v) { v.Put8(v.node("TREE.DAT").anodes.back(), 0x0C + 4, 0); },
       kHpfsTreeCounts, "bad number of nodes in anode"},
      {"anode-tree-first-free",
       [](const VolumeEditor& v) {
         const uint32_t anode = v.node("TREE.DAT").anodes.back();
         // Same shift by 12 as the fnode row, applied to the last allocation sector of TREE.DAT.
         v.Put16(anode, 0x0C + 6, v.Get16(anode, 0x0C + 6) + 12);
       },
       kHpfsTreeCounts, "bad first_free pointer in anode"},
      // Dirblks.
      {"dirblk-signature", [](const VolumeEditor& v) { v.Put8(v.node("DIR").dirblks[1], 0, 0); }, kHpfsDirblkPointers,
       "bad magic on dnode"},
      {"dirblk-first-free-past-the-block", [](const VolumeEditor& v) { v.Put32(v.node("DIR").dirblks[0], 4, 2052); },
       kHpfsDirblkCorrupt, "has first_free"},
      {"dirblk-first-free-inside-the-end-entry",
       [](const VolumeEditor& v) {
         const uint32_t top = v.node("DIR").dirblks[0];
         // Pulling the value back 4 bytes leaves it ending inside the end entry rather than after
         // it.
         v.Put32(top, 4, v.Get32(top, 4) - 4);
       },
       kHpfsDirEntryCorrupt, "size on last dirent does not match first_free"},
      {"dirblk-entry-shorter-than-32",
       [](const VolumeEditor& v) { PutEntry16(v, "DIR/F100", 0x00, 28); },
       kHpfsDirEntryCorrupt, "bad dirent size"},
      {"dirblk-name-longer-than-its-entry",
       [](const VolumeEditor& v) { PutEntry8(v, "DIR/F100", 0x1E, 200); },
       kHpfsDirEntryCorrupt, "namelen does not match dirent size"},
      {"dirblk-end-entry-not-named-ff",
       [](const VolumeEditor& v) {
         const uint32_t top = v.node("DIR").dirblks[0];
         // Changes one byte at offset 0x1F of the top dirblk's end entry to 0xFE.
         v.Put8(top, EndEntry(v, top) + 0x1F, 0xFE);
       },
       kHpfsDirblkCorrupt, "does not end with"},
      {"dirblk-down-into-the-system-area",
       [](const VolumeEditor& v) { v.Put32(v.node("DIR").dirblks[0], DownField(v), 8); }, kHpfsDirblkPointers,
       "bad down pointer"},
      {"dirblk-down-off-a-multiple-of-4",
       [](const VolumeEditor& v) {
         const uint32_t top = v.node("DIR").dirblks[0];
         // One past a multiple of 4, e.g. 1000 becomes 1001, while staying inside the volume.
         v.Put32(top, DownField(v), v.Get32(top, DownField(v)) + 1);
       },
       kHpfsDirblkNotAligned, "not byte-aligned"},
      {"dirblk-down-past-the-volume",
       [](const VolumeEditor& v) { v.Put32(v.node("DIR").dirblks[0], DownField(v), kSectors + 100); },
       kHpfsDirblkPointers, "badly placed"},
  };
  return rows;
}
