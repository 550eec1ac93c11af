/*
 * Reads a directory entry's short name and long-name characters, and computes the short-name
 * checksum by rotating the sum right one bit before adding each name byte.
 */
#include "engine/fat_dir_entry.h"

#include <cstring>

bool DirEntry::NameIs(const char* name11) const { return std::memcmp(b_, name11, 11) == 0; }

uint16_t DirEntry::LongNameChar(int i) const {
  // Characters 1-5 at byte 1, 6-11 at byte 14, 12-13 at byte 28.
  static constexpr uint8_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  return GetLe16(b_, kOffsets[i]);
}

uint8_t ShortNameChecksum(const uint8_t* name11) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}
