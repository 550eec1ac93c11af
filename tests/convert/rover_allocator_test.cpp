// The conversion's rover allocator over band bitmaps, and its sector cache over a real partition handle.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/convert/convert_sector_cache.h"
#include "engine/hpfs/hpfs_rover_allocator.h"
#include "engine/hpfs/hpfs_space.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"

namespace {

// The engine's heap lives while the engine is open: the tests run with it open on a small image.
class HpfsRoverAllocator : public testing::Test {
 protected:
  // Runs once before the suite's tests: a 1 MiB sparse image with one primary partition of type
  // 0x06, opened by one engine session that every test shares and that stays open until
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string image = dir_->File("heap.img");
    MakeSparseImage(image, 1024 * 1024);
    FdiskClassic(image, 16, 63, {{'p', 0, 1, 0x06}});
    engine_ = new EngineSession({image});
  }
  static void TearDownTestSuite() {
    // The session is deleted first, while the directory that holds its image still exists.
    delete engine_;
    delete dir_;
  }
  static TempDir* dir_;
  static EngineSession* engine_;
};
TempDir* HpfsRoverAllocator::dir_ = nullptr;
EngineSession* HpfsRoverAllocator::engine_ = nullptr;

// A volume of sects sectors, every sector free.
struct FreeVolume {
  // The sector count goes into the superblock at offset 0x10 and sets the band count, with 2048
  // bitmap bytes per band. The bitmaps are zeroed and then the whole range 0..sects is freed
  // through FreeSectors, so the free state comes from the engine's own call and not from a bit
  // pattern assumed here.
  explicit FreeVolume(uint32_t sects) {
    PutLe32(v.Super, 0x10, sects);
    v.BandCount = HpfsBandCount(sects);
    EXPECT_EQ(v.Bitmaps.Allocate(uint64_t{v.BandCount} * 2048), kOk);
    EXPECT_EQ(v.BandDirty.Allocate(v.BandCount), kOk);
    std::memset(v.Bitmaps.get(), 0, uint64_t{v.BandCount} * 2048);
    EXPECT_EQ(FreeSectors(v, 0, sects), kOk);
  }
  HpfsVolumeState v;
};

TEST_F(HpfsRoverAllocator, UpwardsDownwardsAndAligned) {
  FreeVolume f(1000);
  ::HpfsRoverAllocator a(f.v);
  a.Init(1000);
  uint32_t s = 0;
  // Init(1000) gives the limit 999. Even with every sector free, the lowest sector handed out is
  // 20.
  ASSERT_EQ(a.Alloc(&s, 1, kAllocTake), kOk);
  EXPECT_EQ(s, 20u);
  // Sector 20 is taken, so the rover stands at 21, and the first multiple of 4 from there is 24,
  // which gives the run 24..27.
  ASSERT_EQ(a.Alloc(&s, 4, kAllocTake | kAllocContiguous | kAllocAligned), kOk);
  EXPECT_EQ(s, 24u) << "the next run on a multiple of 4";
  // Downward from the limit 999, the highest aligned run of four is 996..999.
  ASSERT_EQ(a.Alloc(&s, 4, kAllocTake | kAllocContiguous | kAllocAligned | kAllocDown), kOk);
  EXPECT_EQ(s, 996u) << "the highest aligned run up to the limit 999";
  ASSERT_EQ(a.Alloc(&s, 1, kAllocTake | kAllocDown), kOk);
  EXPECT_EQ(s, 995u);
  // One sector asked for as a run is any one free sector.
  EXPECT_FALSE(SectorIsFree(f.v, 20));
  // 20 is taken, and 24..27 went to the aligned run. The rover continues past them, so a
  // one-sector run lands on 28, not in the gap 21..23.
  EXPECT_EQ(a.Alloc(&s, 1, kAllocTake | kAllocContiguous), kOk);
  EXPECT_EQ(s, 28u) << "from the low rover on";
  // A downward count without taking: the lowest of that many free sectors, nothing marked.
  ASSERT_EQ(a.Alloc(&s, 10, kAllocDown), kOk);
  // Without kAllocTake, the ten highest free sectors below 995 are 985..994, and the call answers
  // with their lowest, 985.
  EXPECT_EQ(s, 985u);
  EXPECT_TRUE(SectorIsFree(f.v, 985));
}

TEST_F(HpfsRoverAllocator, RoversKeepTheirDistanceAndFnodesComeFromTheirArea) {
  FreeVolume f(1000);
  ::HpfsRoverAllocator a(f.v);
  a.Init(1000);
  // The high rover is set first. The low rover at 100 then falls within 16 of it, which is what
  // sends the high rover back to the limit.
  a.SetRover(110, true);
  a.SetRover(100, false);
  EXPECT_EQ(a.HighRover(), a.Limit()) << "a low rover within 16 sectors of the high one resets it";
  a.SetFnodeRover(500);
  uint32_t s = 0;
  // Fnodes come one after another from the fnode rover: 500, then 501.
  ASSERT_EQ(a.AllocFnode(&s), kOk);
  EXPECT_EQ(s, 500u);
  ASSERT_EQ(a.AllocFnode(&s), kOk);
  EXPECT_EQ(s, 501u);
  EXPECT_EQ(a.LowRover(), 100u) << "fnodes leave the low rover where it was";
}

TEST_F(HpfsRoverAllocator, ExhaustionAnswers2008) {
  // 64 sectors, 0..19 taken, leaving 44 free (20..63).
  FreeVolume f(64);
  ::HpfsRoverAllocator a(f.v);
  a.Init(64);
  ASSERT_EQ(TakeSectors(f.v, 0, 20), kOk);  // the boot area is never free
  uint32_t s = 0;
  // A run of 50 cannot fit in 44 sectors. The 40 that follow fill 20..59 and leave 60..63.
  EXPECT_EQ(a.Alloc(&s, 50, kAllocTake | kAllocContiguous), kFatNoFreeClusters);
  ASSERT_EQ(a.Alloc(&s, 40, kAllocTake | kAllocContiguous), kOk);
  EXPECT_EQ(s, 20u);
  ASSERT_EQ(a.Alloc(&s, 3, kAllocTake), kOk);
  // The three taken sectors leave a single free sector, so two fail. That last sector, 63, goes to
  // the next one-sector take, and after it nothing is left, whichever direction is asked.
  EXPECT_EQ(a.Alloc(&s, 2, kAllocTake), kFatNoFreeClusters);
  ASSERT_EQ(a.Alloc(&s, 1, kAllocTake), kOk);
  EXPECT_EQ(s, 63u);
  EXPECT_EQ(a.Alloc(&s, 1, kAllocTake | kAllocDown), kFatNoFreeClusters);
}

TEST(ConvertSectorCache, WritesStayUntilFlushedAndReadBack) {
  TempDir dir;
  const std::string image = dir.File("cache.img");
  MakeSparseImage(image, 4ull * 1024 * 1024);
  FdiskClassic(image, 16, 63, {{'p', 0, 7, 0x06}});
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = nullptr;
  for (pi* q : engine.all(0)) {
    // Picks the partition that fdisk placed at sector 63, so that sector n of the handle is byte
    // (63 + n) * 512 of the image.
    if (q->NumSects > 1000 && q->StartSect == 63) p = q;
  }
  ASSERT_NE(p, nullptr);
  int handle = -1;
  ASSERT_EQ(kvLogOpen(p, &handle), kOk);
  std::vector<uint8_t> data(60 * 512);
  // Adding i / 512 makes every sector's bytes differ from the others', so a sector read back from
  // the wrong place does not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 512);
  {
    SectorCache cache;
    // A cache of 100 sectors holds all 60 written sectors, so nothing has to go out before Flush.
    ASSERT_EQ(cache.Init(handle, 100), kOk);
    ASSERT_EQ(cache.Write(200, data.data(), 60), kOk);
    EXPECT_EQ(cache.DiskWrites(), 0u);
    EXPECT_EQ(ReadBytes(image, (63ull + 200) * 512, 512), std::vector<uint8_t>(512, 0)) << "nothing written yet";
    // Reads 199..260. It is filled with 0xEE so that a zero at the start proves sector 199 was
    // really read from the disk, while 200..259 must come from the cache.
    std::vector<uint8_t> back(62 * 512, 0xEE);
    ASSERT_EQ(cache.Read(199, back.data(), 62), kOk);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin() + 512));
    EXPECT_EQ(back[0], 0) << "a sector never written comes from the disk";
    ASSERT_EQ(cache.Flush(), kOk);
    EXPECT_EQ(cache.DiskWrites(), 1u) << "consecutive dirty sectors go out in one request";
  }
  EXPECT_EQ(ReadBytes(image, (63ull + 200) * 512, data.size()), data);
  // A cache smaller than the work writes everything out as it goes.
  {
    SectorCache small;
    // Only 8 sectors for 60 written ones: the cache must write out sectors while the Write runs.
    // Reversed data tells this content apart from the first block's.
    ASSERT_EQ(small.Init(handle, 8), kOk);
    std::vector<uint8_t> other(data.rbegin(), data.rend());
    ASSERT_EQ(small.Write(400, other.data(), 60), kOk);
    ASSERT_EQ(small.Flush(), kOk);
    EXPECT_EQ(ReadBytes(image, (63ull + 400) * 512, other.size()), other);
  }
  EXPECT_EQ(kvLogClose(handle), kOk);
}

}  // namespace
