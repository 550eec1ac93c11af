// Finish journals forged from real changes cut off in their marked windows: an HPFS shrink (a window of
// its moves and its commit), a conversion (its vacating and its last window) and a FAT resize, each recorded
// with the recording disk and stopped at a crash point inside the window, whose journal is then rewritten
// with its checksums recomputed. A journal that writes anywhere its window does not (a file's data, a
// directory, the boot sector, a volume that no longer checks) must be refused before the question, with
// its reason named and the image byte for byte as it was, with and without /IPE. The same crash points
// left as they are finish, every file intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/recovery/finish_record.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/notice_capture.h"
#include "tests/support/raw_fat.h"
#include "tests/support/raw_table.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

constexpr uint8_t kMarked = 0x3C;
constexpr uint32_t kKvSignature = 0x2A201A4C;
constexpr uint32_t kBlocksPerSector = 512 / 12;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return GetLe32(b.data(), at); }
uint8_t SlotType(const std::string& image) { return ReadBytes(image, 446 + 4, 1)[0]; }
uint32_t SlotStart(const std::string& image) { return Le32(ReadBytes(image, 446 + 8, 4), 0); }
uint32_t SlotSects(const std::string& image) { return Le32(ReadBytes(image, 446 + 12, 4), 0); }

// One entry of a journal's block list.
struct Block {
  uint32_t target, count, at;
};

// A change cut off in its marked window: a copy of the disk at that crash point, and the journal its
// record names, taken apart.
struct CutOff {
  std::string image;
  uint32_t start = 0;
  uint64_t recordSect = 0;  // absolute
  size_t recordAt = 0;      // the record's offset in its sector: 0x100 inside a conversion's KV sector
  uint32_t journalFirst = 0, journalSects = 0;
  std::vector<Block> blocks;
  std::vector<uint8_t> data;  // the journal's data sectors

  // The block's bytes (its first sector's).
  std::vector<uint8_t> Bytes(const Block& b, uint32_t sects = 1) const {
    return std::vector<uint8_t>(data.begin() + uint64_t{b.at} * 512, data.begin() + uint64_t{b.at + sects} * 512);
  }
  // The first block whose target is sect.
  int BlockAt(uint32_t sect) const {
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].target == sect) return static_cast<int>(i);
    }
    return -1;
  }
  // Whether a block writes sect.
  bool Writes(uint32_t sect) const {
    for (const Block& b : blocks) {
      if (sect >= b.target && sect - b.target < b.count) return true;
    }
    return false;
  }
};

uint32_t ListSectors(size_t blocks) {
  return static_cast<uint32_t>((blocks + kBlocksPerSector - 1) / kBlocksPerSector);
}
std::vector<std::string> Args(bool ipe) { return ipe ? std::vector<std::string>{"/IPE"} : std::vector<std::string>{}; }

// Reads the record at the marked first slot's end (own, or inside a conversion's KV sector) and its journal.
bool ReadCutOff(const std::string& image, CutOff* c) {
  c->image = image;
  c->start = SlotStart(image);
  c->recordSect = uint64_t{c->start} + SlotSects(image) - 1;
  const std::vector<uint8_t> s = ReadBytes(image, c->recordSect * 512, 512);
  if (Le32(s, 0) != kKvSignature) return false;
  c->recordAt = Le32(s, 4) == 1 ? 0x100 : 0;
  const std::vector<uint8_t> r(s.begin() + static_cast<std::ptrdiff_t>(c->recordAt), s.end());
  c->journalFirst = Le32(r, 0x24);
  c->journalSects = Le32(r, 0x28);
  const uint32_t count = Le32(r, 0x2C);
  const std::vector<uint8_t> journal =
      ReadBytes(image, (uint64_t{c->start} + c->journalFirst) * 512, uint64_t{c->journalSects} * 512);
  c->blocks.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = size_t{i / kBlocksPerSector} * 512 + (i % kBlocksPerSector) * 12;
    c->blocks.push_back({Le32(journal, at), Le32(journal, at + 4), Le32(journal, at + 8)});
  }
  c->data.assign(journal.begin() + uint64_t{ListSectors(count)} * 512, journal.end());
  return true;
}

// The operation of the record at the marked first slot's end, or 0.
uint32_t MarkedOperation(const std::string& image) {
  if (SlotType(image) != kMarked) return 0;
  const uint64_t sect = uint64_t{SlotStart(image)} + SlotSects(image) - 1;
  const std::vector<uint8_t> s = ReadBytes(image, sect * 512, 512);
  if (Le32(s, 0) != kKvSignature) return 0;
  return Le32(s, 4) == 1 ? Le32(s, 0x108) : Le32(s, 8);
}

// Lays the journal of c, with blocks (as many list sectors as c's) and data, back where c's lies, and its
// record with the block count and the checksums that fit it.
void WriteJournal(const CutOff& c, const std::string& image, const std::vector<Block>& blocks,
                  const std::vector<uint8_t>& data) {
  ASSERT_EQ(ListSectors(blocks.size()), ListSectors(c.blocks.size()));
  std::vector<uint8_t> journal(uint64_t{ListSectors(blocks.size())} * 512, 0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t at = (i / kBlocksPerSector) * 512 + (i % kBlocksPerSector) * 12;
    PutLe32(journal.data(), at, blocks[i].target);
    PutLe32(journal.data(), at + 4, blocks[i].count);
    PutLe32(journal.data(), at + 8, blocks[i].at);
  }
  journal.insert(journal.end(), data.begin(), data.end());
  ASSERT_EQ(journal.size(), uint64_t{c.journalSects} * 512);
  WriteBytes(image, (uint64_t{c.start} + c.journalFirst) * 512, journal);
  std::vector<uint8_t> s = ReadBytes(image, c.recordSect * 512, 512);
  uint8_t* r = s.data() + c.recordAt;
  PutLe32(r, 0x2C, static_cast<uint32_t>(blocks.size()));
  PutLe32(r, 0x30, FinishChecksum(journal.data(), journal.size()));
  if (c.recordAt == 0) {
    PutLe32(r, 0x1FC, FinishChecksum(r, 0x1FC));
  } else {
    // Inside the KV sector the record keeps its fields and then its checksum, taken over the record's own
    // sector, whose other fields are 0.
    std::vector<uint8_t> own(512, 0);
    std::copy(r, r + 0x48, own.begin());
    PutLe32(r, 0x48, FinishChecksum(own.data(), 0x1FC));
  }
  WriteBytes(image, c.recordSect * 512, s);
}

// The changes, each recorded once for the whole test program: the original disk, the writes that reached
// it, and what the test needs to know of the volume.
struct Recorded {
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  std::string original;
  std::vector<RecordedWrite> writes;
  uint32_t start = 0;
};

// Every marked window of the writes: the operation of each and how many writes put its mark on.
std::vector<std::pair<uint32_t, size_t>> Windows(const Recorded& r) {
  std::vector<std::pair<uint32_t, size_t>> windows;
  const std::string path = r.dir->File("windows.img");
  CopyImage(r.original, path);
  uint32_t was = 0;
  for (size_t i = 0; i < r.writes.size(); ++i) {
    ApplyWrite(path, r.writes[i], r.writes[i].count);
    const uint32_t op = MarkedOperation(path);
    if (op != 0 && op != was) windows.emplace_back(op, i + 1);
    was = op;
  }
  return windows;
}

// A crash point of the recording: the first `applied` writes on a copy of the original.
CutOff CutOffAfter(const Recorded& r, size_t applied, const std::string& name) {
  CutOff c;
  const std::string path = r.dir->File(name);
  CopyImage(r.original, path);
  for (size_t i = 0; i < applied; ++i) ApplyWrite(path, r.writes[i], r.writes[i].count);
  EXPECT_TRUE(ReadCutOff(path, &c)) << name;
  return c;
}

// The partition's size after the shrink: the first cylinder end past the design's new size.
uint32_t ShrunkSects() {
  constexpr uint32_t kCyl = 16 * 63;
  return (ShrinkCases().front().newSize + 63 + kCyl - 1) / kCyl * kCyl - 63;
}

// An HPFS shrink of a volume with every kind of structure past its new end, bad sectors and hot fixes
// (shrink_designs.h), 40,000 sectors to the first cylinder end past 20,000.
struct Shrink : Recorded {
  HpfsDisk disk;
  CutOff firstMoves, richestMoves, commit;          // right after each mark
  CutOff firstMovesCut, richestMovesCut, commitCut;  // with some of the window's blocks copied
};

const Shrink& TheShrink() {
  static Shrink* s = [] {
    auto* s = new Shrink;
    const ShrinkCase c = ShrinkCases().front();
    s->disk = BuildHpfsDisk(*s->dir, c.name, c.design);
    // The builder's entry ends off the cylinder grid; one of 40 whole cylinders holds the volume as well,
    // and the disk lists without /IPE.
    constexpr uint32_t kCyl = 16 * 63;
    std::filesystem::resize_file(s->disk.image, uint64_t{41} * kCyl * 512);
    WriteRawTable(s->disk.image, 0, {RawPart(0x07, 63, 40 * kCyl - 63)}, RawGeometry{16, 63});
    EXPECT_GE(SlotSects(s->disk.image), c.design.sectors);
    s->start = s->disk.start;
    s->original = s->dir->File("shrink-original.img");
    CopyImage(s->disk.image, s->original);
    {
      WriteRecorder recorder;
      // The new size on the grid too, as the program's resize gives it: a finish leaves no entry off the grid.
      EXPECT_EQ(ShrinkDisk(s->disk, ShrunkSects()), kOk);
      s->writes = recorder.landed();
    }
    size_t first = 0, richest = 0, commit = 0, most = 0;
    for (const auto& [op, applied] : Windows(*s)) {
      if (op == kFinishHpfsShrink) commit = applied;
      if (op != kFinishHpfsShrinkMoves) continue;
      if (first == 0) first = applied;
      const CutOff window = CutOffAfter(*s, applied, "window.img");
      if (window.blocks.size() > most) {
        most = window.blocks.size();
        richest = applied;
      }
    }
    EXPECT_NE(richest, first) << "one window of moves only";
    s->firstMoves = CutOffAfter(*s, first, "shrink-first.img");
    s->richestMoves = CutOffAfter(*s, richest, "shrink-richest.img");
    s->commit = CutOffAfter(*s, commit, "shrink-commit.img");
    s->firstMovesCut = CutOffAfter(*s, first + 2, "shrink-first-cut.img");
    s->richestMovesCut = CutOffAfter(*s, richest + s->richestMoves.blocks.size() / 2, "shrink-richest-cut.img");
    s->commitCut = CutOffAfter(*s, commit + 3, "shrink-commit-cut.img");
    return s;
  }();
  return *s;
}

// An HPFS grow, 20,000 sectors to 60,000, a bad sector in the added part making the bad-block list one
// of the structures its window rewrites.
struct Grow : Recorded {
  HpfsDisk disk;
  CutOff cut;
};

const Grow& TheGrow() {
  static Grow* g = [] {
    auto* g = new Grow;
    constexpr uint32_t kOld = 20000, kNew = 60000;
    g->disk = BuildGrowDisk(*g->dir, "grow", GrowDesign(kOld), kNew);
    g->start = g->disk.start;
    g->original = g->dir->File("grow-original.img");
    CopyImage(g->disk.image, g->original);
    {
      WriteRecorder recorder;
      EXPECT_EQ(GrowOnDisk(g->disk, kNew, {g->disk.start + 50000}), kOk);
      g->writes = recorder.landed();
    }
    const auto windows = Windows(*g);
    EXPECT_EQ(windows.size(), 1u);
    if (!windows.empty()) g->cut = CutOffAfter(*g, windows[0].second + 2, "grow-cut.img");
    return g;
  }();
  return *g;
}

// A FAT12 volume of two FATs whose data begin below sector 20, converted: the conversion vacates the
// clusters the HPFS system area takes in a window of its own, then replaces the boot area in its last one.
struct Conversion : Recorded {
  FatDisk fat;
  Manifest before;
  std::string converted;  // the disk the uninterrupted conversion made
  CutOff vacate, last, vacateCut, lastCut;
};

const Conversion& TheConversion() {
  static Conversion* v = [] {
    auto* v = new Conversion;
    v->fat = MakeFatDisk(v->dir->File("conversion.img"), 4, 12, 0x01, "FORGED", "-s 2 -f 2 -r 16");
    MtoolsScript s(v->fat, *v->dir);
    s.Put("::/README.TXT", PatternContent("readme", 700));
    s.Command("mmd", "::/DIR");
    for (int i = 0; i < 30; ++i) {
      s.Put("::/DIR/FILE" + std::to_string(i) + ".BIN", PatternContent("f" + std::to_string(i), 300 * i));
    }
    s.Put("::/A long file name.text", PatternContent("long", 4000));
    s.Run();
    v->start = v->fat.start;
    v->original = v->dir->File("conversion-original.img");
    CopyImage(v->fat.image, v->original);
    v->before = ReadManifest(v->original, v->start);
    {
      WriteRecorder recorder;
      EXPECT_EQ(ConvertOnImage(v->fat.image), kOk);
      v->writes = recorder.landed();
    }
    v->converted = v->fat.image;
    for (const auto& [op, applied] : Windows(*v)) {
      if (op == kFinishConversionVacate && v->vacate.blocks.empty()) {
        v->vacate = CutOffAfter(*v, applied, "conversion-vacate.img");
        v->vacateCut = CutOffAfter(*v, applied + 1, "conversion-vacate-cut.img");
      }
      if (op == kFinishConversion && v->last.blocks.empty()) {
        v->last = CutOffAfter(*v, applied, "conversion-last.img");
        v->lastCut = CutOffAfter(*v, applied + 3, "conversion-last-cut.img");
      }
    }
    EXPECT_FALSE(v->vacate.blocks.empty()) << "the conversion vacated nothing";
    EXPECT_FALSE(v->last.blocks.empty());
    return v;
  }();
  return *v;
}

// A FAT16 grow from 12 to 36 cylinders of 16 heads: the FAT grows, the clusters its new system area
// takes are vacated, every cluster number shifts, and the directories with it.
struct FatResize : Recorded {
  FatDisk fat;
  Manifest before;
  uint32_t newSize = 0;
  CutOff cut, cutInside;
};

// A FAT16 volume over cylinders 0 to fromCylinders - 1 of 16 heads, with files in DIR (and README.TXT), made
// by mkfs.fat and mtools and resized by the program to toCylinders; the writes recorded.
FatResize* RecordFatResize(const std::string& name, uint32_t fromCylinders, uint32_t toCylinders, int files) {
  auto* f = new FatResize;
  constexpr uint32_t kCyl = 16 * 63;
  const std::string image = f->dir->File(name + ".img");
  MakeSparseImage(image, uint64_t{40} * kCyl * 512);
  FdiskClassic(image, 16, 63, {{'p', 0, fromCylinders - 1, 0x06, true}});
  f->fat = FatDisk{image, 63, fromCylinders * kCyl - 63};
  MkfsFat(image, f->fat.start, f->fat.count, 16, "FORGED", "-s 2");
  MtoolsScript s(f->fat, *f->dir);
  s.Command("mmd", "::/DIR");
  for (int i = 0; i < files; ++i) {
    s.Put("::/DIR/FILE" + std::to_string(i) + ".BIN", PatternContent(name + std::to_string(i), 700 * i));
  }
  s.Put("::/README.TXT", PatternContent("readme", 3000));
  s.Run();
  f->start = f->fat.start;
  f->newSize = toCylinders * kCyl - 63;
  f->original = f->dir->File(name + "-original.img");
  CopyImage(image, f->original);
  f->before = ReadManifest(f->original, f->start);
  {
    WriteRecorder recorder;
    ResetUi();
    EngineSession engine({image});
    EXPECT_EQ(engine.openCode(), kOk);
    EXPECT_EQ(enResize(engine.listed(0, 1), f->newSize), kOk);
    f->writes = recorder.landed();
  }
  return f;
}

const FatResize& TheFatResize() {
  static FatResize* f = [] {
    FatResize* f = RecordFatResize("resize", 12, 36, 40);
    const auto windows = Windows(*f);
    EXPECT_EQ(windows.size(), 1u);
    if (!windows.empty()) {
      f->cut = CutOffAfter(*f, windows[0].second, "resize-cut.img");
      f->cutInside = CutOffAfter(*f, windows[0].second + 2, "resize-cut-inside.img");
    }
    return f;
  }();
  return *f;
}

// A FAT16 shrink from 36 to 12 cylinders, its files below the new end: the FAT and the root directory move
// down with the smaller FAT.
const FatResize& TheFatShrink() {
  static FatResize* f = [] {
    FatResize* f = RecordFatResize("shrink", 36, 12, 10);
    for (const auto& [op, applied] : Windows(*f)) {
      if (op == kFinishFatResize) f->cut = CutOffAfter(*f, applied, "shrink-cut.img");
    }
    EXPECT_FALSE(f->cut.blocks.empty()) << "the shrink laid down no journal";
    return f;
  }();
  return *f;
}

// Where the rows aim: sectors of the volumes, partition-relative.
uint32_t SuperField(const CutOff& c, size_t offset) {
  return Le32(ReadBytes(c.image, (uint64_t{c.start} + 16) * 512 + offset, 4), 0);
}
const sorvane::hpfs_builder::NodeLayout& ShrinkNode(const std::string& path) {
  return TheShrink().disk.built.layout.nodes.at(path);
}
// The first sector of low.txt's data: below the shrink's new end, no window moves it.
uint32_t LowData() { return ShrinkNode("low.txt").runs[0].lsn; }
uint32_t Sig(const std::vector<uint8_t>& b) { return Le32(b, 0); }
constexpr uint32_t kFnodeSig = 0xF7E40AAE, kDirblkSig = 0x77E40AAE, kAllocSig = 0x37E40AAE;

// The first block of count sectors whose data begin with that signature.
size_t FirstBlockOf(const CutOff& c, uint32_t count, uint32_t signature) {
  for (size_t i = 0; i < c.blocks.size(); ++i) {
    if (c.blocks[i].count == count && Sig(c.Bytes(c.blocks[i])) == signature) return i;
  }
  ADD_FAILURE() << "no block of " << count << " sectors signed " << std::hex << signature;
  return 0;
}

// The blocks that give up a structure's old place: one sector, its signature cleared, over a structure on
// the disk. Copying one elsewhere leaves its old place with a whole copy the volume no longer names.
std::vector<size_t> OldPlaceBlocks(const CutOff& c) {
  std::vector<size_t> found;
  for (size_t i = 0; i < c.blocks.size(); ++i) {
    const Block& b = c.blocks[i];
    const uint32_t disk = Sig(ReadBytes(c.image, (uint64_t{c.start} + b.target) * 512, 4));
    if (b.count == 1 && Sig(c.Bytes(b)) == 0 && (disk == kFnodeSig || disk == kDirblkSig || disk == kAllocSig)) {
      found.push_back(i);
    }
  }
  EXPECT_GE(found.size(), 2u) << c.image;
  return found;
}

// A FAT volume the way it is once the cut-off change is finished: a sector of a file's, and a sector of the
// directory DIR that the journal does not write (partition-relative).
struct FatAim {
  uint32_t file = 0, directory = 0;
};
FatAim AimAtFinished(const CutOff& c, uint32_t volumeSects) {
  TempDir dir;
  const std::string done = dir.File("done.img");
  EXPECT_EQ(FinishInterruptedOnCopy(c.image, done), kOk);
  FatAim aim;
  for (const FileSectors& f : MapFileSectors(done, c.start)) {
    if (f.path == "/DIR/FILE29.BIN") aim.file = static_cast<uint32_t>(f.sectors.front() - c.start);
  }
  const FatDisk disk{done, c.start, volumeSects};
  const RawFatLayout l = ReadRawLayout(disk);
  uint32_t cluster = Raw16(done, FindRawEntry(disk, l, "DIR        ") + 26);
  const uint32_t end = l.fatBits == 16 ? 0xFFF8 : 0xFF8;
  for (; cluster >= 2 && cluster < end && aim.directory == 0; cluster = GetRawFat(disk, l, cluster)) {
    for (uint32_t k = 0; k < l.sectorsPerCluster; ++k) {
      const uint32_t sector = static_cast<uint32_t>(l.ClusterOffset(cluster) / 512 + k - c.start);
      if (!c.Writes(sector) && aim.directory == 0) aim.directory = sector;
    }
  }
  EXPECT_NE(aim.file, 0u);
  EXPECT_NE(aim.directory, 0u);
  return aim;
}

// A journal as the forger leaves it: its blocks and its data, then written with its checksums recomputed.
struct Forgery {
  std::vector<Block> blocks;
  std::vector<uint8_t> data;
  uint8_t* Sector(size_t block, uint32_t k = 0) { return data.data() + (uint64_t{blocks[block].at} + k) * 512; }
};

struct ForgedRow {
  const char* name;
  const CutOff& (*cut)();
  std::function<void(const CutOff&, Forgery&)> forge;
  int code;
  std::function<std::string(const CutOff&)> reason;  // what the refusal says, from "cannot be finished: " on
  bool ipeOnly = false;  // the grow's builder disk lists only with /IPE (its entry ends off the cylinder grid)
};

void PrintTo(const ForgedRow& row, std::ostream* os) { *os << row.name; }

std::string At(const CutOff& c, uint64_t relative) { return " at sector " + std::to_string(c.start + relative); }
std::string WritesOver(const char* what, const CutOff& c, uint64_t relative) {
  return std::string("its journal writes ") + what + At(c, relative);
}
std::string FailsTheCheck(int code) {
  return "the volume its journal leaves fails the check (" + std::to_string(code) + ")";
}

const CutOff& ShrinkMoves() { return TheShrink().richestMoves; }
const CutOff& ShrinkFirstMoves() { return TheShrink().firstMoves; }
const CutOff& ShrinkCommit() { return TheShrink().commit; }
const CutOff& ConversionLast() { return TheConversion().last; }
const CutOff& ConversionVacate() { return TheConversion().vacate; }
const CutOff& Resize() { return TheFatResize().cut; }
const CutOff& FatShrink() { return TheFatShrink().cut; }
const CutOff& Grow() { return TheGrow().cut; }


// The block of the journal that writes sect.
size_t BlockOf(const CutOff& c, uint32_t sect) {
  const int i = c.BlockAt(sect);
  EXPECT_GE(i, 0) << "no block writes sector " << sect;
  return static_cast<size_t>(std::max(i, 0));
}

// The journal's boot sector without its 0x55AA signature and giving no hidden sectors; with signed, only
// the hidden sectors changed, to one past the partition's start (the fixtures' volumes give 0 or the start).
void ForgeBootSector(const CutOff& c, Forgery& f, bool signed_ = false) {
  uint8_t* boot = f.Sector(BlockOf(c, 0));
  if (!signed_) std::fill(boot + 510, boot + 512, 0);
  PutLe32(boot, 28, signed_ ? c.start + 1 : 0);
}
std::string Unsigned(const char* kind) {
  return std::string("the ") + kind + " volume it would leave would have a boot sector without its 0x55AA signature";
}
std::string WrongHiddenSectors(const char* kind, const CutOff& c) {
  return std::string("the ") + kind + " volume it would leave would give " + std::to_string(c.start + 1) +
         " hidden sectors, not its start " + std::to_string(c.start) + " nor what it gave before";
}
constexpr const char* kUnformattedHpfs = "the HPFS volume it would leave would read as unformatted";

// The converted volume's super block field at offset: its root fnode (0x0C), its directory band (0x34).
uint32_t ConvertedField(size_t offset) {
  const Conversion& v = TheConversion();
  return Le32(ReadBytes(v.converted, (uint64_t{v.start} + 16) * 512 + offset, 4), 0);
}
// A sector of a file's data, which the conversion leaves where it is.
uint32_t ConversionFileSector() {
  const Conversion& v = TheConversion();
  for (const FileSectors& f : MapFileSectors(v.last.image, v.start)) {
    if (f.path == "/DIR/FILE29.BIN") return static_cast<uint32_t>(f.sectors.front() - v.start);
  }
  ADD_FAILURE() << "no /DIR/FILE29.BIN";
  return 0;
}
const FatAim& VacateAim() {
  static const FatAim aim = AimAtFinished(TheConversion().vacate, TheConversion().fat.count);
  return aim;
}
const FatAim& ResizeAim() {
  static const FatAim aim = AimAtFinished(TheFatResize().cut, TheFatResize().newSize);
  return aim;
}
// The block of the vacating's journal that writes the second FAT copy.
size_t SecondFatBlock(const CutOff& c) {
  const std::vector<uint8_t> boot = ReadBytes(c.image, uint64_t{c.start} * 512, 512);
  const uint32_t reserved = GetLe16(boot.data(), 14), perFat = GetLe16(boot.data(), 22);
  for (size_t i = 0; i < c.blocks.size(); ++i) {
    if (c.blocks[i].target >= reserved + perFat && c.blocks[i].target < reserved + 2 * perFat) return i;
  }
  ADD_FAILURE() << "the vacating writes no sector of the second FAT";
  return 0;
}
// The block of the resize's journal that writes the new root directory, where its boot sector puts it.
size_t RootBlock(const CutOff& c) {
  const std::vector<uint8_t> boot = c.Bytes(c.blocks[BlockOf(c, 0)]);
  return BlockOf(c, GetLe16(boot.data(), 14) + boot[16] * uint32_t{GetLe16(boot.data(), 22)});
}


const ForgedRow kRows[] = {
    // A window of the shrink's moves, undone by its finish.
    {"ShrinkMovesBlockOntoAFilesData", ShrinkMoves,
     [](const CutOff& c, Forgery& f) { f.blocks[OldPlaceBlocks(c).front()].target = LowData(); },
     kTableBad, [](const CutOff& c) { return WritesOver("over a file's data", c, LowData()); }},
    // Onto the boot sector, with the boot sector's own bytes but for its jump and its 0x55AA: the sizes it
    // gives stay the volume's.
    {"ShrinkMovesBlockOntoTheBootSector", ShrinkMoves,
     [](const CutOff& c, Forgery& f) {
       const size_t i = OldPlaceBlocks(c).front();
       f.blocks[i].target = 0;
       const std::vector<uint8_t> boot = ReadBytes(c.image, uint64_t{c.start} * 512, 512);
       std::copy(boot.begin(), boot.end(), f.Sector(i));
       std::fill(f.Sector(i), f.Sector(i) + 3, 0);
       std::fill(f.Sector(i) + 510, f.Sector(i) + 512, 0);
     },
     kTableBad, [](const CutOff& c) { return WritesOver("over the boot sector", c, 0); }},
    {"ShrinkMovesBlockOntoAnFnode", ShrinkMoves,
     [](const CutOff& c, Forgery& f) { f.blocks[OldPlaceBlocks(c).front()].target = ShrinkNode("low.txt").fnode; },
     kHpfsFnodeParent, [](const CutOff&) { return FailsTheCheck(kHpfsFnodeParent); }},
    // The last block that gives up an old place, over the first dirblk the window moves into the band.
    {"ShrinkMovesBlockOntoADirblk", ShrinkMoves,
     [](const CutOff& c, Forgery& f) {
       const size_t dirblk = FirstBlockOf(c, 4, kDirblkSig);
       ASSERT_LT(dirblk, OldPlaceBlocks(c).back());
       f.blocks[OldPlaceBlocks(c).back()].target = c.blocks[dirblk].target;
     },
     kHpfsDirblkPointers, [](const CutOff&) { return FailsTheCheck(kHpfsDirblkPointers); }},
    // The block of four fnodes and the first dirblk the window moves into the band, each at the other's place.
    {"ShrinkMovesTwoTargetsSwapped", ShrinkMoves,
     [](const CutOff& c, Forgery& f) {
       std::swap(f.blocks[FirstBlockOf(c, 4, kDirblkSig)].target, f.blocks[FirstBlockOf(c, 4, kFnodeSig)].target);
     },
     kHpfsFnodeParent, [](const CutOff&) { return FailsTheCheck(kHpfsFnodeParent); }},
    {"ShrinkMovesBandBitmapAllFree", ShrinkMoves,
     [](const CutOff& c, Forgery& f) {
       const size_t band = BlockOf(c, SuperField(c, 0x3C));
       std::fill(f.Sector(band), f.Sector(band) + 4 * 512, 0xFF);
     },
     kHpfsSystemNotUsed, [](const CutOff&) { return FailsTheCheck(kHpfsSystemNotUsed); }},
    // The bitmap block of band 1, where the window gives old places back, cut to its first sector.
    {"ShrinkMovesBitmapBlockCountLowered", ShrinkMoves,
     [](const CutOff& c, Forgery& f) {
       const uint32_t list = SuperField(c, 0x18);
       const uint32_t band1 = Le32(ReadBytes(c.image, (uint64_t{c.start} + list) * 512 + 4, 4), 0);
       f.blocks[BlockOf(c, band1)].count = 1;
     },
     kHpfsUnaccounted, [](const CutOff&) { return FailsTheCheck(kHpfsUnaccounted); }},
    // The block of the fnodes in front of low.txt's data, one sector longer: the next block's data land on
    // the file's first sector, and every structure stays whole.
    {"ShrinkMovesBlockCountRaisedOntoAFilesData", ShrinkFirstMoves,
     [](const CutOff& c, Forgery& f) {
       size_t i = 0;
       while (i + 1 < c.blocks.size() && c.blocks[i].target + c.blocks[i].count != LowData()) ++i;
       ASSERT_EQ(c.blocks[i].target + c.blocks[i].count, LowData());
       ++f.blocks[i].count;
     },
     kTableBad, [](const CutOff& c) { return WritesOver("over a file's data", c, LowData()); }},
    // The shrink's commit, finished by its finish.
    {"ShrinkCommitRootPointerOnAFilesFnode", ShrinkCommit,
     [](const CutOff& c, Forgery& f) { PutLe32(f.Sector(BlockOf(c, 16)), 0x0C, ShrinkNode("low.txt").fnode); },
     kHpfsRootPointer, [](const CutOff&) { return FailsTheCheck(kHpfsRootPointer); }},
    {"ShrinkCommitSpareBlockZeroed", ShrinkCommit,
     [](const CutOff& c, Forgery& f) { std::fill(f.Sector(BlockOf(c, 17)), f.Sector(BlockOf(c, 17)) + 512, 0); },
     kHpfsSpareInvalid, [](const CutOff&) { return FailsTheCheck(kHpfsSpareInvalid); }},

    // The conversion's last window, finished by its finish: the HPFS boot sector's block elsewhere.
    {"ConversionBlockOntoAnFnode", ConversionLast,
     [](const CutOff& c, Forgery& f) { f.blocks[BlockOf(c, 0)].target = ConvertedField(0x0C); },
     kTableBad, [](const CutOff& c) { return WritesOver("past the boot area", c, ConvertedField(0x0C)); }},
    {"ConversionBlockOntoADirblk", ConversionLast,
     [](const CutOff& c, Forgery& f) { f.blocks[BlockOf(c, 0)].target = ConvertedField(0x34); },
     kTableBad, [](const CutOff& c) { return WritesOver("past the boot area", c, ConvertedField(0x34)); }},
    {"ConversionBlockOntoAFilesData", ConversionLast,
     [](const CutOff& c, Forgery& f) { f.blocks[BlockOf(c, 0)].target = ConversionFileSector(); },
     kTableBad, [](const CutOff& c) { return WritesOver("past the boot area", c, ConversionFileSector()); }},
    {"ConversionZerosCountRaisedPastTheBootArea", ConversionLast,
     [](const CutOff& c, Forgery& f) { ++f.blocks[BlockOf(c, 11)].count; },
     kTableBad, [](const CutOff& c) { return WritesOver("past the boot area", c, 20); }},
    // The conversion's vacating, finished by its finish: the block of the second FAT copy elsewhere.
    {"VacateBlockOntoADirectoryCluster", ConversionVacate,
     [](const CutOff& c, Forgery& f) { f.blocks[SecondFatBlock(c)].target = VacateAim().directory; },
     kTableBad, [](const CutOff& c) { return WritesOver("other entries over a directory", c, VacateAim().directory); }},
    {"VacateBlockOntoAFileCluster", ConversionVacate,
     [](const CutOff& c, Forgery& f) { f.blocks[SecondFatBlock(c)].target = VacateAim().file; },
     kTableBad, [](const CutOff& c) { return WritesOver("over a file's data", c, VacateAim().file); }},
    // The FAT resize: its first block, which a later one writes again, elsewhere; and its root directory's
    // block one sector longer, over the first cluster of the new volume.
    {"ResizeBlockOntoADirectoryCluster", Resize,
     [](const CutOff&, Forgery& f) { f.blocks[0].target = ResizeAim().directory; },
     kTableBad, [](const CutOff& c) { return WritesOver("other entries over a directory", c, ResizeAim().directory); }},
    {"ResizeBlockOntoAFileCluster", Resize,
     [](const CutOff&, Forgery& f) { f.blocks[0].target = ResizeAim().file; },
     kTableBad, [](const CutOff& c) { return WritesOver("over a file's data", c, ResizeAim().file); }},
    // The boot sector a window leaves, without its signature and giving no hidden sectors: the volume
    // would read as unformatted, or as one no system starts from.
    {"ConversionBootSectorUnsignedWithoutHiddenSectors", ConversionLast,
     [](const CutOff& c, Forgery& f) { ForgeBootSector(c, f); }, kBootSectorBad,
     [](const CutOff&) { return std::string(kUnformattedHpfs); }},
    {"ConversionBootSectorGivingOtherHiddenSectors", ConversionLast,
     [](const CutOff& c, Forgery& f) { ForgeBootSector(c, f, true); }, kBootSectorBad,
     [](const CutOff& c) { return WrongHiddenSectors("HPFS", c); }},
    {"GrowBootSectorUnsignedWithoutHiddenSectors", Grow,
     [](const CutOff& c, Forgery& f) { ForgeBootSector(c, f); }, kBootSectorBad,
     [](const CutOff&) { return std::string(kUnformattedHpfs); }, true},
    {"ShrinkCommitBootSectorUnsignedWithoutHiddenSectors", ShrinkCommit,
     [](const CutOff& c, Forgery& f) { ForgeBootSector(c, f); }, kBootSectorBad,
     [](const CutOff&) { return std::string(kUnformattedHpfs); }},
    {"ResizeBootSectorUnsignedWithoutHiddenSectors", Resize,
     [](const CutOff& c, Forgery& f) { ForgeBootSector(c, f); }, kBootSectorBad,
     [](const CutOff&) { return Unsigned("FAT"); }},
    {"ResizeBootSectorGivingOtherHiddenSectors", Resize,
     [](const CutOff& c, Forgery& f) { ForgeBootSector(c, f, true); }, kBootSectorBad,
     [](const CutOff& c) { return WrongHiddenSectors("FAT", c); }},
    {"FatShrinkBootSectorUnsignedWithoutHiddenSectors", FatShrink,
     [](const CutOff& c, Forgery& f) { ForgeBootSector(c, f); }, kBootSectorBad,
     [](const CutOff&) { return Unsigned("FAT"); }},
    {"ResizeRootCountRaisedOntoAFileCluster", Resize,
     [](const CutOff& c, Forgery& f) { ++f.blocks[RootBlock(c)].count; },
     kTableBad, [](const CutOff& c) {
       const Block& root = c.blocks[RootBlock(c)];
       return WritesOver("over a file's data", c, root.target + root.count);
     }},
};

class ForgedJournal : public testing::TestWithParam<ForgedRow> {};

TEST_P(ForgedJournal, IsRefusedWithNothingWritten) {
  const ForgedRow& row = GetParam();
  const CutOff& cut = row.cut();
  ASSERT_FALSE(cut.blocks.empty());
  TempDir dir;
  const std::string forged = dir.File("forged.img"), copy = dir.File("finished.img");
  CopyImage(cut.image, forged);
  Forgery f{cut.blocks, cut.data};
  row.forge(cut, f);
  WriteJournal(cut, forged, f.blocks, f.data);
  const std::string before = FileDigest(forged);
  const std::string reason = row.reason(cut);
  for (bool ipe : {false, true}) {
    if (row.ipeOnly && !ipe) continue;
    SCOPED_TRACE(ipe ? "with /IPE" : "without /IPE");
    NoticeCapture notices;
    EXPECT_EQ(FinishInterruptedOnCopy(forged, copy, Args(ipe)), row.code);
    EXPECT_TRUE(TheUi().questions.empty()) << "the user was asked about a journal that cannot be finished";
    EXPECT_EQ(FileDigest(copy), before) << "a refused finish wrote to the disk";
    const std::string text = notices.Text(sorvane::Notice::DiskProblem);
    EXPECT_NE(text.find("was found that cannot be finished: " + reason + ";"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ForgedJournal, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<ForgedRow>& info) { return std::string(info.param.name); });

// The same crash points with their journals as the change wrote them: finished, with every file.
struct HonestRow {
  const char* name;
  const CutOff& (*cut)();
  std::function<void(const std::string& finished)> expect;
  bool ipe = false;  // the grow's builder disk lists only with /IPE (its entry ends off the cylinder grid)
};

void PrintTo(const HonestRow& row, std::ostream* os) { *os << row.name; }

// The engine's HPFS check of the finished disk finds the volume whole, of volumeSects sectors, with every
// file and byte the builder put there.
void ExpectHpfsWhole(const std::string& finished, const HpfsDisk& built, uint32_t volumeSects) {
  HpfsDisk disk = built;
  disk.image = finished;
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckGrown(disk, &stats), kOk);
  EXPECT_EQ(stats.TotalSects, volumeSects);
  EXPECT_EQ(stats.Files, built.built.counts.files);
  EXPECT_EQ(stats.FileBytes, built.built.counts.fileBytes);
}

// The converted volume checks whole, with every file of the FAT volume and its bytes.
void ExpectConverted(const std::string& finished) {
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckConvertedVolume(finished, &stats), kOk);
  uint64_t bytes = 0;
  for (const ManifestEntry& e : TheConversion().before.entries) bytes += e.directory ? 0 : e.size;
  EXPECT_EQ(stats.Files, CountFiles(TheConversion().before));
  EXPECT_EQ(stats.FileBytes, bytes);
}

void ShrinkUndone(const std::string& done) {
  ExpectHpfsWhole(done, TheShrink().disk, TheShrink().disk.built.counts.totalSects);
}
void ShrinkCommitted(const std::string& done) {
  ExpectHpfsWhole(done, TheShrink().disk, ShrunkSects() & ~3u);
}
void Vacated(const std::string& done) {
  const Conversion& v = TheConversion();
  ExpectVolumeIntact(done, v.start, v.fat.count, v.before);
}
void Resized(const std::string& done) {
  const FatResize& f = TheFatResize();
  ExpectVolumeIntact(done, f.start, f.newSize, f.before);
}

const HonestRow kHonest[] = {
    {"ShrinkMovesAtTheMark", ShrinkMoves,
     ShrinkUndone},
    {"ShrinkMovesInside", []() -> const CutOff& { return TheShrink().richestMovesCut; },
     ShrinkUndone},
    {"ShrinkFirstMovesInside", []() -> const CutOff& { return TheShrink().firstMovesCut; },
     ShrinkUndone},
    {"ShrinkCommitAtTheMark", ShrinkCommit,
     ShrinkCommitted},
    {"ShrinkCommitInside", []() -> const CutOff& { return TheShrink().commitCut; },
     ShrinkCommitted},
    {"GrowInside", []() -> const CutOff& { return TheGrow().cut; },
     [](const std::string& done) { ExpectHpfsWhole(done, TheGrow().disk, 60000); }, true},
    {"ConversionAtTheMark", ConversionLast, ExpectConverted},
    {"ConversionInside", []() -> const CutOff& { return TheConversion().lastCut; }, ExpectConverted},
    {"VacateAtTheMark", ConversionVacate,
     Vacated},
    {"VacateInside", []() -> const CutOff& { return TheConversion().vacateCut; },
     Vacated},
    {"ResizeAtTheMark", Resize,
     Resized},
    {"ResizeInside", []() -> const CutOff& { return TheFatResize().cutInside; },
     Resized},
    {"FatShrinkAtTheMark", FatShrink,
     [](const std::string& done) {
       const FatResize& f = TheFatShrink();
       ExpectVolumeIntact(done, f.start, f.newSize, f.before);
     }},
};

class HonestJournal : public testing::TestWithParam<HonestRow> {};

TEST_P(HonestJournal, IsFinishedWithEveryFile) {
  const HonestRow& row = GetParam();
  const CutOff& cut = row.cut();
  ASSERT_FALSE(cut.blocks.empty());
  TempDir dir;
  const std::string done = dir.File("finished.img");
  ASSERT_EQ(FinishInterruptedOnCopy(cut.image, done, Args(row.ipe)), kOk);
  EXPECT_EQ(TheUi().questions.size(), 1u);
  EXPECT_NE(SlotType(done), kMarked);
  row.expect(done);
}

INSTANTIATE_TEST_SUITE_P(Rows, HonestJournal, testing::ValuesIn(kHonest),
                         [](const testing::TestParamInfo<HonestRow>& info) { return std::string(info.param.name); });

// The one table for the writers as well: a block of a kind its window never writes is refused when it is
// added, and nothing of it goes into the journal.
TEST(JournalTargetTable, AWriterIsRefusedAKindItsWindowNeverWrites) {
  struct Case {
    uint32_t operation;
    JournalTarget writes, never;
  };
  const Case cases[] = {
      {kFinishFatResize, JournalTarget::kFatTable, JournalTarget::kFatFileCluster},
      {kFinishConversionVacate, JournalTarget::kFatDirectory, JournalTarget::kFatBootSector},
      {kFinishMoveVacate, JournalTarget::kFatRootDirectory, JournalTarget::kFatFreeCluster},
      {kFinishHpfsGrow, JournalTarget::kHpfsBitmapList, JournalTarget::kHpfsFnode},
      {kFinishHpfsShrinkMoves, JournalTarget::kHpfsFnode, JournalTarget::kHpfsBootSector},
      {kFinishHpfsShrink, JournalTarget::kHpfsBootSector, JournalTarget::kHpfsFileData},
      {kFinishConversion, JournalTarget::kHpfsSpareBlock, JournalTarget::kHpfsDirblk},
      {kFinishMove, JournalTarget::kFatTable, JournalTarget::kFatTable},
  };
  const std::vector<uint8_t> sector(512, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    FinishJournal journal(c.operation);
    const bool journaled = c.operation != kFinishMove;  // a move copies sectors and keeps no journal
    EXPECT_EQ(journal.Add(c.writes, 100, 1, sector.data()), journaled ? kOk : kInternalError);
    EXPECT_EQ(journal.Add(c.never, 200, 1, sector.data()), kInternalError);
    EXPECT_EQ(journal.AddCopyOfLast(c.never, 300), kInternalError);
    EXPECT_EQ(journal.Sectors(), journaled ? 2u : 0u) << "the list's sector and the one block's";
  }
}

}  // namespace
