/*
 * Reads a diskette's parameter block from fixed offsets of the boot sector into DiskParams,
 * rejects any block outside the accepted ranges, and derives the cylinder count; PatchBootSector
 * rewrites only the media byte and the geometry fields.
 */
#include "diskimage/boot_sector.h"

#include <bit>

#include "engine/base/le.h"

namespace flopwrite {
namespace {

// Offsets of the parameter block in the boot sector.
constexpr std::size_t kBytesPerSector = 11;
constexpr std::size_t kSectorsPerCluster = 13;
constexpr std::size_t kReservedSectors = 14;
constexpr std::size_t kFats = 16;
constexpr std::size_t kRootEntries = 17;
constexpr std::size_t kTotalSectors = 19;
constexpr std::size_t kMedia = 21;
constexpr std::size_t kSectorsPerFat = 22;
constexpr std::size_t kSectorsPerTrack = 24;
constexpr std::size_t kHeads = 26;

}  // namespace

bool ReadBootSectorParams(const uint8_t* sector, DiskParams& params) {
  const uint8_t jump = GetU8(sector, 0);
  // Only a sector that opens with a short (0xEB) or near (0xE9) jump is taken as holding a
  // parameter block.
  if (jump != 0xEB && jump != 0xE9) return false;
  // Fills a copy, so params keeps its old values whenever a check below fails.
  DiskParams p = params;
  p.bytesPerSector = GetLe16(sector, kBytesPerSector);
  p.sectorsPerCluster = GetU8(sector, kSectorsPerCluster);
  p.reservedSectors = GetLe16(sector, kReservedSectors);
  p.fats = GetU8(sector, kFats);
  p.rootEntries = GetLe16(sector, kRootEntries);
  p.totalSectors = GetLe16(sector, kTotalSectors);
  p.media = GetU8(sector, kMedia);
  p.sectorsPerFat = GetLe16(sector, kSectorsPerFat);
  p.sectorsPerTrack = GetLe16(sector, kSectorsPerTrack);
  p.heads = GetLe16(sector, kHeads);
  if (p.bytesPerSector != kSectorBytes || p.sectorsPerCluster == 0 || !std::has_single_bit(p.sectorsPerCluster) ||
      p.reservedSectors == 0 || p.fats == 0 || p.rootEntries == 0 || p.totalSectors == 0 || p.media < 0xF0 ||
      p.sectorsPerFat == 0 || p.sectorsPerTrack == 0 || p.sectorsPerTrack > 63 || p.heads == 0 || p.heads > 255) {
    return false;
  }
  const uint32_t trackSectors = uint32_t{p.sectorsPerTrack} * p.heads;
  // Rounds up to whole cylinders, e.g. 2880 sectors at 18 per track and 2 heads: (2880 + 35) / 36
  // = 80.
  p.cylinders = static_cast<uint16_t>((p.totalSectors + trackSectors - 1) / trackSectors);
  params = p;
  return true;
}

void PatchBootSector(uint8_t* sector, uint8_t media, uint16_t sectorsPerTrack, uint16_t heads) {
  PutU8(sector, kMedia, media);
  PutLe16(sector, kSectorsPerTrack, sectorsPerTrack);
  PutLe16(sector, kHeads, heads);
}

}  // namespace flopwrite
