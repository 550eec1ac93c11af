// The diskette formats flopwrite knows, and the device-parameter block that describes a drive's
// recommended format or the format of the diskette in it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace flopwrite {

// Device types of diskette drives. An image-file target takes any format.
inline constexpr uint8_t kDeviceType360K = 0;
inline constexpr uint8_t kDeviceType1200K = 1;
inline constexpr uint8_t kDeviceType720K = 2;
inline constexpr uint8_t kDeviceType1440K = 7;
inline constexpr uint8_t kDeviceType2880K = 9;
inline constexpr uint8_t kDeviceTypeAny = 0xFF;

inline constexpr uint16_t kSectorBytes = 512;

struct DiskParams {
  uint16_t bytesPerSector = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t reservedSectors = 0;
  uint8_t fats = 0;
  uint16_t rootEntries = 0;
  uint16_t totalSectors = 0;
  uint8_t media = 0;
  uint16_t sectorsPerFat = 0;
  uint16_t sectorsPerTrack = 0;
  uint16_t heads = 0;
  uint16_t cylinders = 0;
  uint8_t deviceType = 0;
};

struct FormatRow {
  std::string_view name;  // five characters, as shown in the warning
  uint16_t totalSectors;
  uint8_t media;
  uint16_t sectorsPerTrack;
  uint16_t heads;
  uint16_t cylinders;
  uint16_t rootEntries;
  uint8_t sectorsPerCluster;
  uint16_t sectorsPerFat;
  std::array<uint8_t, 3> deviceTypes;
};

extern const std::array<FormatRow, 8> kFormatRows;

// The first row of that many sectors, or null.
const FormatRow* FindFormatRow(uint64_t totalSectors);
bool RowAcceptsDeviceType(const FormatRow& row, uint8_t deviceType);
// The parameter block of a row: 512-byte sectors, one reserved sector, two FATs; the device type is kept.
DiskParams ParamsFromRow(const FormatRow& row, uint8_t deviceType);

}  // namespace flopwrite
