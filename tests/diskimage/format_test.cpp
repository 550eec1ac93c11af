// Tying images to diskette formats and drives, the header's signature range, the boot sector's parameter
// block, and the floppy driver's settings per format.
#include <gtest/gtest.h>

#include <optional>

#include "diskimage/boot_sector.h"
#include "diskimage/floppy_geometry.h"
#include "diskimage/format_check.h"
#include "diskimage/image_header.h"
#include "diskimage/run_end.h"
#include "fixtures.h"

namespace flopwrite_test {
namespace {

using namespace flopwrite;

// A header whose file system needs that many sectors (before rounding).
ImageHeader HeaderNeeding(uint16_t sectors, uint16_t totalField = 0) {
  ImageHeader h;
  h.signature = 0x5900;
  h.bytesPerSector = 512;
  h.sectorsPerTrack = 9;
  h.heads = 2;
  h.media = 0xF9;
  h.firstDataSector = 14;
  // For 1,435 sectors this gives 1,422: the needed size comes from firstDataSector and
  // highestCluster, not from totalSectors.
  h.highestCluster = static_cast<uint16_t>(sectors - 14 + 1);
  // Zero by default, which the tests below treat as a header giving no total of its own.
  h.totalSectors = totalField;
  return h;
}

DiskParams Drive(uint16_t diskSectors, uint8_t deviceType) {
  // FindFormatRow's result is dereferenced unchecked, so every sector count passed here must have
  // a row.
  DiskParams p = ParamsFromRow(*FindFormatRow(diskSectors), deviceType);
  return p;
}

struct Checked {
  std::string row;
  std::optional<RunEnd> end;
  ImageHeader header;
  DiskParams working;
};

// header and working are this function's own copies and are kept after the call, whether it
// returned or threw, so tests can see what CheckFormat wrote into them.
Checked Check(ImageHeader header, Switches switches, DiskParams recommended, DiskParams working) {
  // row stays empty and end stays unset unless the matching path is taken.
  Checked out{"", std::nullopt, {}, {}};
  try {
    // Row names are five characters, padded with a space: "360K ", "720K ", "1.44M".
    out.row = std::string(CheckFormat(header, switches, recommended, working).name);
  } catch (const RunEnd& end) {
    out.end = end;
  }
  out.header = header;
  out.working = working;
  return out;
}

TEST(FormatCheckTest, MatchesFormatsAndDrives) {
  const Switches none;
  Switches format;
  format.format = true;

  // A raw 360K file: 2 x 354 + 12 = 720 sectors.
  const auto raw = MatchHeaderlessImage(368640);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(Check(*raw, none, Drive(720, 0), Drive(720, 0)).row, "360K ");
  // 1,435 sectors round up to 1,440: the 720K row, on a 1.44M drive.
  Checked c = Check(HeaderNeeding(1435), none, Drive(2880, 7), Drive(1440, 7));
  EXPECT_EQ(c.row, "720K ");
  EXPECT_EQ(c.header.totalSectors, 1440);  // none in the header: the computed one
  EXPECT_EQ(c.working.totalSectors, 1440);
  EXPECT_EQ(c.working.sectorsPerTrack, 9);
  EXPECT_EQ(c.working.cylinders, 80);
  EXPECT_EQ(c.working.deviceType, 7);
  // The header's own total stays, unless formatting.
  EXPECT_EQ(Check(HeaderNeeding(1440, 1000), none, Drive(1440, 2), Drive(1440, 2)).header.totalSectors, 1000);
  EXPECT_EQ(Check(HeaderNeeding(1440, 1000), format, Drive(1440, 2), Drive(1440, 2)).header.totalSectors, 1440);
}

TEST(FormatCheckTest, RefusesWhatDoesNotFit) {
  const Switches none;
  Switches format;
  format.format = true;
  struct Case {
    const char* what;
    Checked checked;
    std::string message;
  };
  // Each message is the full text with DOS line ends; a one-digit sectors-per-track count is
  // padded to two places, hence "-  9".
  const std::vector<Case> cases = {
      {"no such format", Check(HeaderNeeding(1000), none, Drive(1440, 2), Drive(1440, 2)), "Unsupported disk type"},
      {"720K in a 1.2M drive", Check(HeaderNeeding(1440), format, Drive(2400, 1), Drive(2400, 1)),
       "Media Unsupported in target drive"},
      {"1.44M image, 720K diskette", Check(HeaderNeeding(2880), none, Drive(2880, 7), Drive(1440, 7)),
       "Target disk is wrong format\r\nExpecting 2 side(s) - 80 tracks - 18 sectors per track"},
      {"720K image, 1.44M diskette", Check(HeaderNeeding(1440), none, Drive(2880, 7), Drive(2880, 7)),
       "Target disk is wrong format\r\nExpecting 2 side(s) - 80 tracks -  9 sectors per track"},
      {"180K image, 360K diskette", Check(HeaderNeeding(360), none, Drive(720, 0), Drive(720, 0)),
       "Target disk is wrong format\r\nExpecting 1 side(s) - 40 tracks -  9 sectors per track"},
  };
  // Every refusal here is expected to end with exit code 1.
  for (const Case& c : cases) {
    ASSERT_TRUE(c.checked.end.has_value()) << c.what;
    EXPECT_EQ(c.checked.end->exitCode, 1) << c.what;
    EXPECT_EQ(c.checked.end->message, c.message) << c.what;
  }
  // Formatting makes any diskette right.
  EXPECT_EQ(Check(HeaderNeeding(2880), format, Drive(2880, 7), Drive(1440, 7)).row, "1.44M");
}

TEST(FormatCheckTest, AdaptsSmallerImagesToTheDrivesFormat) {
  Switches adapt;
  adapt.adaptGeometry = true;
  Switches adaptAndFormat = adapt;
  adaptAndFormat.format = true;

  // A 1.2M image on a 1.44M diskette takes the diskette's media byte and geometry.
  ImageHeader image = HeaderNeeding(2400);
  // 15 sectors per track with 2,400 sectors; after adaptation the header carries 18 and media
  // 0xF0, as the 2,880-sector diskette does.
  image.sectorsPerTrack = 15;
  Checked c = Check(image, adapt, Drive(2880, 7), Drive(2880, 7));
  EXPECT_EQ(c.row, "1.44M");
  EXPECT_EQ(c.header.media, 0xF0);
  EXPECT_EQ(c.header.sectorsPerTrack, 18);
  EXPECT_EQ(c.header.heads, 2);
  // Formatting: the drive's recommended format counts, not the diskette in it.
  EXPECT_EQ(Check(HeaderNeeding(1440), adaptAndFormat, Drive(2880, 7), Drive(1440, 7)).row, "1.44M");
  EXPECT_EQ(Check(HeaderNeeding(1440), adapt, Drive(2880, 7), Drive(1440, 7)).row, "720K ");
  // An image larger than the drive's format stays as it is.
  c = Check(HeaderNeeding(2880), adapt, Drive(1440, 7), Drive(1440, 7));
  ASSERT_TRUE(c.end.has_value());
  EXPECT_EQ(c.end->message, "Target disk is wrong format\r\nExpecting 2 side(s) - 80 tracks - 18 sectors per track");
}

TEST(ImageHeaderTest, SignatureRangeAndRawSizes) {
  // Both ends of the range, 0x58AA and 0x5AAA, are accepted; one below and one above are not.
  for (uint16_t s : {0x58AA, 0x5900, 0x5AAA}) EXPECT_TRUE(IsImageSignature(s)) << s;
  for (uint16_t s : {0x58A9, 0x5AAB, 0x3CEB, 0}) EXPECT_FALSE(IsImageSignature(s)) << s;
  const std::vector<std::pair<uint64_t, uint64_t>> raw = {
      {2949120, 5760}, {1474560, 2880}, {737280, 1440}, {1228800, 2400}, {368640, 720}};
  // Each listed size is its sector count times 512; a match gets signature 0x58AA and a
  // totalSectors that agrees with the computed one.
  for (const auto& [size, sectors] : raw) {
    const auto header = MatchHeaderlessImage(size);
    ASSERT_TRUE(header.has_value()) << size;
    EXPECT_EQ(header->signature, 0x58AA);
    EXPECT_EQ(ComputedTotalSectors(*header), sectors);
    EXPECT_EQ(header->totalSectors * 512ull, size);
  }
  // Zero, sizes one byte off a listed size and an unlisted size all give no header.
  for (uint64_t size : {0ull, 368641ull, 163840ull, 1474559ull}) EXPECT_FALSE(MatchHeaderlessImage(size)) << size;
}

TEST(BootSectorTest, ReadsTheParameterBlockOfRealDiskettes) {
  TempDir dir;
  struct Case {
    int kilobytes;
    uint16_t total;
    uint16_t sectorsPerTrack;
    uint16_t cylinders;
    uint8_t media;
  };
  for (const Case& c : std::vector<Case>{{360, 720, 9, 40, 0xFD}, {1440, 2880, 18, 80, 0xF0}, {2880, 5760, 36, 80, 0xF0}}) {
    // No files: only the freshly formatted image.
    std::vector<uint8_t> diskette = MakeDiskette(dir, c.kilobytes, {});
    DiskParams p;
    // Set before reading and checked after, showing ReadBootSectorParams leaves the device type
    // alone.
    p.deviceType = 9;
    ASSERT_TRUE(ReadBootSectorParams(diskette.data(), p)) << c.kilobytes;
    EXPECT_EQ(p.totalSectors, c.total);
    EXPECT_EQ(p.sectorsPerTrack, c.sectorsPerTrack);
    EXPECT_EQ(p.heads, 2);
    EXPECT_EQ(p.cylinders, c.cylinders);
    EXPECT_EQ(p.media, c.media);
    EXPECT_EQ(p.deviceType, 9);

    // Patches media, sectors per track and heads; reading again shows the parameter block now
    // holds them.
    PatchBootSector(diskette.data(), 0xF9, 15, 1);
    ASSERT_TRUE(ReadBootSectorParams(diskette.data(), p));
    EXPECT_EQ(p.media, 0xF9);
    EXPECT_EQ(p.sectorsPerTrack, 15);
    EXPECT_EQ(p.heads, 1);

    // Offset 11 is the little-endian bytes-per-sector field of a FAT boot sector; 0x0400 is
    // refused.
    diskette[11] = 0, diskette[12] = 4;  // 1,024-byte sectors
    EXPECT_FALSE(ReadBootSectorParams(diskette.data(), p));
  }
  // A sector filled with one byte value holds no parameter block and is refused.
  const std::vector<uint8_t> blank(512, 0xF6);
  DiskParams p;
  EXPECT_FALSE(ReadBootSectorParams(blank.data(), p));
}

TEST(FloppyGeometryTest, DriveKindsAndControllerSettings) {
  struct Kind {
    int kind;
    uint8_t deviceType;
    uint16_t nativeSectors;
  };
  for (const Kind& k : std::vector<Kind>{{kDrive360K, 0, 720}, {kDrive1200K, 1, 2400}, {kDrive720K, 2, 1440},
                                         {kDrive1440K, 7, 2880}, {kDrive2880KAmi, 9, 5760}, {kDrive2880K, 9, 5760}}) {
    // Preset to a value no drive kind yields, so the check sees DeviceTypeOfDrive writing it.
    uint8_t type = 0xEE;
    ASSERT_TRUE(DeviceTypeOfDrive(k.kind, type));
    EXPECT_EQ(type, k.deviceType);
    ASSERT_NE(NativeFormatOfDrive(k.kind), nullptr);
    EXPECT_EQ(NativeFormatOfDrive(k.kind)->totalSectors, k.nativeSectors);
    // The drive's own format is one its device type accepts.
    EXPECT_TRUE(RowAcceptsDeviceType(*NativeFormatOfDrive(k.kind), type));
  }
  uint8_t type = 0;
  // Kinds 0 and 7 are not among the drive kinds: no device type, no native format.
  EXPECT_FALSE(DeviceTypeOfDrive(0, type));
  EXPECT_EQ(NativeFormatOfDrive(7), nullptr);

  struct Setting {
    int kind;
    uint16_t sectors;
    FloppyGeometry expected;
  };
  // The only row with stretch 1 and rate 0x01 is the 720-sector diskette in a 1.2M drive, unlike
  // the same diskette in a 1.44M drive.
  const std::vector<Setting> settings = {
      {kDrive360K, 720, {720, 9, 2, 40, 0, 0x2A, 0x02, 0xDF, 0x50}},
      {kDrive360K, 320, {320, 8, 1, 40, 0, 0x2A, 0x02, 0xDF, 0x50}},
      {kDrive1200K, 720, {720, 9, 2, 40, 1, 0x23, 0x01, 0xDF, 0x50}},
      {kDrive1200K, 2400, {2400, 15, 2, 80, 0, 0x1B, 0x00, 0xDF, 0x54}},
      {kDrive1440K, 1440, {1440, 9, 2, 80, 0, 0x2A, 0x02, 0xDF, 0x50}},
      {kDrive1440K, 2880, {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C}},
      {kDrive2880K, 5760, {5760, 36, 2, 80, 0, 0x1B, 0x43, 0xAF, 0x54}},
  };
  for (const Setting& s : settings) {
    const FloppyGeometry g = GeometryFor(s.kind, ParamsFromRow(*FindFormatRow(s.sectors), 0));
    const FloppyGeometry& e = s.expected;
    // All nine fields are compared one by one.
    EXPECT_TRUE(g.size == e.size && g.sect == e.sect && g.head == e.head && g.track == e.track &&
                g.stretch == e.stretch && g.gap == e.gap && g.rate == e.rate && g.spec1 == e.spec1 &&
                g.fmtGap == e.fmtGap)
        << s.kind << " " << s.sectors;
  }
}

}  // namespace
}  // namespace flopwrite_test
