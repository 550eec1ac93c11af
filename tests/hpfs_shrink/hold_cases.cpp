/*
 * Builds small HPFS volumes and resizes them while another program's write lands at the moment the
 * resize first asks to hold the disk. ResizeWithWriteBeforeHold picks the write, arms a
 * DiskHoldHook that performs it and records the image digest, then runs the grow or the shrink and
 * collects its answer and hold count. The write either copies in the sectors where a volume built
 * with an extra file differs, or changes one spare block field.
 */
#include "tests/hpfs_shrink/hold_cases.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/api/result_codes.h"
#include "tests/hpfs/volume_editor.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/support/disk_hold_hook.h"

using namespace sorvane::hpfs_builder;

namespace {

// The partition room for the grow cases; their 30000-sector target fits inside it.
constexpr uint32_t kGrowRoom = 40000;

VolumeDesign HoldDesign(uint32_t sectors, uint32_t fileAt) {
  VolumeDesign d;
  d.sectors = sectors;
  d.root = Dir("", {File("keep.txt", 3000, 11), Dir("sub", {File("inner.txt", 700, 12)})});
  // A zero fileAt leaves the extra file out, which gives the volume as it is before the other
  // program's write.
  if (fileAt != 0) {
    Node late = File("late.bin", 60 * 1024, 41, 2);
    late.placeAt = fileAt;
    d.root.children.push_back(late);
  }
  return d;
}

HpfsDisk Build(const TempDir& dir, const std::string& name, const VolumeDesign& design, bool grow) {
  return grow ? BuildGrowDisk(dir, name, design, kGrowRoom) : BuildHpfsDisk(dir, name, design);
}

// Every sector of the partition's area where `to` differs from `from`, written into from's image: the
// writes of another program that leave `to`'s volume there. Answers how many sectors it wrote.
uint32_t WriteWhatDiffers(const HpfsDisk& to, const HpfsDisk& from, uint32_t sects) {
  // Compares in pieces of 2048 sectors but writes only the sectors that differ, each at the same
  // offset from its own partition's start. For 30000 sectors this makes 14 full pieces and one of
  // 1328.
  constexpr uint32_t kPiece = 2048;
  uint32_t written = 0;
  for (uint32_t s = 0; s < sects; s += kPiece) {
    const uint32_t n = std::min(kPiece, sects - s);
    const std::vector<uint8_t> want = ReadBytes(to.image, (uint64_t{to.start} + s) * 512, uint64_t{n} * 512);
    const std::vector<uint8_t> have = ReadBytes(from.image, (uint64_t{from.start} + s) * 512, uint64_t{n} * 512);
    for (uint32_t i = 0; i < n; ++i) {
      if (std::memcmp(want.data() + size_t{i} * 512, have.data() + size_t{i} * 512, 512) == 0) continue;
      WriteBytes(from.image, (uint64_t{from.start} + s + i) * 512,
                 std::vector<uint8_t>(want.begin() + i * 512, want.begin() + (i + 1) * 512));
      ++written;
    }
  }
  return written;
}

}  // namespace

std::vector<HoldCase> HoldCases() {
  // Shrinks go from 36000 to 24000 and grows from 20000 to 30000. The first case's file at 30000
  // lies past the new end. The hot-fix and spare-dirblk writes must make the resize answer
  // kHpfsHotFixesActive.
  return {
      {"shrink_file_past_new_end", false, 36000, 24000, OtherWrite::NewFile, 30000, kOk},
      {"grow_file_in_last_band", true, 20000, 30000, OtherWrite::NewFile, 18000, kOk},
      {"shrink_spare_dirblks_in_use", false, 36000, 24000, OtherWrite::SpareDirblks, 0, kHpfsHotFixesActive},
      {"grow_hot_fixes_in_use", true, 20000, 30000, OtherWrite::HotFixes, 0, kHpfsHotFixesActive},
  };
}

HeldResize ResizeWithWriteBeforeHold(const TempDir& dir, const HoldCase& c) {
  HeldResize r;
  r.disk = Build(dir, c.name, HoldDesign(c.sectors, 0), c.grow);
  std::function<uint32_t()> write;
  if (c.write == OtherWrite::NewFile) {
    const HpfsDisk later = Build(dir, c.name + "-later", HoldDesign(c.sectors, c.fileAt), c.grow);
    r.treeWritten = TreeDigest(later);
    // later is captured by value because it is local to this branch and the hook runs after the
    // branch ends.
    write = [&r, later] { return WriteWhatDiffers(later, r.disk, later.sectors); };
    // Set before the resize, so that r.disk's figures are those of the volume the write leaves.
    r.disk.built = later.built;
  } else {
    // Spare block fields: replaced sectors at 0x10, free spare dirblks at 0x18 (fewer than all is in use).
    const uint32_t field = c.write == OtherWrite::HotFixes ? 0x10 : 0x18;
    const uint32_t value = c.write == OtherWrite::HotFixes ? 1 : 0;
    write = [&r, field, value] {
      VolumeEditor(r.disk).Put32(17, field, value);
      // Without a refresh, the edited spare block would no longer match its checksums.
      RefreshChecksums(r.disk.image, r.disk.start);
      return 1u;
    };
  }
  DiskHoldHook hook([&] {
    // Runs inside the resize's first hold request; afterWrite is the image between the other write
    // and the resize's own writes.
    r.written = write();
    r.afterWrite = FileDigest(r.disk.image);
  });
  r.code = c.grow ? GrowOnDisk(r.disk, c.newSize) : ShrinkDisk(r.disk, c.newSize);
  r.holds = hook.holds();
  return r;
}
