/*
 * Replays a recorded shrink from a copy of the disk as it was and sorts every crash point it
 * yields. ReplayShrink records the shrink's writes and the digest of its finished volume. Each
 * marked crash image is finished on a copy and compared; each unmarked one goes to JudgeVolume,
 * which runs the engine's check. Counts and the committed flag build up in the returned
 * ShrinkReplay, so the after-commit expectations rely on crash points arriving in write order.
 */
#include "tests/hpfs_shrink/shrink_replay.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/recovery/finish_record.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/support/recording_disk.h"

namespace {

// How a crash-point volume was left: sound, sound but with sectors lost to cut-off moves, or
// anything else.
enum class Left { Whole, LostSectors, Unsound };

Left JudgeVolume(const HpfsDisk& disk, const std::string& image, const ShrinkTree& tree, int* code) {
  HpfsDisk copy = disk;
  copy.image = image;
  HpfsSession session(copy);
  HpfsCheckStats stats{};
  *code = session.partition() == nullptr ? -1 : CheckHpfs(session.partition(), &stats);
  // Files and bytes are compared first, so a volume missing data is unsound even when the check
  // passed.
  if (stats.Files != tree.files || stats.FileBytes != tree.fileBytes) return Left::Unsound;
  if (*code == kOk) return Left::Whole;
  // Lost sectors pass only when bit 0 of byte 8 of volume sector 17, the dirty flag, is set.
  const bool dirty = (ReadBytes(image, (uint64_t{disk.start} + 17) * 512 + 8, 1)[0] & 0x01) != 0;
  return *code == kHpfsUnaccounted && dirty ? Left::LostSectors : Left::Unsound;
}

}  // namespace

ShrinkReplay ReplayShrink(const TempDir& dir, const HpfsDisk& disk, uint32_t newSize, const ShrinkTree& tree) {
  ShrinkReplay r;
  const std::string original = dir.File("replay.original.img");
  CopyImage(disk.image, original);
  // Read before the shrink runs, because the shrink rewrites the table entry.
  const uint32_t oldSects = ReadMbrSlot(original).sects;
  std::vector<RecordedWrite> writes;
  {
    WriteRecorder recorder;
    EXPECT_EQ(ShrinkDisk(disk, newSize), kOk);
    writes = recorder.landed();
  }
  r.writes = writes.size();
  // Digest of the uninterrupted result over the old size; a finished commit window must match it.
  const std::string shrunk = VolumeDigest(disk, oldSects);
  auto fail = [&](const CrashPoint& point, const std::string& what, int code) {
    // Every failure is counted, but only the first ten are described.
    if (r.failures++ < 10) {
      ADD_FAILURE() << "after " << point.writesApplied << " of " << writes.size() << " writes and "
                    << point.tornSectors << " sectors: " << what << " " << code;
    }
  };
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    const MbrSlot slot = ReadMbrSlot(image);
    int code = 0;
    if (slot.type == 0x3C) {
      EXPECT_FALSE(r.committed) << "marked again after the commit";
      const std::vector<uint8_t> record = ReadBytes(image, (uint64_t{slot.start} + slot.sects - 1) * 512, 512);
      // The operation is the little-endian 16-bit value at bytes 8 and 9 of the partition's last
      // sector.
      const uint32_t operation = uint32_t{record[8]} | uint32_t{record[9]} << 8;
      HpfsDisk finished = disk;
      finished.image = dir.File("replay.finished.img");
      ASSERT_EQ(FinishOnCopy(image, finished.image), kOk);
      const MbrSlot after = ReadMbrSlot(finished.image);
      EXPECT_EQ(after.type, 0x07);
      // Finishing a directory-move window keeps the old size, and the result is judged like an
      // unmarked point.
      if (operation == kFinishHpfsDirectoryMove) {
        ++r.directoryWindows;
        EXPECT_EQ(after.sects, oldSects);
        if (JudgeVolume(disk, finished.image, tree, &code) == Left::Unsound) fail(point, "finished directory move", code);
        return;
      }
      ++r.commitWindows;
      EXPECT_EQ(operation, kFinishHpfsShrink);
      EXPECT_EQ(after.sects, newSize);
      EXPECT_EQ(VolumeDigest(finished, oldSects), shrunk) << "finishing gave another volume";
      return;
    }
    EXPECT_EQ(slot.type, 0x07);
    // Once a point shows the new size, every later point must keep that size and carry no mark.
    r.committed = r.committed || slot.sects == newSize;
    if (r.committed) {
      EXPECT_EQ(slot.sects, newSize) << "the old size after the commit";
    }
    switch (JudgeVolume(disk, image, tree, &code)) {
      case Left::Whole: ++r.whole; break;
      case Left::LostSectors: ++r.lost; break;
      case Left::Unsound: fail(point, "check", code); break;
    }
  }, ReplayOptions{true});
  return r;
}
