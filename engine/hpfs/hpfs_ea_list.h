// The list of extended attributes kept in an fnode, in an outside run or in an allocation tree: entries back
// to back, each flags, name length, value length, the name, a zero byte and the value. An indirect value is
// 8 bytes, a length and the sector where the value lies.
#pragma once

#include <cstdint>

#include "engine/base/le.h"

// Entry flags.
enum : uint8_t {
  kEaIndirect = 0x01,  // the value lies outside: a run of sectors
  kEaInTree = 0x02,    // with kEaIndirect: the sector is an allocation sector whose tree holds the value
};
constexpr uint32_t kEaEntryHeaderBytes = 5;  // flags, name length, value length, and the name's zero byte
constexpr uint32_t kEaIndirectValueBytes = 8;

struct HpfsEaEntry {
  uint32_t Offset;  // in the list
  uint32_t Size;    // name length + value length + 5
  uint8_t Flags;
  uint8_t NameLength;
  uint16_t ValueLength;
  uint32_t ValueOffset;  // in the list
  // An indirect value's length in bytes and its sector.
  uint32_t IndirectLength;
  uint32_t IndirectLsn;

  bool Indirect() const { return (Flags & kEaIndirect) != 0; }
  bool InTree() const { return (Flags & (kEaIndirect | kEaInTree)) == (kEaIndirect | kEaInTree); }
  uint32_t IndirectLsnOffset() const { return ValueOffset + 4; }
};

// Decodes the entry at offset of a list of end bytes. 0, or 1000 when the entry reaches past the end, or an
// indirect value is not 8 bytes long.
[[nodiscard]] int HpfsEaEntryAt(const uint8_t* list, uint32_t offset, uint32_t end, HpfsEaEntry* entry);
