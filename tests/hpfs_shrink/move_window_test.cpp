// The move window over a loaded volume: a write to sectors the volume on the disk leaves free lands at
// once; one to a sector it uses waits and reads back, also through the metadata cache that held the disk's
// copy before; dropped, the disk keeps the volume as it was; committed in a marked window, the disk holds
// what was written, the partition its own type, and the check finds the volume clean.
#include <gtest/gtest.h>

#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_move_window.h"
#include "engine/hpfs/hpfs_volume.h"
#include "tests/hpfs/volume_editor.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"

namespace {

std::vector<uint8_t> Sector(const HpfsDisk& disk, uint32_t lsn) {
  return ReadBytes(disk.image, (uint64_t{disk.start} + lsn) * 512, 512);
}

TEST(HpfsMoveWindow, HeldWritesReadBackAndReachTheDiskOnlyInItsWindow) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    TempDir dir;
    const ShrinkCase c = StructureCases().front();
    const HpfsDisk disk = BuildHpfsDisk(dir, "window", c.design);
    const VolumeEditor editor(disk);
    const uint32_t data = editor.node("keep.txt").runs.at(0).lsn;  // used on the disk
    const uint32_t free = editor.FindFree(1);
    const std::vector<uint8_t> dataBefore = Sector(disk, data);
    std::vector<uint8_t> bytes(512, 0x5A);
    {
      HpfsSession session(disk);
      ASSERT_NE(session.partition(), nullptr);
      int handle = -1;
      ASSERT_EQ(kvLogOpen(session.partition(), &handle), kOk);
      HpfsVolumeState volume;
      ASSERT_EQ(LoadHpfsVolume(handle, session.partition()->NumSects, &volume), kOk);
      HpfsMetaCacheScope cache(handle);
      std::vector<uint8_t> read(512);
      ASSERT_EQ(HpfsReadMetadata(handle, data, 1, read.data()), kOk);  // the cache keeps the disk's copy
      {
        HpfsMoveWindow window(handle, volume);
        ASSERT_EQ(window.Open(), kOk);
        ASSERT_EQ(HpfsWrite(handle, free, 1, bytes.data()), kOk);
        EXPECT_EQ(Sector(disk, free), bytes) << "a free sector is written at once";
        ASSERT_EQ(HpfsWrite(handle, data, 1, bytes.data()), kOk);
        EXPECT_EQ(Sector(disk, data), dataBefore) << "a used sector waits for the window";
        EXPECT_EQ(window.HeldSectors(), 1u);
        ASSERT_EQ(HpfsRead(handle, data, 1, read.data()), kOk);
        EXPECT_EQ(read, bytes);
        ASSERT_EQ(HpfsReadMetadata(handle, data, 1, read.data()), kOk);
        EXPECT_EQ(read, bytes) << "the cache's copy of the disk";
        window.ReleaseRecordSector();
        if (commit) {
          ASSERT_EQ(window.CommitMoves(), kOk);
        }
      }
      EXPECT_EQ(kvLogClose(handle), kOk);
    }
    EXPECT_EQ(Sector(disk, data), commit ? bytes : dataBefore);
    const MbrSlot slot = ReadMbrSlot(disk.image);
    EXPECT_EQ(slot.type, 0x07);
    EXPECT_EQ(Sector(disk, slot.sects - 1), std::vector<uint8_t>(512, 0)) << "the record is cleared";
    HpfsCheckStats stats{};
    EXPECT_EQ(CheckGrown(disk, &stats), kOk);
    EXPECT_EQ(stats.Files, disk.built.counts.files);
  }
}

}  // namespace
