/*
 * Holds the eight diskette formats in a table searched by total sectors, each with the device
 * types it may be written in, and turns a row into a parameter block.
 */
#include "diskimage/diskette_formats.h"

#include <algorithm>

namespace flopwrite {

// Fields: name, total sectors, media byte, sectors per track, heads, cylinders, root entries,
// sectors per cluster, sectors per FAT, device types. Totals are the product of the geometry, e.g.
// 1.44M: 18 × 2 × 80 = 2880. Repeated device types only fill the three slots, as in {0, 1, 1}.
const std::array<FormatRow, 8> kFormatRows = {{
    {"160K ", 320, 0xFE, 8, 1, 40, 64, 1, 1, {0, 1, 1}},
    {"180K ", 360, 0xFC, 9, 1, 40, 64, 1, 2, {0, 1, 1}},
    {"320K ", 640, 0xFF, 8, 2, 40, 112, 2, 1, {0, 1, 1}},
    {"360K ", 720, 0xFD, 9, 2, 40, 112, 2, 2, {0, 1, 1}},
    {"720K ", 1440, 0xF9, 9, 2, 80, 112, 2, 3, {2, 7, 9}},
    {"1.2M ", 2400, 0xF9, 15, 2, 80, 224, 1, 7, {1, 1, 1}},
    {"1.44M", 2880, 0xF0, 18, 2, 80, 224, 1, 9, {7, 9, 9}},
    {"2.88M", 5760, 0xF0, 36, 2, 80, 240, 2, 9, {7, 9, 9}},
}};

// Every total in the table differs, so at most one row matches.
const FormatRow* FindFormatRow(uint64_t totalSectors) {
  for (const FormatRow& row : kFormatRows) {
    if (row.totalSectors == totalSectors) return &row;
  }
  return nullptr;
}

bool RowAcceptsDeviceType(const FormatRow& row, uint8_t deviceType) {
  // An image-file target asks with kDeviceTypeAny and so takes every row.
  return deviceType == kDeviceTypeAny ||
         std::find(row.deviceTypes.begin(), row.deviceTypes.end(), deviceType) != row.deviceTypes.end();
}

DiskParams ParamsFromRow(const FormatRow& row, uint8_t deviceType) {
  DiskParams p;
  p.bytesPerSector = kSectorBytes;
  p.sectorsPerCluster = row.sectorsPerCluster;
  p.reservedSectors = 1;
  p.fats = 2;
  p.rootEntries = row.rootEntries;
  p.totalSectors = row.totalSectors;
  p.media = row.media;
  p.sectorsPerFat = row.sectorsPerFat;
  p.sectorsPerTrack = row.sectorsPerTrack;
  p.heads = row.heads;
  p.cylinders = row.cylinders;
  p.deviceType = deviceType;
  return p;
}

}  // namespace flopwrite
