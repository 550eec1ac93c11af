// Builds diskette image files for the tests, apart from flopwrite's own header code: the 40-byte header
// (filled from a diskette's boot sector), the description and the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flopwrite_test {

struct TestHeader {
  uint16_t signature = 0x58AA;
  uint8_t media = 0;
  uint16_t bytesPerSector = 512;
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
  uint16_t totalSectors = 0;
  uint16_t descriptionOffset = 40;
  uint16_t dataOffset = 512;
};

// The sum of the little-endian 16-bit words of the bytes, modulo 2^32.
uint32_t WordSum(const std::vector<uint8_t>& bytes);

// The header that describes the diskette, with the checksum of all of its bytes.
TestHeader HeaderOf(const std::vector<uint8_t>& diskette);

// The header, the description from the description offset (NUL-ended), and the data from the data
// offset (0 meaning 512).
std::vector<uint8_t> ImageFileBytes(const TestHeader& header, const std::string& description,
                                    const std::vector<uint8_t>& data);

}  // namespace flopwrite_test
