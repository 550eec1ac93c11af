/*
 * Reads the parameter fields of a diskette's boot sector into an ImageHeader record, and writes
 * such a record, a description and the data into the bytes of an image file. HeaderOf reads the
 * stored fields and derives the rest from them: first root and data sector, highest cluster and
 * cylinders. It also puts in the checksum of the whole diskette. ImageFileBytes then lays each
 * field at its fixed little-endian offset in a zeroed block. A test calls HeaderOf, may edit the
 * record, and passes it to ImageFileBytes.
 */
#include "test_header.h"

#include <algorithm>
#include <stdexcept>

namespace flopwrite_test {
namespace {

// Reads a little-endian value of the given byte count, starting at at. The loop goes from the
// highest byte down and shifts the earlier ones up, so the bytes 0x00 0x02 read as 0x0200 = 512.
unsigned Field(const std::vector<uint8_t>& b, std::size_t at, int bytes) {
  unsigned v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Stores the low bytes of value, least significant first; bytes past the count are dropped, so
// 0x12345 put into 2 bytes stores 0x45 0x23.
void Put(std::vector<uint8_t>& b, std::size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint32_t WordSum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  // An odd last byte has no pair and is left out of the sum; the sum wraps modulo 2^32.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += bytes[i] | (bytes[i + 1] << 8);
  return sum;
}

TestHeader HeaderOf(const std::vector<uint8_t>& d) {
  TestHeader h;
  h.signature = 0x58AA;
  h.descriptionOffset = 40;
  h.dataOffset = 512;
  const unsigned spc = Field(d, 13, 1);
  h.media = static_cast<uint8_t>(Field(d, 21, 1));
  h.bytesPerSector = static_cast<uint16_t>(Field(d, 11, 2));
  h.sectorsPerClusterLess1 = static_cast<uint8_t>(spc - 1);
  // The shift is log2 of sectors per cluster for 1, 2 and 4; any other count gives 3.
  h.clusterShift = static_cast<uint8_t>(spc == 1 ? 0 : spc == 2 ? 1 : spc == 4 ? 2 : 3);
  h.reservedSectors = static_cast<uint16_t>(Field(d, 14, 2));
  h.fats = static_cast<uint8_t>(Field(d, 16, 1));
  h.rootEntries = static_cast<uint16_t>(Field(d, 17, 2));
  h.sectorsPerFat = static_cast<uint8_t>(Field(d, 22, 2));
  h.firstRootSector = static_cast<uint16_t>(h.reservedSectors + h.fats * h.sectorsPerFat);
  // Each root entry takes 32 bytes, rounded up to whole 512-byte sectors: 224 entries give (7168 +
  // 511) / 512 = 14 sectors.
  h.firstDataSector = static_cast<uint16_t>(h.firstRootSector + (h.rootEntries * 32 + 511) / 512);
  h.totalSectors = static_cast<uint16_t>(Field(d, 19, 2));
  // The data clusters are counted and one is added, because the clusters are numbered from 2: 2880
  // sectors, data from sector 33 and one sector per cluster give 2847 + 1 = 2848.
  h.highestCluster = static_cast<uint16_t>((h.totalSectors - h.firstDataSector) / spc + 1);
  h.sectorsPerTrack = static_cast<uint16_t>(Field(d, 24, 2));
  h.heads = static_cast<uint16_t>(Field(d, 26, 2));
  // Cylinders are whole tracks over heads: 2880 / (18 * 2) = 80.
  h.cylinders = static_cast<uint16_t>(h.totalSectors / (h.sectorsPerTrack * h.heads));
  h.checksum = WordSum(d);
  return h;
}

std::vector<uint8_t> ImageFileBytes(const TestHeader& h, const std::string& description,
                                    const std::vector<uint8_t>& data) {
  const std::size_t dataAt = h.dataOffset == 0 ? 512 : h.dataOffset;
  // The block is at least 40 bytes, so the header fits even when the data offset is below 40.
  std::vector<uint8_t> file(std::max<std::size_t>(dataAt, 40), 0);
  Put(file, 0, h.signature, 2);
  Put(file, 2, h.media, 1);
  Put(file, 4, h.bytesPerSector, 2);
  Put(file, 6, h.sectorsPerClusterLess1, 1);
  Put(file, 7, h.clusterShift, 1);
  Put(file, 8, h.reservedSectors, 2);
  Put(file, 10, h.fats, 1);
  Put(file, 11, h.rootEntries, 2);
  Put(file, 13, h.firstDataSector, 2);
  Put(file, 15, h.highestCluster, 2);
  Put(file, 17, h.sectorsPerFat, 1);
  Put(file, 18, h.firstRootSector, 2);
  Put(file, 20, h.checksum, 4);
  Put(file, 24, h.cylinders, 2);
  Put(file, 26, h.heads, 2);
  Put(file, 28, h.sectorsPerTrack, 2);
  Put(file, 34, h.totalSectors, 2);
  Put(file, 36, h.descriptionOffset, 2);
  Put(file, 38, h.dataOffset, 2);
  if (!description.empty()) {
    // The description must end before the data offset with at least one byte to spare, which stays
    // zero and ends the string.
    if (h.descriptionOffset + description.size() >= dataAt) throw std::logic_error("description too long");
    std::copy(description.begin(), description.end(), file.begin() + h.descriptionOffset);
  }
  // The data follows directly after the block.
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace flopwrite_test
