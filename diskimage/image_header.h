// The 40-byte header of a diskette image file, the built-in headers of raw images, and the checksum
// over the written data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace flopwrite {

inline constexpr std::size_t kHeaderBytes = 40;
inline constexpr uint16_t kLowestSignature = 0x58AA;
inline constexpr uint16_t kCompressedSignature = 0x5AAA;

struct ImageHeader {
  uint16_t signature = 0;
  uint8_t media = 0;
  uint16_t bytesPerSector = 0;
  uint8_t sectorsPerClusterLess1 = 0;
  uint8_t clusterShift = 0;
  uint16_t reservedSectors = 0;
  uint8_t fats = 0;
  uint16_t rootEntries = 0;
  uint16_t firstDataSector = 0;
  uint16_t highestCluster = 0;
  uint8_t sectorsPerFat = 0;
  uint16_t firstRootSector = 0;
  uint32_t checksum = 0;
  uint16_t cylinders = 0;
  uint16_t heads = 0;
  uint16_t sectorsPerTrack = 0;
  uint16_t totalSectors = 0;  // 0: take the computed total
  uint16_t descriptionOffset = 0;
  uint16_t dataOffset = 0;  // 0 means 512
};

ImageHeader ParseImageHeader(const uint8_t* bytes);
bool IsImageSignature(uint16_t signature);

// The built-in header of a raw image of that file size, if it is one of the five raw sizes.
std::optional<ImageHeader> MatchHeaderlessImage(uint64_t fileSize);

uint32_t DataOffset(const ImageHeader& header);

// Whether flopwrite can write the image: 512-byte sectors, tracks of at least one sector and, when the
// description is read, description and data offsets that lie after the header and inside the file.
bool IsCompatibleHeader(const ImageHeader& header, uint64_t fileSize, bool readsDescription);

// The diskette size the header's file system needs, rounded up to a multiple of 8 sectors.
uint64_t ComputedTotalSectors(const ImageHeader& header);

// Adds the little-endian 16-bit words of the bytes to the running checksum.
uint32_t AddChecksum(uint32_t sum, const uint8_t* data, std::size_t bytes);

}  // namespace flopwrite
