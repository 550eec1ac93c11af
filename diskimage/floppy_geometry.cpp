/*
 * Maps the drive kinds the floppy driver reports to device types and native format rows, and picks
 * controller settings for a format by its sectors per track; the drive kind matters only for
 * double density.
 */
#include "diskimage/floppy_geometry.h"

namespace flopwrite {

bool DeviceTypeOfDrive(int driveKind, uint8_t& deviceType) {
  switch (driveKind) {
    case kDrive360K: deviceType = kDeviceType360K; return true;
    case kDrive1200K: deviceType = kDeviceType1200K; return true;
    case kDrive720K: deviceType = kDeviceType720K; return true;
    case kDrive1440K: deviceType = kDeviceType1440K; return true;
    // Both 2.88M drive kinds are treated alike.
    case kDrive2880KAmi:
    case kDrive2880K: deviceType = kDeviceType2880K; return true;
    default: return false;
  }
}

const FormatRow* NativeFormatOfDrive(int driveKind) {
  switch (driveKind) {
    // Rows are found by total sectors: 720 is 9 × 2 × 40, the 360K row.
    case kDrive360K: return FindFormatRow(720);
    case kDrive1200K: return FindFormatRow(2400);
    case kDrive720K: return FindFormatRow(1440);
    case kDrive1440K: return FindFormatRow(2880);
    case kDrive2880KAmi:
    case kDrive2880K: return FindFormatRow(5760);
    default: return nullptr;
  }
}

FloppyGeometry GeometryFor(int driveKind, const DiskParams& format) {
  // Size and geometry come from the format; gap, rate and the rest stay zero until a branch below
  // picks them.
  FloppyGeometry g{format.totalSectors, format.sectorsPerTrack, format.heads, format.cylinders, 0, 0, 0, 0, 0};
  // Used only for stretch in the 300 kbit/s case.
  const bool fortyTracks = format.cylinders <= 40;
  // Tested from the densest down: a 9-sector format lands in the 300 kbit/s branch in a 1.2M drive
  // and in the 250 kbit/s branch in any other.
  if (format.sectorsPerTrack >= 36) {  // extra density
    g.gap = 0x1B, g.rate = 0x43, g.spec1 = 0xAF, g.fmtGap = 0x54;
  } else if (format.sectorsPerTrack >= 18) {  // 1.44M high density
    g.gap = 0x1B, g.rate = 0x00, g.spec1 = 0xCF, g.fmtGap = 0x6C;
  } else if (format.sectorsPerTrack >= 15) {  // 1.2M high density
    g.gap = 0x1B, g.rate = 0x00, g.spec1 = 0xDF, g.fmtGap = 0x54;
  } else if (driveKind == kDrive1200K) {  // double density in a high-density 5.25-inch drive: 300 kbit/s
    g.gap = 0x23, g.rate = 0x01, g.spec1 = 0xDF, g.fmtGap = 0x50;
    // A 40-cylinder 360K diskette in a 1.2M drive gets stretch 1; an 80-cylinder 720K diskette
    // gets 0.
    g.stretch = fortyTracks ? 1 : 0;
  } else {  // double density at 250 kbit/s
    g.gap = 0x2A, g.rate = 0x02, g.spec1 = 0xDF, g.fmtGap = 0x50;
  }
  return g;
}

}  // namespace flopwrite
