/*
 * Reads names out of raw directory entries. It covers the raw 11-byte comparison, the UCS-2
 * characters of a long-name piece, the short-name checksum, and the 8.3 name with trailing blanks
 * cut, optionally lowered by the entry's case bits.
 */
#include "engine/fat/fat_dir_entry.h"

#include <cstring>

bool DirEntry::NameIs(const char* name11) const { return std::memcmp(b_, name11, 11) == 0; }

uint16_t DirEntry::LongNameChar(int i) const {
  // Characters 1-5 at byte 1, 6-11 at byte 14, 12-13 at byte 28.
  static constexpr uint8_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  // i must lie in 0-12, the range of the table.
  return GetLe16(b_, kOffsets[i]);
}

uint8_t ShortNameChecksum(const uint8_t* name11) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit, then adds the next name byte, modulo 256.
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

namespace {
std::string Trimmed(const char* bytes, size_t length) {
  std::string text(bytes, length);
  // An all-blank field yields an empty string: find_last_not_of gives npos, and npos + 1 wraps to
  // 0.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
void Lower(std::string& text, uint8_t (*lower)(uint8_t)) {
  for (char& c : text) c = static_cast<char>(lower(static_cast<uint8_t>(c)));
}
constexpr size_t kCaseField = 12;
constexpr uint8_t kLowerName = 0x08, kLowerExtension = 0x10;
}  // namespace

std::string ShortEntryName(const DirEntry& e) {
  const char* n = reinterpret_cast<const char*>(e.Name11());
  const std::string name = Trimmed(n, 8), ext = Trimmed(n + 8, 3);
  return ext.empty() ? name : name + "." + ext;
}

std::string ShortEntryNameAsShown(const DirEntry& e, uint8_t (*lower)(uint8_t)) {
  const char* n = reinterpret_cast<const char*>(e.Name11());
  std::string name = Trimmed(n, 8), ext = Trimmed(n + 8, 3);
  if ((e.Bytes()[kCaseField] & kLowerName) != 0) Lower(name, lower);
  if ((e.Bytes()[kCaseField] & kLowerExtension) != 0) Lower(ext, lower);
  return ext.empty() ? name : name + "." + ext;
}
