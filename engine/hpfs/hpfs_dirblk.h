// Directory blocks (dirblks, 4 sectors) and the directory entries inside them. Entries are decoded only
// through HpfsDirEntryAt, which bounds every length and pointer against the block.
#pragma once

#include <cstdint>

#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"

constexpr uint32_t kDirblkSects = 4;
constexpr uint32_t kDirblkBytes = kDirblkSects * kSectorBytes;
constexpr uint32_t kDirblkSig = 0x77E40AAE;
constexpr uint32_t kDirblkFirstEntry = 0x14;
constexpr uint32_t kDirEntryMinBytes = 32;
constexpr uint32_t kDirEntryMaxBytes = 292;
// A dirblk holds at most this many entries.
constexpr uint32_t kDirblkMaxEntries = (kDirblkBytes - kDirblkFirstEntry) / kDirEntryMinBytes;

// Entry flags.
enum : uint8_t {
  kDirEntryDotDot = 0x01,  // first entry of a directory's top dirblk, pointing to the directory's fnode
  kDirEntryDown = 0x04,    // a down pointer to the dirblk with the smaller names ends the entry
  kDirEntryEnd = 0x08,     // the last entry of the dirblk; no name
};
// Entry attributes (FAT style).
enum : uint8_t {
  kHpfsAttrDirectory = 0x10,
  kHpfsAttrLongName = 0x40,  // not a valid 8.3 name
};

class HpfsDirblk {
 public:
  explicit HpfsDirblk(uint8_t* bytes) : b_(bytes) {}
  uint8_t* Bytes() const { return b_; }

  bool SignatureValid() const { return GetLe32(b_, 0x00) == kDirblkSig; }
  uint32_t FirstFree() const { return GetLe32(b_, 0x04); }
  bool IsTop() const { return (GetLe32(b_, 0x08) & 1) != 0; }
  uint32_t Parent() const { return GetLe32(b_, 0x0C); }
  uint32_t Self() const { return GetLe32(b_, 0x10); }

  void SetSignature() { PutLe32(b_, 0x00, kDirblkSig); }
  void SetFirstFree(uint32_t v) { PutLe32(b_, 0x04, v); }
  void SetTop(bool top) { PutLe32(b_, 0x08, (GetLe32(b_, 0x08) & ~1u) | (top ? 1u : 0u)); }
  void SetParent(uint32_t v) { PutLe32(b_, 0x0C, v); }
  void SetSelf(uint32_t v) { PutLe32(b_, 0x10, v); }

  static constexpr uint32_t kParentField = 0x0C;
  static constexpr uint32_t kSelfField = 0x10;

 private:
  uint8_t* b_;
};

// One directory entry, decoded; Offset is where it starts in its dirblk.
struct HpfsDirEntry {
  uint32_t Offset;
  uint16_t Length;
  uint8_t Flags;
  uint8_t Attributes;
  uint32_t Fnode;
  uint32_t WriteTime;
  uint32_t FileSize;
  uint32_t AccessTime;
  uint32_t CreateTime;
  uint32_t EaSize;
  uint8_t CodePage;
  uint8_t NameLength;
  const uint8_t* Name;
  uint32_t Down;  // 0 without kDirEntryDown

  bool IsEnd() const { return (Flags & kDirEntryEnd) != 0; }
  bool IsDotDot() const { return (Flags & kDirEntryDotDot) != 0; }
  bool HasDown() const { return (Flags & kDirEntryDown) != 0; }
  bool IsDirectory() const { return !IsEnd() && !IsDotDot() && (Attributes & kHpfsAttrDirectory) != 0; }
  bool IsFile() const { return !IsEnd() && !IsDotDot() && (Attributes & kHpfsAttrDirectory) == 0; }
};

// Field offsets inside an entry.
constexpr uint32_t kDirEntryFnodeField = 0x04;
constexpr uint32_t kDirEntryNameField = 0x1F;

// The bytes an entry with a name of n bytes takes: 32 to 292, a multiple of 4.
constexpr uint32_t HpfsDirEntryBytes(uint32_t nameLength, bool down) {
  return ((kDirEntryNameField + nameLength + 3) & ~3u) + (down ? 4u : 0u);
}

// Decodes the entry at offset of a dirblk whose entries end at end (its first-free offset, at most 2,048).
// 0, or 1037 when the entry does not lie wholly before end, its length is not a multiple of 4 from 32 to
// 292, or its name and down pointer do not fit in it.
[[nodiscard]] int HpfsDirEntryAt(const uint8_t* dirblk, uint32_t offset, uint32_t end, HpfsDirEntry* entry);

// Sets the down pointer of the entry at offset (the entry must have one).
void SetHpfsDirEntryDown(uint8_t* dirblk, const HpfsDirEntry& entry, uint32_t down);
