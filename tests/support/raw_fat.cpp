/*
 * Reads and writes little-endian values in an image file, parses a FAT boot sector into a
 * RawFatLayout, reads and sets 12- or 16-bit FAT entries, and finds short directory entries by
 * their 11-byte name. ReadRawLayout comes first, because every other call takes its layout to turn
 * clusters and copies into image offsets. The name search reads the fixed root region, then
 * follows each subdirectory's cluster chain through GetRawFat. It recurses with the directory's
 * bytes and the image offset of each of its sectors, so that matches come back as image offsets.
 */
#include "tests/support/raw_fat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/disk_image.h"

// Byte 0 is the low byte: bytes 0x34 0x12 read as 0x1234.
uint16_t Raw16(const std::string& image, uint64_t offset) {
  std::vector<uint8_t> b = ReadBytes(image, offset, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
uint32_t Raw32(const std::string& image, uint64_t offset) {
  std::vector<uint8_t> b = ReadBytes(image, offset, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
void PutRaw8(const std::string& image, uint64_t offset, uint8_t value) { WriteBytes(image, offset, {value}); }
void PutRaw16(const std::string& image, uint64_t offset, uint16_t value) {
  WriteBytes(image, offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}
void PutRaw32(const std::string& image, uint64_t offset, uint32_t value) {
  WriteBytes(image, offset,
             {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
              static_cast<uint8_t>(value >> 24)});
}

// BPB fields are read at their fixed offsets in the boot sector found at disk.start, which counts
// 512-byte sectors.
RawFatLayout ReadRawLayout(const FatDisk& disk) {
  RawFatLayout l;
  l.volume = static_cast<uint64_t>(disk.start) * 512;
  std::vector<uint8_t> b = ReadBytes(disk.image, l.volume, 512);
  l.bytesPerSector = static_cast<uint32_t>(b[11] | b[12] << 8);
  l.sectorsPerCluster = b[13];
  l.bytesPerCluster = l.bytesPerSector * l.sectorsPerCluster;
  l.reserved = static_cast<uint32_t>(b[14] | b[15] << 8);
  l.fats = b[16];
  l.rootEntries = static_cast<uint32_t>(b[17] | b[18] << 8);
  l.totalSectors = static_cast<uint32_t>(b[19] | b[20] << 8);
  // A 16-bit total of zero means the count is in the 32-bit field at offset 32.
  if (l.totalSectors == 0) l.totalSectors = Raw32(disk.image, l.volume + 32);
  l.sectorsPerFat = static_cast<uint32_t>(b[22] | b[23] << 8);
  // The first data sector, counted from the volume start, comes after the reserved sectors, every
  // FAT copy and the root directory rounded up to whole sectors: 1 + 2*9 + (224*32 + 511)/512 = 1
  // + 18 + 14 = 33.
  const uint64_t dataSector = l.reserved + static_cast<uint64_t>(l.fats) * l.sectorsPerFat +
                              (static_cast<uint64_t>(l.rootEntries) * 32 + l.bytesPerSector - 1) / l.bytesPerSector;
  l.clusters = static_cast<uint32_t>((l.totalSectors - dataSector) / l.sectorsPerCluster);
  // The entry width follows from the cluster count alone: fewer than 4085 clusters gives 12 bits,
  // and any larger count is read as 16 bits.
  l.fatBits = l.clusters < 4085 ? 12 : 16;
  return l;
}

uint32_t GetRawFat(const FatDisk& disk, const RawFatLayout& l, uint32_t cluster, uint32_t copy) {
  if (l.fatBits == 16) return Raw16(disk.image, l.FatOffset(copy) + cluster * 2ull);
  // FAT12 packs two entries into three bytes, so entry n starts at byte n*3/2. Cluster 4 reads the
  // word at byte 6 and keeps its low 12 bits; cluster 5 reads the word at byte 7 and keeps its top
  // 12 bits.
  const uint16_t word = Raw16(disk.image, l.FatOffset(copy) + cluster * 3ull / 2);
  return (cluster & 1) != 0 ? word >> 4 : word & 0x0FFFu;
}

// For FAT12 the word is read, changed and written back, so the 4 bits it shares with the
// neighbouring entry stay as they were.
void SetRawFat(const FatDisk& disk, const RawFatLayout& l, uint32_t cluster, uint32_t value, int copy) {
  for (uint32_t k = 0; k < l.fats; ++k) {
    // A negative copy writes every FAT copy; a copy of 0 or more writes only that one.
    if (copy >= 0 && k != static_cast<uint32_t>(copy)) continue;
    if (l.fatBits == 16) {
      PutRaw16(disk.image, l.FatOffset(k) + cluster * 2ull, static_cast<uint16_t>(value));
      continue;
    }
    const uint64_t at = l.FatOffset(k) + cluster * 3ull / 2;
    uint16_t word = Raw16(disk.image, at);
    word = (cluster & 1) != 0 ? static_cast<uint16_t>((word & 0x000F) | (value & 0x0FFF) << 4)
                              : static_cast<uint16_t>((word & 0xF000) | (value & 0x0FFF));
    PutRaw16(disk.image, at, word);
  }
}

namespace {

// offsets[j] is the image offset of sector j of bytes, so an entry at byte i lies at offsets[i /
// bytesPerSector] + i % bytesPerSector. The depth limit stops a directory that contains itself,
// and a failed ASSERT returns from this function.
void SearchDirectory(const FatDisk& disk, const RawFatLayout& l, const std::vector<uint8_t>& bytes,
                     const std::vector<uint64_t>& offsets, const std::string& name11, std::vector<uint64_t>* found,
                     int depth) {
  ASSERT_LT(depth, 200) << "directory tree too deep or looping";
  for (size_t i = 0; i + 32 <= bytes.size(); i += 32) {
    const uint8_t* e = bytes.data() + i;
    // A first byte of 0 ends the directory, 0xE5 marks a deleted entry, and attribute 0x0F marks a
    // long-name entry.
    if (e[0] == 0) return;
    if (e[0] == 0xE5 || e[11] == 0x0F) continue;
    const uint64_t where = offsets[i / l.bytesPerSector] + i % l.bytesPerSector;
    // The name is compared before the directory test, so a directory with that name is found too.
    if (std::memcmp(e, name11.data(), 11) == 0) found->push_back(where);
    // Only directories are descended into; names starting with '.' are skipped, which covers the
    // entries that point back to the directory itself and its parent.
    if ((e[11] & 0x10) == 0 || e[0] == '.') continue;
    std::vector<uint8_t> sub;
    std::vector<uint64_t> subOffsets;
    uint32_t cluster = static_cast<uint32_t>(e[26] | e[27] << 8);
    // The chain is followed while the cluster is a valid data cluster, and end-of-chain values
    // fall outside that range. n stops a chain that loops after as many steps as there are
    // clusters.
    for (uint32_t n = 0; cluster >= 2 && cluster < l.clusters + 2 && n <= l.clusters; ++n) {
      const uint64_t at = l.ClusterOffset(cluster);
      std::vector<uint8_t> data = ReadBytes(disk.image, at, l.bytesPerCluster);
      sub.insert(sub.end(), data.begin(), data.end());
      for (uint32_t s = 0; s < l.sectorsPerCluster; ++s) subOffsets.push_back(at + s * l.bytesPerSector);
      cluster = GetRawFat(disk, l, cluster);
    }
    SearchDirectory(disk, l, sub, subOffsets, name11, found, depth + 1);
  }
}

}  // namespace

// The root is a fixed region of rootEntries * 32 bytes right after the FATs, split into sectors
// for the offsets list.
std::vector<uint64_t> FindRawEntries(const FatDisk& disk, const RawFatLayout& l, const std::string& name11) {
  std::vector<uint8_t> root = ReadBytes(disk.image, l.RootOffset(), l.rootEntries * 32ull);
  std::vector<uint64_t> offsets;
  for (uint64_t at = 0; at < root.size(); at += l.bytesPerSector) offsets.push_back(l.RootOffset() + at);
  std::vector<uint64_t> found;
  SearchDirectory(disk, l, root, offsets, name11, &found, 0);
  return found;
}

uint64_t FindRawEntry(const FatDisk& disk, const RawFatLayout& l, const std::string& name11) {
  std::vector<uint64_t> found = FindRawEntries(disk, l, name11);
  // The check does not stop the test: no match gives 0, and several give the first.
  EXPECT_EQ(found.size(), 1u) << "entries named [" << name11 << "]";
  return found.empty() ? 0 : found[0];
}
