// Code-page sectors: a chain of information sectors, each describing up to 31 code pages, whose upper-case
// tables lie in data sectors of up to 3 tables each.
#pragma once

#include <cstdint>

#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"

constexpr uint32_t kCodePageInfoSig = 0x494521F7;
constexpr uint32_t kCodePageDataSig = 0x894521F7;
// Entries start after the sector's 16-byte header of signature, count, first number and Next link.
constexpr uint32_t kCodePageInfoEntries = 0x10;
constexpr uint32_t kCodePageInfoEntryBytes = 16;
// One sector holds this many 16-byte entries after the header, matching the 31 in the description
// above.
constexpr uint32_t kMaxCodePagesPerInfo = (kSectorBytes - kCodePageInfoEntries) / kCodePageInfoEntryBytes;
constexpr uint32_t kMaxTablesPerData = 3;

// A view over one information sector's bytes. Entry offsets are not checked, so i must stay below
// kMaxCodePagesPerInfo.
class HpfsCodePageInfo {
 public:
  explicit HpfsCodePageInfo(uint8_t* bytes) : b_(bytes) {}
  bool SignatureValid() const { return GetLe32(b_, 0x00) == kCodePageInfoSig; }
  uint32_t Count() const { return GetLe32(b_, 0x04); }
  uint32_t FirstNumber() const { return GetLe32(b_, 0x08); }
  uint32_t Next() const { return GetLe32(b_, 0x0C); }  // 0: the last
  // Code page i (below kMaxCodePagesPerInfo).
  uint16_t CodePage(uint32_t i) const { return GetLe16(b_, Entry(i) + 2); }
  uint32_t TableChecksum(uint32_t i) const { return GetLe32(b_, Entry(i) + 4); }
  uint32_t DataSector(uint32_t i) const { return GetLe32(b_, Entry(i) + 8); }
  uint16_t DataIndex(uint32_t i) const { return GetLe16(b_, Entry(i) + 12); }

  void SetNext(uint32_t v) { PutLe32(b_, 0x0C, v); }
  void SetDataSector(uint32_t i, uint32_t v) { PutLe32(b_, Entry(i) + 8, v); }
  // These are the offsets of the Next link and of entry i's data-sector field within the sector.
  static constexpr uint32_t kNextField = 0x0C;
  static uint32_t DataSectorField(uint32_t i) { return Entry(i) + 8; }

 private:
  // Entry i starts at 16 + 16 * i. Example: entry 2 starts at 0x30, with its data sector at 0x38.
  static uint32_t Entry(uint32_t i) { return kCodePageInfoEntries + i * kCodePageInfoEntryBytes; }
  uint8_t* b_;
};

// A view over a data sector's header. Table checksums lie at 0x08 to 0x13 and table offsets at
// 0x14 to 0x19, one per table up to kMaxTablesPerData.
class HpfsCodePageData {
 public:
  explicit HpfsCodePageData(uint8_t* bytes) : b_(bytes) {}
  bool SignatureValid() const { return GetLe32(b_, 0x00) == kCodePageDataSig; }
  uint16_t Count() const { return GetLe16(b_, 0x04); }
  uint16_t FirstNumber() const { return GetLe16(b_, 0x06); }
  uint32_t TableChecksum(uint32_t i) const { return GetLe32(b_, 0x08 + 4 * i); }  // i below 3
  uint16_t TableOffset(uint32_t i) const { return GetLe16(b_, 0x14 + 2 * i); }    // i below 3

 private:
  uint8_t* b_;
};
