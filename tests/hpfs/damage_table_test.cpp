// One table of single defects of a good volume: each answers the code that names the damage, marks the
// partition check-failed, and leaves the image byte for byte as it was.
#include <gtest/gtest.h>

#include <functional>

#include "engine/api/result_codes.h"
#include "engine/api/volume_info.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/hpfs/volume_editor.h"
#include "tests/support/recording_disk.h"

namespace {

using namespace sorvane::hpfs_builder;


// A small volume that holds one of every structure a defect can be put into.
VolumeDesign DamageSpec() {
  // At 20,480 sectors the volume has 2 bands, a 200-sector directory band (50 dirblks) and 20480 /
  // 400 = 51 hot-fix entries, by the size rules the codec test checks.
  VolumeDesign design;
  design.sectors = 20480;
  // These are the sectors the bad-block list names; one defect below marks 15002 free.
  design.badSectors = {15000, 15002};
  design.spareDirblks = 4;
  design.codePages = {850, 437};
  Node tree = File("TREE.DAT", 40 * 512, 1, 10);
  tree.shape = {2, 4, 60};
  Node eas = File("EAS", 10, 4);
  // EAS keeps its attribute list as a run and holds one value stored as a run and one as a tree,
  // targets for the attribute-run and attribute-tree defects.
  eas.eas = {UidEa(5), PatternEa("ICON", 2000, 5, EaValueForm::Run), PatternEa("TREEVALUE", 3000, 6, EaValueForm::Tree, 4)};
  eas.eaList = EaListForm::Run;
  Node eaTree = File("EATREE", 10, 7);
  eaTree.eas = {PatternEa("A", 700, 8, EaValueForm::Inline), PatternEa("B", 700, 9, EaValueForm::Inline)};
  // EATREE's list itself lives in an allocation tree, which is where the anode signature defect
  // writes.
  eaTree.eaList = EaListForm::Tree;
  eaTree.eaListRuns = 2;
  Node inside = File("INSIDE", 10, 10);
  inside.eas = {UidEa(7), ModeEa(0100644)};
  // INSIDE keeps its list in the fnode, whose inside offset 0xC4 and size at 0x34 the inside-list
  // defects corrupt.
  inside.eaList = EaListForm::Fnode;
  Node dir = Dir("DIR");
  for (int i = 0; i < 12; ++i) dir.children.push_back(File("F" + std::to_string(100 + i), 10 + i, 20 + i));
  // DIR's defects read dirblks[1] and a down-pointer entry in its top dirblk, so DIR must span
  // more than one dirblk.
  dir.dirblkFill = 3;
  Node out = Dir("OUT", {File("O1", 1, 40)});
  // OUT's dirblk lies outside the directory band; the spare-in-use test below points a spare
  // dirblk entry at it.
  out.dirblksOutsideBand = true;
  design.root = Dir("", {tree, File("PLAIN.DAT", 3000, 2), File("TWIN.DAT", 3000, 3), eas, eaTree, inside, dir, out,
                       Dir("SUB", {File("DEEP", 100, 41)})});
  return design;
}

// make edits the copied image through a VolumeEditor, and code is the single result CheckHpfs must
// return for that defect.
struct Defect {
  const char* what;
  std::function<void(const VolumeEditor&)> make;
  int code;
};

// The entry of dirblk at offset whose flags carry mask.
uint32_t EntryWith(const VolumeEditor& v, uint32_t dirblk, uint8_t mask) {
  // Entries are scanned in order and the flag byte is at entry offset 2, so the first entry
  // sharing a bit with mask wins.
  for (uint32_t at : v.Entries(dirblk)) {
    if (v.Get8(dirblk, at + 2) & mask) return at;
  }
  // An unmatched layout surfaces as a test failure through gtest's exception handling, rather than
  // letting a later edit write to some other entry.
  throw std::runtime_error("no such entry");
}

// The dirblk of a directory that holds its ".." entry.
uint32_t DotDotDirblk(const VolumeEditor& v, const std::string& path) {
  for (uint32_t dirblk : v.node(path).dirblks) {
    // ".." is always looked for as the first entry at 0x14, with flag 0x01 marking it, as in the
    // hand-built dirblk.
    if (v.Get8(dirblk, 0x14 + 2) & 0x01) return dirblk;
  }
  throw std::runtime_error("no .. entry");
}

// Sector 16 is edited at the super block's offsets and 17 at the spare block's, as in the codec
// test. Fnode offset 0x48 is the first leaf's physical field (0x40 + 8), and 3512 is PLAIN.DAT's
// 3000 bytes plus one sector.
const Defect kDefects[] = {
    // Boot, super and spare block.
    {"super block signature", [](const VolumeEditor& v) { v.Put8(16, 0, 0x48); }, kHpfsSuperInvalid},
    {"spare block signature", [](const VolumeEditor& v) { v.Put8(17, 4, 0); }, kHpfsSpareInvalid},
    {"volume larger than the boot sector counts", [](const VolumeEditor& v) { v.Put32(16, 0x10, 20481); },
     kHpfsVolumeTooLarge},
    {"volume larger than its partition",
     [](const VolumeEditor& v) {
       // The boot count and super block count agree at 20,484, so only the 20,480-sector partition
       // bound can catch it.
       v.Put32(0, 0x20, 20484);
       v.Put32(16, 0x10, 20484);
     },
     kHpfsVolumeTooLarge},
    {"functional version 3 on a small volume", [](const VolumeEditor& v) { v.Put8(16, 9, 3); }, kHpfsWrongVersion},
    {"root fnode's parent is not itself", [](const VolumeEditor& v) { v.Put32(v.layout().rootFnode, 0x1C, 21); },
     kHpfsRootPointer},
    {"root fnode on a free sector", [](const VolumeEditor& v) { v.Put32(16, 0x0C, v.FindFree(1)); }, kHpfsSystemNotUsed},
    {"root fnode in the boot area", [](const VolumeEditor& v) { v.Put32(16, 0x0C, 3); }, kHpfsRootPointer},
    // Bitmaps and their list.
    {"bitmap list without a block for band 1", [](const VolumeEditor& v) { v.Put32(v.layout().bitmapList, 4, 0); },
     kHpfsSystemNotUsed},
    {"bitmap list pointing into the boot area", [](const VolumeEditor& v) { v.Put32(v.layout().bitmapList, 0, 4); },
     kHpfsInitFailed},
    {"bitmap list pointing past the volume", [](const VolumeEditor& v) { v.Put32(v.layout().bitmapList, 4, 20478); },
     kHpfsInitFailed},
    {"bitmap list naming a block too many",
     [](const VolumeEditor& v) {
       // Bitmap list entries are 4 bytes per band: offset 0 for band 0 and 4 for band 1. Offset 8
       // names a third block that 2 bands do not have.
       const uint32_t free = v.FindFree(4);
       // The four sectors are marked used first, so their bitmap state matches and the extra list
       // entry is the only fault.
       for (uint32_t i = 0; i < 4; ++i) v.SetFree(free + i, false);
       // FindFree is called before any change, so the sectors it returns are free in the good
       // image.
       v.Put32(v.layout().bitmapList, 8, free);
     },
     kHpfsSystemNotUsed},
    {"directory band's bitmap marked free", [](const VolumeEditor& v) { v.SetFree(v.layout().dirBandBitmap + 1, true); },
     kHpfsSystemNotUsed},
    {"a file's data sector marked free", [](const VolumeEditor& v) { v.SetFree(v.node("PLAIN.DAT").runs[0].lsn + 2, true); },
     kHpfsBitmapNotUsed},
    {"a file's fnode marked free", [](const VolumeEditor& v) { v.SetFree(v.node("PLAIN.DAT").fnode, true); },
     kHpfsSystemNotUsed},
    {"a free sector marked used", [](const VolumeEditor& v) { v.SetFree(v.FindFree(1), false); }, kHpfsUnaccounted},
    // Two files on the same sectors, the other file's own sectors left behind: the sums still balance.
    {"a cross-link hidden by a leak of the same size",
     [](const VolumeEditor& v) { v.Put32(v.node("PLAIN.DAT").fnode, 0x48, v.node("TWIN.DAT").runs[0].lsn); },
     kCrossLinked},
    // Bad-block list.
    {"bad sectors counted past the volume", [](const VolumeEditor& v) { v.Put32(16, 0x14, 0xFFFFFFFF); },
     kHpfsBadListCorrupt},
    {"bad sectors counted without a bad-block list", [](const VolumeEditor& v) { v.Put32(16, 0x20, 0); },
     kHpfsBadListCorrupt},
    {"a bad sector marked free", [](const VolumeEditor& v) { v.SetFree(15002, true); }, kHpfsSystemNotUsed},
    // Directory band.
    {"directory band of more than 0x4000 sectors",
     [](const VolumeEditor& v) {
       // 0x4004 is past the 0x4000 limit, and the last sector is moved to first + 0x4003 so that
       // size and last still agree.
       v.Put32(16, 0x30, 0x4004);
       v.Put32(16, 0x38, v.layout().dirBandFirst + 0x4003);
     },
     kHpfsSystemNotUsed},
    {"directory band's last sector against its size", [](const VolumeEditor& v) { v.Put32(16, 0x38, v.layout().dirBandLast + 4); },
     kHpfsSystemNotUsed},
    {"a used dirblk of the band marked free",
     [](const VolumeEditor& v) { v.SetBandDirblkFree((v.node(".").dirblks[0] - v.layout().dirBandFirst) / 4, true); },
     kHpfsSystemNotUsed},
    {"a free dirblk of the band marked used",
     [](const VolumeEditor& v) {
       // Band dirblk indices count 4-sector steps from the band's first sector, as the row above
       // computes. The loop assumes a free one exists among the 50.
       uint32_t i = 0;
       while (!v.BandDirblkFree(i)) ++i;
       v.SetBandDirblkFree(i, false);
     },
     kHpfsUnaccounted},
    {"user-ID table on free sectors", [](const VolumeEditor& v) { v.Put32(16, 0x60, v.FindFree(8)); }, kHpfsSystemNotUsed},
    // Spare block: hot fixes, spare dirblks, code pages.
    {"hot fixes flagged active", [](const VolumeEditor& v) { v.Put8(17, 8, 0x04); }, kHpfsHotFixesActive},
    {"hot fixes counted in use", [](const VolumeEditor& v) { v.Put32(17, 0x10, 1); }, kHpfsHotFixesActive},
    {"volume marked corrupt", [](const VolumeEditor& v) { v.Put8(17, 8, 0x08); }, kHpfsMarkedCorrupt},
    {"more than 100 hot-fix entries", [](const VolumeEditor& v) { v.Put32(17, 0x14, 101); }, kHpfsTooManyHotFixes},
    {"hot-fix entries against the volume size", [](const VolumeEditor& v) { v.Put32(17, 0x14, 50); }, kHpfsHotFixCount},
    {"a replacement sector marked free", [](const VolumeEditor& v) { v.SetFree(v.layout().hotfixSpares[3], true); },
     kHpfsHotFixNotUsed},
    {"a spare dirblk marked free", [](const VolumeEditor& v) { v.SetFree(v.layout().spareDirblks[1] + 3, true); },
     kHpfsSpareDirblkNotUsed},
    {"more spare dirblks than the spare block holds", [](const VolumeEditor& v) { v.Put32(17, 0x1C, 102); },
     kHpfsSpareInvalid},
    {"more free spare dirblks than spare dirblks", [](const VolumeEditor& v) { v.Put32(17, 0x18, 5); }, kHpfsSpareInvalid},
    {"code-page information signature", [](const VolumeEditor& v) { v.Put8(v.layout().codePageInfo, 0, 0); },
     kHpfsCodePageWrong},
    {"code-page data signature", [](const VolumeEditor& v) { v.Put8(v.layout().codePageData[0], 3, 0); },
     kHpfsCodePageWrong},
    {"code pages counted against the spare block", [](const VolumeEditor& v) { v.Put32(17, 0x24, 3); }, kHpfsCodePageWrong},
    {"more code pages than an information sector holds", [](const VolumeEditor& v) { v.Put32(v.layout().codePageInfo, 4, 32); },
     kHpfsCodePageWrong},
    {"code-page chain looping onto itself",
     [](const VolumeEditor& v) { v.Put32(v.layout().codePageInfo, 0x0C, v.layout().codePageInfo); }, kCrossLinked},
    // Fnodes.
    {"a file's fnode signature", [](const VolumeEditor& v) { v.Put8(v.node("PLAIN.DAT").fnode, 0, 0); }, kHpfsFnodeParent},
    {"a file's fnode parent", [](const VolumeEditor& v) { v.Put32(v.node("PLAIN.DAT").fnode, 0x1C, 21); }, kHpfsFnodeParent},
    {"a directory's fnode not flagged as one", [](const VolumeEditor& v) { v.Put8(v.node("DIR").fnode, 0x37, 0); },
     kHpfsFnodeNotDir},
    {"a directory's fnode tree a node", [](const VolumeEditor& v) { v.Put8(v.node("DIR").fnode, 0x38, 0x80); },
     kHpfsDirTreeIsNode},
    {"an entry's fnode past the volume",
     [](const VolumeEditor& v) { v.Put32(v.node("PLAIN.DAT").direntDirblk, v.node("PLAIN.DAT").direntOffset + 4, 30000); },
     kHpfsDirEntryCorrupt},
    {"a subdirectory naming the root's fnode (a loop)",
     [](const VolumeEditor& v) {
       const auto& deep = v.node("SUB/DEEP");
       // Attribute 0x10 at +3 makes DEEP read as a subdirectory, and +4 is the fnode field, here
       // set to the root's.
       v.Put8(deep.direntDirblk, deep.direntOffset + 3, 0x10);
       v.Put32(deep.direntDirblk, deep.direntOffset + 4, v.layout().rootFnode);
     },
     kCrossLinked},
    // Dirblks and their entries.
    {"dirblk signature", [](const VolumeEditor& v) { v.Put8(v.node("DIR").dirblks[0], 0, 0); }, kHpfsDirblkPointers},
    {"dirblk's own place", [](const VolumeEditor& v) { v.Put32(v.node("DIR").dirblks[0], 0x10, v.node("DIR").dirblks[0] + 4); },
     kHpfsDirblkPointers},
    {"lower dirblk's parent", [](const VolumeEditor& v) { v.Put32(v.node("DIR").dirblks[1], 0x0C, 21); }, kHpfsDirblkPointers},
    {"\"..\" naming another fnode",
     [](const VolumeEditor& v) { v.Put32(DotDotDirblk(v, "DIR"), 0x14 + 4, v.layout().rootFnode); }, kHpfsFirstEntryWrong},
    {"a second \"..\" entry",
     [](const VolumeEditor& v) {
       const uint32_t top = v.node(".").dirblks[0];
       // The ".." flag 0x01 is ORed onto the second entry's flags, so the root's top dirblk claims
       // two "..".
       v.Put8(top, v.Entries(top)[1] + 2, v.Get8(top, v.Entries(top)[1] + 2) | 0x01);
     },
     kHpfsFirstEntryWrong},
    {"entry of length 0",
     [](const VolumeEditor& v) { v.Put16(v.node("PLAIN.DAT").direntDirblk, v.node("PLAIN.DAT").direntOffset, 0); },
     kHpfsDirEntryCorrupt},
    {"entry longer than 292 bytes",
     [](const VolumeEditor& v) { v.Put16(v.node("PLAIN.DAT").direntDirblk, v.node("PLAIN.DAT").direntOffset, 296); },
     kHpfsDirEntryCorrupt},
    {"name longer than its entry",
     [](const VolumeEditor& v) { v.Put8(v.node("PLAIN.DAT").direntDirblk, v.node("PLAIN.DAT").direntOffset + 0x1E, 200); },
     kHpfsDirEntryCorrupt},
    {"first-free offset past the dirblk", [](const VolumeEditor& v) { v.Put32(v.node(".").dirblks[0], 4, 2052); },
     kHpfsDirblkCorrupt},
    {"first-free offset past the end entry",
     [](const VolumeEditor& v) { v.Put32(v.node(".").dirblks[0], 4, v.Get32(v.node(".").dirblks[0], 4) + 32); },
     kHpfsDirblkCorrupt},
    {"down pointer off a multiple of 4",
     [](const VolumeEditor& v) {
       const uint32_t top = v.node("DIR").dirblks[0];
       // Mask 0x04 selects the first entry with a down pointer.
       const uint32_t at = EntryWith(v, top, 0x04);
       // The down pointer occupies the entry's last four bytes: start + length − 4.
       const uint32_t field = at + v.Get16(top, at) - 4;
       v.Put32(top, field, v.Get32(top, field) + 1);
     },
     kHpfsDirblkNotAligned},
    {"down pointer to its own dirblk (a loop)",
     [](const VolumeEditor& v) {
       const uint32_t top = v.node("DIR").dirblks[0];
       const uint32_t at = EntryWith(v, top, 0x04);
       // A down pointer naming its own dirblk makes the walk revisit it, which is reported as a
       // cross-link.
       v.Put32(top, at + v.Get16(top, at) - 4, top);
     },
     kCrossLinked},
    // Allocation trees of data.
    {"run not starting where the one before ended",
     [](const VolumeEditor& v) {
       // The last allocation sector of TREE.DAT: its tree entries start at 0x0C + 8 = 0x14 with
       // 12-byte leaves, so 0x14 + 12 is the second leaf's logical start.
       const uint32_t leaf = v.node("TREE.DAT").anodes.back();
       // Adding 1 to the logical start leaves a one-sector gap after the previous run.
       v.Put32(leaf, 0x14 + 12, v.Get32(leaf, 0x14 + 12) + 1);
     },
     kHpfsRunNotContinuous},
    {"file size a sector more than its runs",
     [](const VolumeEditor& v) { v.Put32(v.node("PLAIN.DAT").direntDirblk, v.node("PLAIN.DAT").direntOffset + 0x0C, 3512); },
     kHpfsSizeMismatch},
    {"allocation sector signature", [](const VolumeEditor& v) { v.Put8(v.node("TREE.DAT").anodes.back(), 0, 0); },
     kHpfsAllocIdentity},
    {"allocation sector's parent", [](const VolumeEditor& v) { v.Put32(v.node("TREE.DAT").anodes.back(), 8, 21); },
     kHpfsAllocParent},
    {"allocation sector's entry counts", [](const VolumeEditor& v) { v.Put8(v.node("TREE.DAT").anodes.back(), 0x0C + 4, 0); },
     kHpfsTreeCounts},
    {"two node entries naming one allocation sector",
     [](const VolumeEditor& v) {
       const uint32_t fnode = v.node("TREE.DAT").fnode;
       // The fnode's node entries start at 0x40, 8 bytes each with the child at +4. Copying entry
       // 0's child into entry 1 (0x40 + 12) makes both name one sector.
       v.Put32(fnode, 0x40 + 12, v.Get32(fnode, 0x40 + 4));
     },
     kCrossLinked},
    {"data run past the volume's end",
     [](const VolumeEditor& v) { v.Put32(v.node("PLAIN.DAT").fnode, 0x48, 20478); }, kHpfsBitmapNotUsed},
    // Extended attributes.
    {"attribute run marked free", [](const VolumeEditor& v) { v.SetFree(v.node("EAS").eaRuns[0].lsn, true); },
     kHpfsSystemNotUsed},
    {"attribute tree's allocation sector signature", [](const VolumeEditor& v) { v.Put8(v.node("EATREE").eaAnodes[0], 1, 0); },
     kHpfsAllocParent},
    {"attribute list in the fnode running past it", [](const VolumeEditor& v) { v.Put16(v.node("INSIDE").fnode, 0x34, 400); },
     kEaInvalid},
    {"attribute list outside of more than 64 KiB", [](const VolumeEditor& v) { v.Put32(v.node("EAS").fnode, 0x2C, 0x10001); },
     kEaInvalid},
    {"attribute entry running past its list", [](const VolumeEditor& v) { v.Put16(v.node("INSIDE").fnode, 0xC4 + 2, 0xFFFF); },
     kEaInvalid},
};

// The good volume is built once for the suite, and each defect works on a fresh copy of its image.
class DamagedVolume : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    good_ = new HpfsDisk(BuildHpfsDisk(*dir_, "good", DamageSpec()));
  }
  // Deleted in the reverse order of creation.
  static void TearDownTestSuite() {
    delete good_;
    delete dir_;
  }
  static TempDir* dir_;
  static HpfsDisk* good_;
};
TempDir* DamagedVolume::dir_ = nullptr;
HpfsDisk* DamagedVolume::good_ = nullptr;

// Checking the untouched volume first shows that each code below comes from its defect alone.
TEST_F(DamagedVolume, EachDefectAnswersItsCodeAndNothingIsWritten) {
  {
    HpfsSession session(*good_);
    HpfsCheckStats stats{};
    ASSERT_EQ(CheckHpfs(session.partition(), &stats), kOk) << "the volume the defects are put into";
  }
  for (const Defect& d : kDefects) {
    SCOPED_TRACE(d.what);
    // The copy keeps good_'s layout data; only its image path moves to a file the loop overwrites
    // on each pass.
    HpfsDisk damaged = *good_;
    damaged.image = dir_->File("damaged.img");
    CopyImage(good_->image, damaged.image);
    // The temporary editor writes the one defect into the copy before any session opens it.
    d.make(VolumeEditor(damaged));
    // The digest is taken after damaging and before opening, so any byte the open, check or close
    // writes shows up below.
    const std::string digest = FileDigest(damaged.image);
    {
      // The captured diagnostics are printed only when the expected code does not match.
      DiagnosticCapture log;
      HpfsSession session(damaged);
      // The session must open even when damaged: each defect is caught by CheckHpfs, not by the
      // open.
      ASSERT_EQ(session.openCode(), kOk);
      pi* p = session.partition();
      ASSERT_NE(p, nullptr);
      HpfsCheckStats stats{};
      EXPECT_EQ(CheckHpfs(p, &stats), d.code) << log.text();
      // Besides its code, each failed check must leave kPiCheckFailed set on the partition.
      EXPECT_NE(p->Flags & kPiCheckFailed, 0);
    }
    // The session scope has closed here, so a write made on teardown would also change the digest.
    EXPECT_EQ(FileDigest(damaged.image), digest) << "the check wrote to a damaged volume";
  }
}

}  // namespace

namespace {

// A spare dirblk the file system took into the directory tree: the volume is sound and checks clean, the
// dirblk counts once, the information shows the spare in use, and the partition is marked as one that is
// never resized. Hot fixes counted in use are refused by the check (the table above).
TEST_F(DamagedVolume, SpareDirblkInUseIsCountedAndMarksThePartition) {
  HpfsDisk disk = *good_;
  // A separate file, so the damage loop's image and this one never share bytes.
  disk.image = dir_->File("spare-in-use.img");
  CopyImage(good_->image, disk.image);
  VolumeEditor v(disk);
  // OUT's dirblk lies outside the band, which lets it stand for a spare that the file system moved
  // into the tree.
  const uint32_t outside = v.node("OUT").dirblks[0];
  const uint32_t spare = v.layout().spareDirblks[0];
  // The first spare's own four sectors are freed, since it no longer occupies them.
  for (uint32_t i = 0; i < 4; ++i) v.SetFree(spare + i, true);
  // Spare list entry 0, at 0x6C, now names OUT's dirblk.
  v.Put32(17, 0x6C, outside);
  // The free count at 0x18 becomes the total at 0x1C minus 1, here 3 of 4, so exactly one spare
  // reads as in use.
  v.Put32(17, 0x18, v.Get32(17, 0x1C) - 1);

  HpfsSession session(disk);
  pi* p = session.partition();
  ASSERT_NE(p, nullptr);
  // The flag is already set after opening, before any check runs.
  EXPECT_NE(p->Flags2 & kPi2SparesInUse, 0) << "the scan marks it";
  HpfsCheckStats stats{};
  DiagnosticCapture log;
  ASSERT_EQ(CheckHpfs(p, &stats), kOk) << log.text();
  EXPECT_EQ(stats.SpareDirblksInUse, 1u);
  EXPECT_EQ(stats.DirblkSects, good_->built.counts.dirblkSects);
  // The freed four sectors leave the system count, and OUT's dirblk is counted once, as a dirblk,
  // so the dirblk total matches the good volume.
  EXPECT_EQ(stats.SystemSects, good_->built.counts.systemSects - 4) << "the spare in use counts as a dirblk only";
  EXPECT_NE(log.text().find("1 of 4 spare dirblks are in use"), std::string::npos) << log.text();
  HpfsInfo info{};
  ASSERT_EQ(GetHpfsInfo(p, &info), kOk);
  EXPECT_EQ(info.SpareDirblksUsed, 1u);
  EXPECT_EQ(info.SpareDirblks, 4u);
  // A partition with a spare dirblk in use has resize cleared from its allowed operations.
  EXPECT_EQ(p->OpsAllowed & kOpResize, 0);
}

}  // namespace
