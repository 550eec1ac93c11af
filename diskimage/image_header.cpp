/*
 * Reads the image header from its little-endian bytes and supplies a built-in header for
 * headerless images, recognised by file size alone. It also checks whether a header can be written
 * out and computes the file system's sector total and the running 16-bit checksum.
 */
#include "diskimage/image_header.h"

#include <array>

#include "engine/base/le.h"

namespace flopwrite {
namespace {

struct RawImage {
  uint32_t fileSize;
  ImageHeader header;
};

// Fields common to every built-in header: 512-byte sectors, one reserved sector, two FATs, two
// heads, the description at 40 and the data at 512. The checksum stays 0.
constexpr ImageHeader RawHeader(uint8_t media, uint8_t clusterLess1, uint8_t shift, uint16_t rootEntries,
                                uint16_t firstData, uint16_t highestCluster, uint8_t fatSectors,
                                uint16_t firstRoot, uint16_t cylinders, uint16_t sectorsPerTrack,
                                uint16_t total) {
  ImageHeader h;
  h.signature = kLowestSignature;
  h.media = media;
  h.bytesPerSector = 512;
  h.sectorsPerClusterLess1 = clusterLess1;
  h.clusterShift = shift;
  h.reservedSectors = 1;
  h.fats = 2;
  h.rootEntries = rootEntries;
  h.firstDataSector = firstData;
  h.highestCluster = highestCluster;
  h.sectorsPerFat = fatSectors;
  h.firstRootSector = firstRoot;
  h.cylinders = cylinders;
  h.heads = 2;
  h.sectorsPerTrack = sectorsPerTrack;
  h.totalSectors = total;
  h.descriptionOffset = 40;
  h.dataOffset = 512;
  return h;
}

// Compared in this order.
constexpr std::array<RawImage, 5> kRawImages = {{
    {2949120, RawHeader(0xF0, 1, 1, 240, 34, 2864, 9, 19, 80, 36, 5760)},
    {1474560, RawHeader(0xF0, 0, 0, 224, 33, 2848, 9, 19, 80, 18, 2880)},
    {737280, RawHeader(0xF9, 1, 1, 112, 14, 714, 3, 7, 80, 9, 1440)},
    {1228800, RawHeader(0xF9, 0, 0, 224, 29, 2372, 7, 15, 80, 15, 2400)},
    {368640, RawHeader(0xFD, 1, 1, 112, 12, 355, 2, 5, 40, 9, 720)},
}};

}  // namespace

// Bytes 3 and 30 to 33 are not read.
ImageHeader ParseImageHeader(const uint8_t* b) {
  ImageHeader h;
  h.signature = GetLe16(b, 0);
  h.media = GetU8(b, 2);
  h.bytesPerSector = GetLe16(b, 4);
  h.sectorsPerClusterLess1 = GetU8(b, 6);
  h.clusterShift = GetU8(b, 7);
  h.reservedSectors = GetLe16(b, 8);
  h.fats = GetU8(b, 10);
  h.rootEntries = GetLe16(b, 11);
  h.firstDataSector = GetLe16(b, 13);
  h.highestCluster = GetLe16(b, 15);
  h.sectorsPerFat = GetU8(b, 17);
  h.firstRootSector = GetLe16(b, 18);
  h.checksum = GetLe32(b, 20);
  h.cylinders = GetLe16(b, 24);
  h.heads = GetLe16(b, 26);
  h.sectorsPerTrack = GetLe16(b, 28);
  h.totalSectors = GetLe16(b, 34);
  h.descriptionOffset = GetLe16(b, 36);
  h.dataOffset = GetLe16(b, 38);
  return h;
}

bool IsImageSignature(uint16_t signature) {
  return signature >= kLowestSignature && signature <= kCompressedSignature;
}

// The first entry whose size equals the file's wins; any other size, including 0, gives nothing.
std::optional<ImageHeader> MatchHeaderlessImage(uint64_t fileSize) {
  for (const RawImage& raw : kRawImages) {
    if (raw.fileSize == fileSize) return raw.header;
  }
  return std::nullopt;
}

uint32_t DataOffset(const ImageHeader& header) { return header.dataOffset == 0 ? 512 : header.dataOffset; }

// Without the description, the offsets are not checked at all. With it, the data must lie between
// the header's end and the file's end, and the description between the header's end and the data.
bool IsCompatibleHeader(const ImageHeader& header, uint64_t fileSize, bool readsDescription) {
  if (header.bytesPerSector != 512 || header.sectorsPerTrack == 0) return false;
  if (!readsDescription) return true;
  const uint32_t data = DataOffset(header);
  return data >= kHeaderBytes && data <= fileSize && header.descriptionOffset >= kHeaderBytes &&
         header.descriptionOffset <= data;
}

// With sectorsPerClusterLess1 1, highestCluster 100 and firstDataSector 12, the sum is 2*99+12 =
// 210, rounded up to (210+7)/8*8 = 216. Signed 64-bit arithmetic lets highestCluster 0 go
// negative, which answers 0.
uint64_t ComputedTotalSectors(const ImageHeader& header) {
  const int64_t total = (int64_t{header.sectorsPerClusterLess1} + 1) * (int64_t{header.highestCluster} - 1) +
                        header.firstDataSector;
  if (total <= 0) return 0;
  return (static_cast<uint64_t>(total) + 7) / 8 * 8;
}

// An odd last byte is left out, and the sum wraps modulo 2^32.
uint32_t AddChecksum(uint32_t sum, const uint8_t* data, std::size_t bytes) {
  for (std::size_t i = 0; i + 1 < bytes; i += 2) sum += GetLe16(data, i);
  return sum;
}

}  // namespace flopwrite
