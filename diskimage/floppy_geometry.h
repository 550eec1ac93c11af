// What the Linux floppy driver needs to know about a drive kind and a format: the device type and
// native format of each drive kind it reports, and the controller settings of each format in it.
#pragma once

#include <cstdint>

#include "diskimage/diskette_formats.h"

namespace flopwrite {

// Drive kinds as the floppy driver reports them.
inline constexpr int kDrive360K = 1;
inline constexpr int kDrive1200K = 2;
inline constexpr int kDrive720K = 3;
inline constexpr int kDrive1440K = 4;
inline constexpr int kDrive2880KAmi = 5;
inline constexpr int kDrive2880K = 6;

// The device type of a drive kind; false for no drive or an unknown kind.
bool DeviceTypeOfDrive(int driveKind, uint8_t& deviceType);
// The format a drive kind is made for, or null.
const FormatRow* NativeFormatOfDrive(int driveKind);

// The floppy driver's geometry record (struct floppy_struct) for a format in a drive kind.
struct FloppyGeometry {
  unsigned int size;     // sectors
  unsigned int sect;     // sectors per track
  unsigned int head;
  unsigned int track;    // cylinders
  unsigned int stretch;  // 1: double-step a 40-track diskette in an 80-track drive
  unsigned char gap;
  unsigned char rate;
  unsigned char spec1;
  unsigned char fmtGap;
};

FloppyGeometry GeometryFor(int driveKind, const DiskParams& format);

}  // namespace flopwrite
