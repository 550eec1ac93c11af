// The standard test disk: a classic cylinder-aligned table (16 heads, 63 sectors per track, 130 cylinders,
// 64 MiB) made by fdisk, with FAT volumes made by mkfs.fat and files put there by mtools.
//   1 primary, active, FAT16 (type 06), cylinders 0-19     "BIGFAT"
//   2 primary, FAT12 (type 01), cylinders 20-39            "SMALL12"
//   3 extended, cylinders 40-109
//     5 logical FAT16 (type 04), cylinders 40-69           "LOGIC16"
//     6 logical FAT12 (type 01), cylinders 70-99           "LOGIC12"
//     free inside the extended partition, cylinders 100-109
//   free after it, cylinders 110-129
#pragma once

#include <cstdint>
#include <string>

struct ClassicDisk {
  static constexpr int kHeads = 16;
  static constexpr int kSectors = 63;
  static constexpr uint32_t kCyl = kHeads * kSectors;
  static constexpr uint32_t kCylinders = 130;
  static constexpr uint32_t kTotal = kCylinders * kCyl;

  static constexpr uint32_t kP1Start = 63, kP1Size = 20 * kCyl - 63;
  static constexpr uint32_t kP2Start = 20 * kCyl, kP2Size = 20 * kCyl;
  static constexpr uint32_t kExtStart = 40 * kCyl, kExtSize = 70 * kCyl;
  static constexpr uint32_t kL5Start = 40 * kCyl + 63, kL5Size = 30 * kCyl - 63;
  static constexpr uint32_t kL6Start = 70 * kCyl + 63, kL6Size = 30 * kCyl - 63;
};

// Builds the disk at path. withFiles puts a few files and a directory on every volume.
void BuildClassicDisk(const std::string& path, bool withFiles = true);
// The table alone, without file systems.
void BuildClassicTable(const std::string& path);
