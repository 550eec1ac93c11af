// The 32-byte FAT directory entry and the VFAT long-name entry, read and changed in place over the bytes
// of a directory sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/le.h"

constexpr uint32_t kDirEntryBytes = 32;

// Attribute bits; exactly kAttrLongName marks a long-name entry.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrLongName = 0x0F,
};

// First name bytes with a meaning of their own.
constexpr uint8_t kEntryEnd = 0x00;
constexpr uint8_t kEntryDeleted = 0xE5;

class DirEntry {
 public:
  explicit DirEntry(uint8_t* bytes) : b_(bytes) {}

  uint8_t* Bytes() const { return b_; }
  const uint8_t* Name11() const { return b_; }  // 8 name and 3 extension bytes, blank-padded
  uint8_t First() const { return b_[0]; }
  uint8_t Attributes() const { return b_[11]; }
  uint16_t EaHandle() const { return GetLe16(b_, 20); }  // 0: none
  uint16_t Time() const { return GetLe16(b_, 22); }
  uint16_t Date() const { return GetLe16(b_, 24); }
  uint16_t FirstCluster() const { return GetLe16(b_, 26); }
  uint32_t Size() const { return GetLe32(b_, 28); }

  bool IsEnd() const { return b_[0] == kEntryEnd; }
  bool IsDeleted() const { return b_[0] == kEntryDeleted; }
  bool IsLongName() const { return Attributes() == kAttrLongName; }
  bool IsLabel() const { return !IsLongName() && (Attributes() & kAttrLabel) != 0; }
  bool IsDirectory() const { return !IsLongName() && (Attributes() & kAttrDirectory) != 0; }
  bool IsHidden() const { return (Attributes() & kAttrHidden) != 0; }
  // Neither directory nor label.
  bool IsRegularFile() const { return (Attributes() & (kAttrDirectory | kAttrLabel)) == 0; }
  // The "." and ".." entries of a subdirectory.
  bool IsDotEntry() const { return b_[0] == '.'; }
  bool NameIs(const char* name11) const;

  void SetAttributes(uint8_t v) { b_[11] = v; }
  void SetEaHandle(uint16_t v) { PutLe16(b_, 20, v); }
  void SetFirstCluster(uint16_t v) { PutLe16(b_, 26, v); }
  void SetSize(uint32_t v) { PutLe32(b_, 28, v); }

  // Long-name entries: the piece number in bits 0-5, kLastPiece on the piece stored first.
  static constexpr uint8_t kLastPiece = 0x40;
  uint8_t Sequence() const { return b_[0]; }
  uint8_t LongNameType() const { return b_[12]; }
  uint8_t LongNameChecksum() const { return b_[13]; }
  // Character i (0-12) of this piece, UCS-2.
  uint16_t LongNameChar(int i) const;

 private:
  uint8_t* b_;
};

// "NAME.EXT" of a short entry, blanks cut.
std::string ShortEntryName(const DirEntry& e);
// The same with the lower-case marks of byte 12 applied (0x08 the name, 0x10 the extension), as the
// systems that set them show the name: each byte lowered by lower, the volume's code page's rule.
std::string ShortEntryNameAsShown(const DirEntry& e, uint8_t (*lower)(uint8_t));

// The checksum a long name's entries carry of the short name that follows them.
uint8_t ShortNameChecksum(const uint8_t* name11);
