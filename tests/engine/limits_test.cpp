// The cylinder grid and the move and resize limits: rounding in every mode, and limits that never wrap.
#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/cylinder_grid.h"
#include "engine/base/diagnostics.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_table.h"
#include "tests/support/scripted_ui.h"

namespace {

using D = ClassicDisk;

TEST(CylinderGrid, RoundingTable) {
  struct Case {
    uint32_t first, cyl, value;
    int mode;
    uint32_t size, start;
  };
  // Grid of sizes 945 + k x 1008; grid of starts 63 + k x 1008.
  const Case cases[] = {
      {945, 1008, 945, kRoundUp, 945, 1071},         // on the size grid: unchanged in every mode
      {945, 1008, 1953, kRoundDown, 1953, 1071},     // 1953 = 945 + 1008
      {945, 1008, 100, kRoundNearest, 945, 63},      // below the first grid size
      {945, 1008, 1449, kRoundNearest, 1953, 1071},  // remainder of exactly half a cylinder rounds up
      {945, 1008, 1448, kRoundNearest, 945, 1071},
      {945, 1008, 1000, kRoundUp, 1953, 1071},
      {945, 1008, 1000, kRoundDown, 945, 63},
      {945, 1008, 10, kRoundDown, 945, 63},          // below the first grid start
      {945, 1008, 0xFFFFFFF0u, kRoundUp, 0xFFFFFFF0u - (0xFFFFFFF0u - 945) % 1008,
       0xFFFFFFF0u - (0xFFFFFFF0u - 63) % 1008},     // no wrap past 2^32: rounds down instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " mode " << c.mode);
    EXPECT_EQ(RoundSizeToCylinder(c.first, c.cyl, c.value, c.mode), c.size);
    EXPECT_EQ(RoundStartToCylinder(c.first, c.cyl, c.value, c.mode), c.start);
  }
  uint32_t a = 5, b = 5;
  EXPECT_EQ(MaxU32(&a, &b), &b);
  EXPECT_EQ(MinU32(&a, &b), &a);
}

class Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("disk.img");
    BuildClassicDisk(image_, false);
    ResetUi();
  }
  TempDir dir_;
  std::string image_;
};

TEST_F(Limits, MoveLimitsOfTheClassicDisk) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  MoveLimits m{};
  // The first primary has nothing before it and the second primary right after it.
  ASSERT_EQ(enGetMoveLimits(engine.listed(0, 1), &m), kOk);
  EXPECT_EQ(m.FreeBefore, 0u);
  EXPECT_EQ(m.FreeAfter, 0u);
  EXPECT_EQ(m.NumSects, D::kP1Size);
  // The last logical partition may move on through the free area inside the extended partition and the
  // free area after it, up to the disk's end.
  ASSERT_EQ(enGetMoveLimits(engine.listed(0, 5), &m), kOk);
  EXPECT_EQ(m.FreeBefore, 0u);
  EXPECT_EQ(m.FreeAfter, 30 * D::kCyl);
  // The extended partition's start may move right up to the end of the free area after it.
  ASSERT_EQ(enGetMoveLimits(engine.listed(0, 3), &m), kOk);
  EXPECT_EQ(m.FreeAfter, 0u);  // a logical partition follows its first EPBR
}

TEST_F(Limits, FirstLogicalMayMoveBackIntoFreePrimarySpace) {
  // Primary over cylinders 0-9, free 10-19, extended 20-59 whose first EPBR holds only the link to the
  // EPBR of a logical partition at cylinders 30-44.
  TempDir dir;
  std::string image = dir.File("d.img");
  MakeSparseImage(image, 64ull * D::kCyl * 512);
  const RawGeometry g{16, 63};
  WriteRawTable(image, 0, {RawPart(0x06, 63, 10 * D::kCyl - 63), RawPart(0x05, 20 * D::kCyl, 40 * D::kCyl)}, g);
  WriteRawTable(image, 20 * D::kCyl, {RawEntry{}, RawPart(0x05, 30 * D::kCyl, 15 * D::kCyl, 20 * D::kCyl)}, g);
  WriteRawTable(image, 30 * D::kCyl, {RawPart(0x06, 30 * D::kCyl + 63, 15 * D::kCyl - 63, 30 * D::kCyl)}, g);
  EngineSession engine({image + ":16/63"});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* logical = nullptr;
  for (pi* p : engine.all(0)) {
    if (p->FsKind == kKindFat && (p->Flags & kPiLogical) != 0) logical = p;
  }
  ASSERT_NE(logical, nullptr);
  ASSERT_EQ(logical->StartSect, 30 * D::kCyl + 63);
  MoveLimits m{};
  ASSERT_EQ(enGetMoveLimits(logical, &m), kOk);
  // Back to cylinder 10, where its extended boot record would go.
  EXPECT_EQ(m.FreeBefore, logical->StartSect - 63 - 10 * D::kCyl);
  // A primary preceded only by free space inside the extended partition cannot move there.
  pi* primary = engine.listed(0, 1);
  ASSERT_EQ(enGetMoveLimits(primary, &m), kOk);
  EXPECT_EQ(m.FreeBefore, 0u);
  EXPECT_EQ(m.FreeAfter, 10 * D::kCyl);
}

TEST_F(Limits, ResizeLimitsOfExtendedAndUnformatted) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  ResizeLimits r{};
  pi* ext = engine.listed(0, 3);
  ASSERT_EQ(enGetResizeLimits(ext, &r), kOk);
  EXPECT_EQ(r.MinSects, 60 * D::kCyl);  // up to the end of the last logical partition
  EXPECT_EQ(r.MaxSects, 90 * D::kCyl);  // up to the disk's end
  // A kind that cannot be resized.
  EXPECT_EQ(enGetResizeLimits(engine.listed(0, 6), &r), kNotSupported);
}

// Damaged records must never give limits that wrapped around below zero.
TEST_F(Limits, LimitsNeverWrap) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = engine.listed(0, 2);
  p->Flags |= kPiUnformatted;
  p->MaxSects = p->NumSects - 5000;  // as for an entry reaching past the disk's end
  MoveLimits m{};
  ASSERT_EQ(enGetMoveLimits(p, &m), kOk);
  EXPECT_EQ(m.FreeAfter, 0u);
  ResizeLimits r{};
  ASSERT_EQ(enGetResizeLimits(p, &r), kOk);
  EXPECT_LE(r.MinSects, r.MaxSects);
  EXPECT_LE(r.MaxSects, p->NumSects);
}

// The cylinder-1024 cap applies to a FAT partition that ends below it and never shrinks one.
TEST_F(Limits, Cylinder1024CapOnlyBelowIt) {
  TempDir dir;
  std::string image = dir.File("small.img");
  MakeSparseImage(image, 12ull * 1024 * 1024);
  FdiskClassic(image, 2, 8, {{'p', 0, 899, 0x01}, {'p', 1100, 1199, 0x01}});
  MkfsFat(image, 8, 900 * 16 - 8, 12, "LOW");
  MkfsFat(image, 1100 * 16, 100 * 16, 12, "HIGH");
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  MoveLimits m{};
  pi* low = engine.listed(0, 1);
  ASSERT_EQ(enGetMoveLimits(low, &m), kOk);
  EXPECT_EQ(m.FreeAfter, (1024u - 900) * 16);  // may not pass cylinder 1024
  pi* high = engine.listed(0, 3);
  ASSERT_EQ(high->StartSect, 1100u * 16);
  ASSERT_EQ(enGetMoveLimits(high, &m), kOk);
  EXPECT_EQ(m.FreeAfter, high->MaxSects - high->NumSects);  // already past it: no cap
}

TEST_F(Limits, ResizeOfAKindThatCannotBeResized) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* freeArea = engine.listed(0, 7);
  ASSERT_EQ(freeArea->FsKind, kKindFree);
  EXPECT_EQ(enResize(freeArea, freeArea->NumSects + 5000), kNotSupported);
}

TEST_F(Limits, ResizeToTheSameSizeChangesNothing) {
  std::string before = FileDigest(image_);
  {
    EngineSession engine({image_});
    ASSERT_EQ(engine.openCode(), kOk);
    DiagnosticCapture log;
    pi* ext = engine.listed(0, 3);
    EXPECT_EQ(enResize(ext, ext->NumSects + 10), kNoChange);
    EXPECT_NE(log.text().find("enResize: ulNumSects == pi->NumSects\n"), std::string::npos);
  }
  EXPECT_EQ(FileDigest(image_), before);
}

TEST_F(Limits, RebootWithNrbReturns) {
  EngineSession engine({image_, "-nRb"});
  ASSERT_EQ(engine.openCode(), kOk);
  EXPECT_EQ(enReboot(), kOk);
  EXPECT_EQ(enIdleHook(), 1);
}

}  // namespace
