// The partition table of the MBR and of every extended boot record: four 16-byte entries from byte 446
// and the signature 0xAA55 at byte 510; each entry read and changed in place over the bytes of the sector.
//
// The relative start counts from sector 0 in the MBR; in an extended boot record the logical partition's
// entry counts from that record's own sector and the link entry from the extended partition's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/base/chs_address.h"
#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"

constexpr std::size_t kFirstTableEntry = 446;
constexpr std::size_t kTableEntryBytes = 16;
constexpr uint8_t kTableSlots = 4;
constexpr std::size_t kBootSignatureAt = 510;
constexpr uint16_t kBootSignature = 0xAA55;

constexpr uint8_t kBootActive = 0x80;
// The type of the extended partition's entry in the MBR and of the link to the next extended boot record.
constexpr uint8_t kExtendedType = 0x05;

inline std::size_t TableEntryOffset(uint8_t slot) { return kFirstTableEntry + kTableEntryBytes * slot; }

// The signature every MBR, extended boot record and boot sector ends with.
inline bool HasBootSignature(const uint8_t* sector) {
  return GetLe16(sector, kBootSignatureAt) == kBootSignature;
}

// A table of four empty entries, with its signature.
inline void ClearTableSector(uint8_t* sector) {
  std::memset(sector, 0, kSectorBytes);
  PutLe16(sector, kBootSignatureAt, kBootSignature);
}

// Byte is uint8_t for an entry that may be changed, const uint8_t for one that is only read.
template <typename Byte>
class BasicTableEntry {
  static constexpr bool kWritable = !std::is_const_v<Byte>;

 public:
  explicit BasicTableEntry(Byte* bytes) : b_(bytes) {}
  // Entry slot (0-3) of a table sector.
  static BasicTableEntry InSector(Byte* sector, uint8_t slot) { return BasicTableEntry(sector + TableEntryOffset(slot)); }

  Byte* Bytes() const { return b_; }
  uint8_t Boot() const { return GetU8(b_, 0); }
  bool IsActive() const { return Boot() == kBootActive; }
  ChsAddress Begin() const { return GetChs(b_, 1); }
  uint8_t Type() const { return GetU8(b_, 4); }
  ChsAddress End() const { return GetChs(b_, 5); }
  uint32_t RelativeStart() const { return GetLe32(b_, 8); }
  uint32_t Sectors() const { return GetLe32(b_, 12); }

  void SetBoot(uint8_t v) const requires kWritable { PutU8(b_, 0, v); }
  void SetBegin(const ChsAddress& c) const requires kWritable { PutChs(b_, 1, c); }
  void SetType(uint8_t v) const requires kWritable { PutU8(b_, 4, v); }
  void SetEnd(const ChsAddress& c) const requires kWritable { PutChs(b_, 5, c); }
  void SetRelativeStart(uint32_t v) const requires kWritable { PutLe32(b_, 8, v); }
  void SetSectors(uint32_t v) const requires kWritable { PutLe32(b_, 12, v); }

  // Sectors first to last (inclusive, absolute) with the start counted from base: both addresses, each
  // the placeholder past cylinder 1023, the relative start and the count.
  void SetPlace(uint32_t first, uint32_t last, uint32_t base, const ChsShape& shape) const requires kWritable {
    SetBegin(TableChs(first, shape));
    SetEnd(TableChs(last, shape));
    SetRelativeStart(first - base);
    SetSectors(last - first + 1);
  }

 private:
  Byte* b_;
};

using TableEntry = BasicTableEntry<uint8_t>;
using TableEntryView = BasicTableEntry<const uint8_t>;
