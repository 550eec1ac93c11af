/*
 * Builds a disk whose engine move was cut off, and can break that move's record.
 * MakeInterruptedMove fills a FAT12 volume with real tools and records the engine's writes while
 * it moves a copy. It then replays those writes onto a fresh copy of the original one at a time,
 * stopping right after the first that leaves the first table entry's type at kInProgressType.
 * DamageMoveRecord works on that cut image.
 */
#include "tests/support/interrupted_move.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/api/engine.h"
#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "tests/support/recorded_change.h"
#include "tests/support/recording_disk.h"

namespace {

// The first partition entry starts at 446, and its type byte lies 4 bytes in.
constexpr uint64_t kMbrTypeOffset = 446 + 4;
constexpr uint8_t kInProgressType = 0x3C;
// The signature a sector must start with to count as a copy of the record.
constexpr uint32_t kRecordMagic = 0x2A201A4C;

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

InterruptedMove MakeInterruptedMove(const TempDir& dir) {
  using M = InterruptedMove;
  M move;
  const std::string original = dir.File("before-move.img"), moved = dir.File("moved.img");
  MakeSparseImage(original, uint64_t{M::kDiskSects} * 512);
  FdiskClassic(original, M::kHeads, M::kSectors, {{'p', 0, 4, 0x01}});
  MkfsFat(original, M::kOldStart, M::kSize, 12, "MOVING");
  PutFile(original, M::kOldStart, "README.TXT", "The volume that was on its way.\r\n");
  MakeDir(original, M::kOldStart, "DOCS");
  PutFile(original, M::kOldStart, "DOCS/NOTES.TXT", std::string(40000, 'n'));
  move.files = ReadManifest(original, M::kOldStart);
  CopyImage(original, moved);
  const std::vector<RecordedWrite> writes =
      RecordedChangeOfFatVolume(moved, M::kOldStart, [](pi* volume) { return enMove(volume, M::kNewStart); });
  if (::testing::Test::HasFailure()) {
    ADD_FAILURE() << "the move to cut could not be made";
    return move;
  }
  move.image = dir.File("interrupted.img");
  CopyImage(original, move.image);
  for (const RecordedWrite& write : writes) {
    ApplyWrite(move.image, write, write.count);
    // Returning here leaves every later write unapplied, as a crash right after this one would.
    if (ReadBytes(move.image, kMbrTypeOffset, 1)[0] == kInProgressType) return move;
  }
  ADD_FAILURE() << "no write of the move marked its partition";
  return move;
}

void DamageMoveRecord(const InterruptedMove& move) {
  const std::vector<DumpEntry> dump = SfdiskDump(move.image);
  ASSERT_EQ(dump.size(), 1u);
  ASSERT_EQ(dump[0].type, kInProgressType);
  int damaged = 0;
  // Checks the marked partition's last two sectors and damages each one that starts with the
  // signature; at least one must.
  for (const uint64_t sector : {dump[0].start + dump[0].size - 1, dump[0].start + dump[0].size - 2}) {
    const std::vector<uint8_t> bytes = ReadBytes(move.image, sector * 512, 512);
    if (Le32(bytes, 0) != kRecordMagic) continue;
    // The last byte of the record's checksum.
    WriteBytes(move.image, sector * 512 + 0x1FF, {static_cast<uint8_t>(bytes[0x1FF] ^ 0xFF)});
    ++damaged;
  }
  ASSERT_GT(damaged, 0) << "no move record in the marked entry's top sectors";
}
