// The BIOS-rules disk access against the emulated BIOS over an image file: how a transfer is cut into BIOS
// calls (the call log), what reaches the image, and how BIOS statuses become the engine's codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dos/bios_codes.h"
#include "dos/bios_sector_device.h"
#include "dos/bios_status.h"
#include "dos/emulated_bios.h"
#include "engine/api/result_codes.h"
#include "engine/host/file_disk.h"
#include "tests/support/disk_image.h"

namespace sorvane::bios {
namespace {

// Past cylinder 1024, so the BIOS limit can be reached; kCyl is 1008 sectors per cylinder.
constexpr DiskGeometry kLargeDisk{1100, 16, 63};
constexpr uint32_t kCyl = 16 * 63;

// Sector contents that tell every sector of the image apart.
std::vector<uint8_t> Pattern(uint32_t first, uint32_t count, uint8_t salt) {
  // Widened before multiplying so a large count cannot overflow 32 bits.
  std::vector<uint8_t> bytes(uint64_t{count} * 512);
  // (first + i / 512) is the absolute sector and i % 251 the place inside it, so a sector or byte
  // landing elsewhere shows; salt tells apart what was stored from what is written.
  for (uint64_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((first + i / 512) * 7 + i % 251 + salt);
  return bytes;
}

// An image below the emulated BIOS, and the layer's device over it.
struct BiosRig {
  explicit BiosRig(uint32_t transferSectors, uint16_t transferSegment = 0x2000, DiskGeometry geometry = kLargeDisk)
      : transfer{transferSegment, transferSectors} {
    image = dir.File("disk.img");
    MakeSparseImage(image, uint64_t{geometry.Cylinders} * geometry.Heads * geometry.SectsPerTrack * 512);
    std::unique_ptr<host::FileDisk> file;
    EXPECT_EQ(host::FileDisk::Open(image, &file), kOk);
    // Taken before file is moved into the BIOS, which leaves the local pointer empty.
    const uint32_t sectors = file->SectorCount();
    bios.AddDrive(std::move(file), geometry);
    // The device moves data only through the transfer buffer at transferSegment; 0x2000 gives the
    // linear address 0x20000 the tests check.
    device = std::make_unique<BiosSectorDevice>(&bios, &memory, &transfer, kFirstHardDisk, geometry, sectors);
  }

  // Declared first so it is built before image and destroyed last, after bios lets go of the image
  // file.
  TempDir dir;
  std::string image;
  // Declared before bios, which is constructed with its address; members are initialised in
  // declaration order.
  RealModeMemory memory;
  EmulatedBios bios{&memory};
  TransferBuffer transfer;
  std::unique_ptr<BiosSectorDevice> device;
};

// One BIOS call as its count and its starting cylinder, head and sector.
struct Piece {
  uint32_t count, cylinder, head, sector;
  bool operator==(const Piece&) const = default;
};
// Lets gtest print a failing call as count@cylinder/head/sector.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << p.count << "@" << p.cylinder << "/" << p.head << "/" << p.sector;
}

// The logged calls of one function in order, as Pieces.
std::vector<Piece> Transfers(const EmulatedBios& bios, uint8_t function) {
  std::vector<Piece> pieces;
  for (const Int13Call& c : bios.Log()) {
    if (c.Function == function) pieces.push_back({c.Count, c.Cylinder, c.Head, c.Sector});
  }
  return pieces;
}

// Traced: first 9 is sector 10 of track 0, leaving 54 on that track, and 300 = 54 + 3 × 63 + 57;
// with a buffer of 20, 63 sectors go as 20, 20, 20, 3 from sectors 1, 21, 41 and 61.
struct SplitCase {
  const char* name;
  uint32_t first, count, capacity;
  std::vector<Piece> calls;
};

// Never more than 127 sectors, never across a track, never more than the transfer buffer holds; cylinders
// past 255 need the two high bits in CL.
const SplitCase kSplits[] = {
    {"from sector 10 of a track", 9, 300, 127, {{54, 0, 0, 10}, {63, 0, 1, 1}, {63, 0, 2, 1}, {63, 0, 3, 1}, {57, 0, 4, 1}}},
    {"transfer buffer of one sector", 300 * kCyl + 5, 3, 1, {{1, 300, 0, 6}, {1, 300, 0, 7}, {1, 300, 0, 8}}},
    {"buffer smaller than a track", 777 * kCyl + 15 * 63, 63, 20, {{20, 777, 15, 1}, {20, 777, 15, 21}, {20, 777, 15, 41}, {3, 777, 15, 61}}},
    {"last head to the next cylinder", kCyl - 2, 4, 127, {{2, 0, 15, 62}, {2, 1, 0, 1}}},
    {"the last track the BIOS reaches", 1024 * kCyl - 63, 63, 127, {{63, 1023, 15, 1}}},
};

class TrackPieces : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TrackPieces, ReadGoesInPiecesAndBringsTheImagesSectors) {
  const SplitCase& c = GetParam();
  BiosRig rig(c.capacity);
  // Stored straight into the file, so matching bytes can only have come back through the BIOS
  // calls.
  const std::vector<uint8_t> stored = Pattern(c.first, c.count, 1);
  WriteBytes(rig.image, uint64_t{c.first} * 512, stored);

  std::vector<uint8_t> read(stored.size());
  ASSERT_EQ(rig.device->Read(c.first, c.count, read.data()), kOk);
  EXPECT_EQ(Transfers(rig.bios, kReadSectors), c.calls);
  EXPECT_EQ(read, stored);
  // Segment 0x2000 times 16.
  for (const Int13Call& call : rig.bios.Log()) EXPECT_EQ(call.Buffer, 0x20000u) << "through the transfer buffer";
}

TEST_P(TrackPieces, WriteGoesInPiecesAndReachesTheImage) {
  const SplitCase& c = GetParam();
  BiosRig rig(c.capacity);
  const std::vector<uint8_t> written = Pattern(c.first, c.count, 2);
  ASSERT_EQ(rig.device->Write(c.first, c.count, written.data()), kOk);
  EXPECT_EQ(Transfers(rig.bios, kWriteSectors), c.calls);
  EXPECT_EQ(ReadBytes(rig.image, uint64_t{c.first} * 512, written.size()), written);
  // Nothing beyond the transfer reached the image.
  EXPECT_EQ(ReadBytes(rig.image, uint64_t{c.first + c.count} * 512, 512), std::vector<uint8_t>(512, 0));
}

INSTANTIATE_TEST_SUITE_P(Splits, TrackPieces, ::testing::ValuesIn(kSplits),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // Test names take only letters, digits and underscores, so "from sector
                           // 10 of a track" becomes from_sector_10_of_a_track.
                           for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(BiosCylinderLimit, NothingFromCylinder1024OnIsReached) {
  struct Case {
    uint32_t first, count;
    std::vector<Piece> calls;  // what went to the BIOS before the limit
  };
  // 1024 × kCyl is the first sector of cylinder 1024; 1024 × kCyl − 3 is cylinder 1023, head 15,
  // sector 61, so three sectors reach the BIOS before the refusal.
  const Case cases[] = {
      {1024 * kCyl, 1, {}},
      {1099 * kCyl + 5, 10, {}},
      {1024 * kCyl - 3, 6, {{3, 1023, 15, 61}}},
  };
  for (const Case& c : cases) {
    BiosRig rig(127);
    const std::vector<uint8_t> stored = Pattern(c.first, c.count, 3);
    WriteBytes(rig.image, uint64_t{c.first} * 512, stored);
    std::vector<uint8_t> read(stored.size());
    EXPECT_EQ(rig.device->Read(c.first, c.count, read.data()), kCylinderTooLarge) << c.first;
    EXPECT_EQ(Transfers(rig.bios, kReadSectors), c.calls) << c.first;
    const std::vector<uint8_t> written = Pattern(c.first, c.count, 9);
    EXPECT_EQ(rig.device->Write(c.first, c.count, written.data()), kCylinderTooLarge);
    // What lies below the limit was written; the sectors from it on keep what they held.
    const uint64_t below = c.calls.empty() ? 0 : c.calls[0].count * 512ull;
    const std::vector<uint8_t> image = ReadBytes(rig.image, uint64_t{c.first} * 512, stored.size());
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + below, written.begin()));
    EXPECT_TRUE(std::equal(image.begin() + below, image.end(), stored.begin() + below));
  }
}

TEST(BiosStatus, EveryStatusOfTheTableAndTheRest) {
  struct Row {
    uint8_t status;
    int read, write;
  };
  // Statuses with one code on both sides come first; the others (0x05, 0x20, 0x40, 0x80, 0xBB,
  // 0xFF) give one code on read and another on write.
  const Row rows[] = {
      {0x01, 701, 701}, {0x0C, 701, 701}, {0x02, 48, 48}, {0x04, 48, 48}, {0x0A, 48, 48}, {0x0B, 48, 48},
      {0x03, 41, 41},   {0x06, 42, 42},   {0x08, 52, 52}, {0x09, 52, 52}, {0x10, 45, 45}, {0x11, 45, 45},
      {0x12, 36, 36},   {0xAA, 44, 44},   {0xCC, 49, 49}, {0x05, 50, 49}, {0x20, 50, 49}, {0x40, 50, 49},
      {0x80, 50, 49},   {0xBB, 50, 49},   {0xFF, 50, 49},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MapBiosError(r.status, false), r.read) << int{r.status};
    EXPECT_EQ(MapBiosError(r.status, true), r.write) << int{r.status};
  }
}

// A status the BIOS answers for one sector of a transfer, as the engine gets it back.
TEST(BiosStatus, InjectedStatusesThroughTheLayer) {
  struct Row {
    uint8_t function, status;
    int code;
  };
  const Row rows[] = {
      {kReadSectors, 0x04, 48},  {kReadSectors, 0x20, 50}, {kWriteSectors, 0x20, 49}, {kWriteSectors, 0x03, 41},
      {kReadSectors, 0xAA, 44},  {kReadSectors, 0x10, 45}, {kReadSectors, 0x01, 701},  {kWriteSectors, 0xCC, 49},
      {kReadSectors, 0x11, kOk}, {kWriteSectors, 0x11, kOk},
  };
  constexpr uint32_t kFirst = 500 * kCyl + 60;  // a piece of 4 and one of 6 sectors
  // The failing sector lies inside the transfer, after its first sector.
  constexpr uint32_t kBad = kFirst + 5;
  for (const Row& r : rows) {
    BiosRig rig(127);
    const std::vector<uint8_t> stored = Pattern(kFirst, 10, 4);
    WriteBytes(rig.image, uint64_t{kFirst} * 512, stored);
    rig.bios.InjectStatus(kFirstHardDisk, kBad, r.function, r.status);
    // A write uses salt 5, unlike the stored salt 4, so a write that did not land shows in the
    // image.
    std::vector<uint8_t> buffer = r.function == kReadSectors ? std::vector<uint8_t>(stored.size()) : Pattern(kFirst, 10, 5);
    const int code = r.function == kReadSectors ? rig.device->Read(kFirst, 10, buffer.data())
                                                : rig.device->Write(kFirst, 10, buffer.data());
    EXPECT_EQ(code, r.code) << int{r.function} << " " << int{r.status};
    if (r.code != kOk) continue;
    // A corrected transfer is whole.
    if (r.function == kReadSectors) EXPECT_EQ(buffer, stored);
    else EXPECT_EQ(ReadBytes(rig.image, uint64_t{kFirst} * 512, buffer.size()), buffer);
  }
}

// The BIOS itself refuses what a caller must never ask.
TEST(EmulatedBios, RefusesAddressesOutsideTheDiskAndBadCounts) {
  struct Row {
    const char* what;
    uint8_t count, cylinderLow, sectorAndHigh, head;
    uint8_t status;
  };
  // sectorAndHigh is CL: sector number in the low six bits, cylinder bits 8 and 9 in the top two;
  // the small disk's last address is cylinder 199, head 15, sector 63.
  const Row rows[] = {
      {"sector 0", 1, 5, 0x00, 0, 0x04},
      {"sector past the track", 1, 5, 64, 0, 0x04},
      {"transfer past the track", 2, 5, 63, 0, 0x04},
      {"head out of range", 1, 5, 1, 16, 0x04},
      {"cylinder out of range", 1, 200, 0x01, 0, 0x04},  // the small disk has 200 cylinders
      {"no sectors", 0, 5, 1, 0, 0x01},
      {"more than 127 sectors", 128, 5, 1, 0, 0x01},
      {"the last sector", 1, 199, 63, 15, 0x00},
  };
  for (const Row& row : rows) {
    BiosRig rig(127, 0x2000, {200, 16, 63});
    RealModeRegisters r;
    r.ah = kReadSectors;
    r.al = row.count;
    r.ch = row.cylinderLow;
    r.cl = row.sectorAndHigh;
    r.dh = row.head;
    r.dl = kFirstHardDisk;
    r.es = 0x2000;
    rig.bios.Int13(r);
    // The carry flag is set exactly when the status is nonzero, and AH holds the status either
    // way.
    EXPECT_EQ(r.carry, row.status != 0) << row.what;
    EXPECT_EQ(r.ah, row.status) << row.what;
    EXPECT_EQ(rig.bios.Log().back().Status, row.status) << row.what;
  }
}

TEST(EmulatedBios, TransferBufferAcrossA64KBoundaryIsRefused) {
  BiosRig rig(4, 0x1FF0);  // 0x1FF00 + 2,048 bytes crosses 0x20000
  std::vector<uint8_t> buffer(4 * 512);
  // The device passes the buffer as set; the BIOS refusal reaches the engine as kDmaError.
  EXPECT_EQ(rig.device->Read(100, 4, buffer.data()), kDmaError);
  EXPECT_EQ(rig.bios.Log().back().Status, kBiosDmaBoundary);
}

TEST(EmulatedBios, DriveParametersReportAtMost1024Cylinders) {
  struct Row {
    DiskGeometry geometry;
    uint32_t lastCylinder;
  };
  // 1100 and 1024 cylinders both report 1023, the highest the register fields can hold; a
  // single-cylinder disk reports 0.
  const Row rows[] = {{{1100, 16, 63}, 1023}, {{1024, 255, 63}, 1023}, {{300, 64, 32}, 299}, {{1, 2, 9}, 0}};
  for (const Row& row : rows) {
    BiosRig rig(127, 0x2000, row.geometry);
    RealModeRegisters r;
    r.ah = kGetDriveParameters;
    r.dl = kFirstHardDisk;
    rig.bios.Int13(r);
    ASSERT_FALSE(r.carry);
    // Ten bits of cylinder: CH is the low eight, CL's top two are the high ones, so 1023 is CH
    // 0xFF with both top bits of CL set.
    EXPECT_EQ(r.ch | ((r.cl & 0xC0u) << 2), row.lastCylinder);
    EXPECT_EQ(r.cl & 0x3Fu, row.geometry.SectsPerTrack);
    // DH is the highest head number, one less than the head count.
    EXPECT_EQ(r.dh + 1u, row.geometry.Heads);
    // DL answers the number of hard disks; the rig has one.
    EXPECT_EQ(r.dl, 1);

    // Cleared so the second call sees nothing left from the first answer.
    r = {};
    r.ah = kGetDriveParameters;
    r.dl = kFirstHardDisk + 1;
    rig.bios.Int13(r);
    EXPECT_TRUE(r.carry) << "no second disk";
  }
}

}  // namespace
}  // namespace sorvane::bios
