// What the shrink's steps promise on their own: a relocation pass takes a free target only when it lies
// wholly below the new end and aligned; the cut area is verified before the commit; a bad-block link
// past the counted blocks is not followed; and Cancel ends the shrink only before its point of no return.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_relocate.h"
#include "engine/hpfs/hpfs_shrink.h"
#include "engine/hpfs/hpfs_space.h"
#include "tests/hpfs/volume_editor.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/support/scripted_ui.h"

namespace {

using namespace sorvane;

ShrinkCase Case(const char* name) {
  for (const ShrinkCase& c : StructureCases()) {
    if (c.name == name) return c;
  }
  throw std::runtime_error(name);
}

// A loaded volume on an open handle, with the relocation passes of a shrink to newSize.
class LoadedVolume {
 public:
  LoadedVolume(const HpfsDisk& disk, uint32_t newSize) : session_(disk) {
    pi* p = session_.partition();
    if (p == nullptr || kvLogOpen(p, &handle_) != kOk) return;
    loaded_ = LoadHpfsVolume(handle_, p->NumSects, &volume_) == kOk;
    relocator_.emplace(handle_, volume_);
    relocator_->SetShrinkLimit(newSize);
    allocator_.emplace(volume_);
    allocator_->Init(volume_.SectsOnVol());
    passes_.emplace(*relocator_, *allocator_, newSize, &notMoved_);
  }
  ~LoadedVolume() {
    if (handle_ != -1) { EXPECT_EQ(kvLogClose(handle_), kOk); }
  }
  bool loaded() const { return loaded_; }
  HpfsVolumeState& volume() { return volume_; }
  HpfsRelocationPasses& passes() { return *passes_; }
  uint32_t notMoved() const { return notMoved_; }

 private:
  HpfsSession session_;
  int handle_ = -1;
  bool loaded_ = false;
  HpfsVolumeState volume_;
  std::optional<HpfsRelocator> relocator_;
  std::optional<HpfsRoverAllocator> allocator_;
  uint32_t notMoved_ = 0;
  std::optional<HpfsRelocationPasses> passes_;
};

// A target whose sectors are free is taken as it is only when the structure then ends below the new end and
// starts where its alignment asks; otherwise the allocator places it below the new end.
TEST(ShrinkPasses, AFreeTargetIsTakenOnlyWhollyBelowTheEndAndAligned) {
  TempDir dir;
  const ShrinkCase c = Case("user_id_table");
  struct Target {
    uint32_t at;
    bool taken;
  };
  for (const Target t : {Target{c.newSize - 8, true}, Target{c.newSize - 4, false}, Target{c.newSize - 10, false}}) {
    SCOPED_TRACE(t.at);
    HpfsDisk disk = BuildHpfsDisk(dir, "targets", c.design);
    LoadedVolume v(disk, c.newSize);
    ASSERT_TRUE(v.loaded());
    for (uint32_t s = t.at; s < c.newSize; ++s) ASSERT_TRUE(SectorIsFree(v.volume(), s)) << s;
    ASSERT_EQ(v.passes().RelocateUserIdTable(kPassMakeRoom, t.at), kOk);
    const uint32_t table = v.volume().SuperBlock().UserIdTable();
    EXPECT_EQ(v.notMoved(), 0u);
    EXPECT_LE(uint64_t{table} + 8, c.newSize);
    EXPECT_EQ(table % 4, 0u);
    EXPECT_EQ(table == t.at, t.taken);
    EXPECT_EQ(RangeIsUsed(v.volume(), table, 8), kOk);
  }
}

// The cut area may hold bad sectors and nothing else: a file's run there stops the shrink before its commit.
TEST(ShrinkPasses, TheCutAreaHoldsOnlyBadSectors) {
  TempDir dir;
  for (const char* name : {"file_runs", "bad_block_list"}) {
    SCOPED_TRACE(name);
    const ShrinkCase c = Case(name);
    HpfsDisk disk = BuildHpfsDisk(dir, name, c.design);
    LoadedVolume v(disk, c.newSize);
    ASSERT_TRUE(v.loaded());
    // The bad-block list's own blocks and the new last band's bitmap block are moved first; then only the
    // bad sector the list names is left.
    std::vector<uint32_t> bad = c.design.badSectors;
    bad.push_back(0);
    if (std::string(name) == "bad_block_list") {
      ASSERT_EQ(v.passes().RelocateBadBlockList(kPassMakeRoom, 0), kOk);
      ASSERT_EQ(v.passes().RelocateLastBitmap(true), kOk);
      EXPECT_EQ(VerifyCutArea(v.volume(), c.newSize, bad.data()), kOk);
      EXPECT_EQ(LowestInRange(bad.data(), c.newSize, c.design.sectors - c.newSize), 31000u);
    } else {
      EXPECT_EQ(VerifyCutArea(v.volume(), c.newSize, bad.data()), kHpfsCannotShrink);
    }
  }
}

// A link in the last counted block of the bad-block list that names another block (here the block itself)
// is not followed: the shrink moves and trims the list it counts.
TEST(ShrinkPasses, ABadBlockLinkPastTheCountIsNotFollowed) {
  TempDir dir;
  const ShrinkCase c = Case("bad_block_list");
  HpfsDisk disk = BuildHpfsDisk(dir, "stale-link", c.design);
  const uint32_t head = disk.built.layout.badBlockList.front();
  VolumeEditor(disk).Put32(head, 0, head);
  ASSERT_EQ(ShrinkDisk(disk, c.newSize), kOk);
  HpfsSession session(disk);
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckHpfs(session.partition(), &stats), kOk);
  EXPECT_EQ(stats.BadSects, 1u);
}

// Cancel answered from any report on: before the commit the shrink ends with 7 and leaves a whole, clean
// volume of the old size; from the commit on no report offers Cancel and the shrink ends with the new size.
TEST(ShrinkPasses, CancelEndsTheShrinkOnlyBeforeTheCommit) {
  TempDir dir;
  const ShrinkCase c = Case("file_runs");
  HpfsDisk disk = BuildHpfsDisk(dir, "cancel", c.design);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  ResetUi();
  ASSERT_EQ(ShrinkDisk(disk, c.newSize), kOk);
  const uint64_t reports = TheUi().progressCalls;
  ASSERT_GT(reports, 5u);
  bool committed = false, cancelled = false;
  for (uint64_t at = 1; at <= reports; at += reports / 24 + 1) {
    SCOPED_TRACE(at);
    CopyImage(original, disk.image);
    ResetUi();
    TheUi().cancelAtProgressCall = at;
    const int rc = ShrinkDisk(disk, c.newSize);
    ASSERT_TRUE(rc == kCancelled || rc == kOk) << rc;
    EXPECT_FALSE(committed && rc == kCancelled) << "cancelled after an earlier report ran to the end";
    committed = rc == kOk;
    cancelled = cancelled || rc == kCancelled;
    for (size_t i = at - 1; committed && i < TheUi().progressFlags.size(); ++i) {
      EXPECT_EQ(TheUi().progressFlags[i] & kProgressCancelAllowed, 0u) << "report " << i + 1 << " offers Cancel";
    }
    ResetUi();
    HpfsSession session(disk);
    HpfsCheckStats stats{};
    // Cancelled before the commit, the disk holds the volume the last window left: clean, no sector lost,
    // its dirty flag as it was.
    EXPECT_EQ(CheckHpfs(session.partition(), &stats), kOk);
    EXPECT_EQ(VolumeEditor(disk).Get8(17, 8) & 0x01, 0) << rc;
    EXPECT_EQ(stats.TotalSects, rc == kOk ? c.newSize : c.design.sectors);
    EXPECT_EQ(stats.Files, disk.built.counts.files);
    EXPECT_EQ(stats.FileBytes, disk.built.counts.fileBytes);
  }
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(committed);
}

}  // namespace

