/*
 * Builds a two-volume disk, records the engine growing its first volume, and replays those writes
 * into a cut image; ExpectFinished checks a finished copy against the uninterrupted result.
 * DiskToResize uses only the real-tool helpers, and CutTheResize needs its disk and fills grown
 * and image. The cut lies two writes after the first one that sets the first entry's type to
 * kInProgressType, so the crash falls while the partition is marked.
 */
#include "tests/support/interrupted_resize.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/api/engine.h"
#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "tests/support/recorded_change.h"
#include "tests/support/recording_disk.h"

namespace {

using R = InterruptedResize;

constexpr uint64_t kMbrTypeOffset = 446 + 4;
constexpr uint8_t kInProgressType = 0x3C;

// Both volumes get the same tree, with contents built from the volume's name: the long-named file
// is filled with the name's first letter, so the two manifests differ.
void PutFiles(const std::string& image, uint32_t start, const std::string& name, size_t size) {
  PutFile(image, start, "README.TXT", "Volume " + name + "\r\n");
  MakeDir(image, start, "DOCS");
  PutFile(image, start, "DOCS/Long file name.txt", std::string(size, name[0]));
}

}  // namespace

InterruptedResize DiskToResize(const TempDir& dir) {
  R resize;
  resize.original = dir.File("before-resize.img");
  resize.image = dir.File("interrupted.img");
  resize.grown = dir.File("grown.img");
  MakeSparseImage(resize.original, uint64_t{R::kDiskSects} * 512);
  // SYSTEM on cylinders 0 to 19, active, and SMALL on 40 to 49, leaving 20 to 39 free for SYSTEM
  // to grow into.
  FdiskClassic(resize.original, R::kHeads, R::kSectors, {{'p', 0, 19, 0x06, true}, {'p', 40, 49, 0x01}});
  MkfsFat(resize.original, R::kSystemStart, R::kSystemSize, 16, "SYSTEM", "-i 5E570001");
  MkfsFat(resize.original, R::kSmallStart, R::kSmallSize, 12, "SMALL", "-i 5E570002");
  PutFiles(resize.original, R::kSystemStart, "SYSTEM", 30000);
  PutFiles(resize.original, R::kSmallStart, "SMALL", 9000);
  resize.system = ReadManifest(resize.original, R::kSystemStart);
  resize.small = ReadManifest(resize.original, R::kSmallStart);
  return resize;
}

void CutTheResize(const InterruptedResize& resize) {
  CopyImage(resize.original, resize.grown);
  // grown is the uninterrupted result, the reference for ExpectFinished.
  const std::vector<RecordedWrite> writes = RecordedChangeOfFatVolume(
      resize.grown, R::kSystemStart, [](pi* system) { return enResize(system, R::kGrownSize); });
  if (::testing::Test::HasFailure()) {
    ADD_FAILURE() << "the resize to cut could not be made";
    return;
  }
  CopyImage(resize.original, resize.image);
  size_t applied = 0;
  // Applies writes until the type byte reads as marked; applied then counts the marking write as
  // well.
  while (applied < writes.size() && ReadBytes(resize.image, kMbrTypeOffset, 1)[0] != kInProgressType) {
    ApplyWrite(resize.image, writes[applied], writes[applied].count);
    ++applied;
  }
  // At least three writes must follow the marking one: two to apply and at least one left out, so
  // the cut comes before the resize's end.
  ASSERT_LT(applied + 2, writes.size()) << "no write of the resize marked its partition, or too late";
  for (int more = 0; more < 2; ++more, ++applied) ApplyWrite(resize.image, writes[applied], writes[applied].count);
  // The two extra writes must not yet have cleared the mark.
  ASSERT_EQ(ReadBytes(resize.image, kMbrTypeOffset, 1)[0], kInProgressType)
      << "the crash point lies inside the marked window";
}

InterruptedResize MakeInterruptedResize(const TempDir& dir) {
  InterruptedResize resize = DiskToResize(dir);
  // The cut needs the built disk, so a failed build skips it.
  if (!::testing::Test::HasFailure()) CutTheResize(resize);
  return resize;
}

void ExpectFinished(const InterruptedResize& resize, const std::string& image) {
  const std::vector<DumpEntry> dump = SfdiskDump(image);
  ASSERT_EQ(dump.size(), 2u);
  EXPECT_EQ(dump[0].start, R::kSystemStart);
  EXPECT_EQ(dump[0].size, R::kGrownSize);
  EXPECT_EQ(dump[0].type, 0x04);  // below 65,536 sectors
  EXPECT_TRUE(dump[0].bootable);
  ExpectTableVerifies(image);
  ExpectVolumeIntact(image, R::kSystemStart, R::kGrownSize, resize.system);
  ExpectVolumeIntact(image, R::kSmallStart, R::kSmallSize, resize.small);
  // Byte-for-byte equality with grown: finishing must leave exactly what the uninterrupted resize
  // wrote.
  EXPECT_EQ(FileDigest(image), FileDigest(resize.grown)) << "finishing gives another disk than the uninterrupted resize";
}
