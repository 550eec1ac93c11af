// The HPFS super block (sector 16), read and changed in place over its 512 bytes. Bytes without an accessor
// are kept as read.
#pragma once

#include <cstdint>

#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"

constexpr uint32_t kHpfsSuperSect = 16;
constexpr uint32_t kHpfsSuperSig1 = 0xF995E849;
constexpr uint32_t kHpfsSuperSig2 = 0xFA53E9C5;
// Functional version 2 serves volumes of at most this many sectors, version 3 larger ones.
constexpr uint32_t kHpfsSmallVolumeLimit = 0x800000;
// The largest directory band a volume may have.
constexpr uint32_t kHpfsMaxDirBandSects = 0x4000;
constexpr uint32_t kHpfsDirBandBitmapSects = 4;
constexpr uint32_t kHpfsUserIdTableSects = 8;

class HpfsSuperBlock {
 public:
  explicit HpfsSuperBlock(uint8_t* bytes) : b_(bytes) {}

  bool SignaturesValid() const { return GetLe32(b_, 0x00) == kHpfsSuperSig1 && GetLe32(b_, 0x04) == kHpfsSuperSig2; }
  uint8_t Version() const { return b_[0x08]; }
  uint8_t FunctionalVersion() const { return b_[0x09]; }
  uint32_t RootFnode() const { return GetLe32(b_, 0x0C); }
  uint32_t SectsOnVol() const { return GetLe32(b_, 0x10); }
  uint32_t BadSects() const { return GetLe32(b_, 0x14); }
  uint32_t BitmapList() const { return GetLe32(b_, 0x18); }
  uint32_t BadBlockList() const { return GetLe32(b_, 0x20); }  // 0: the volume has none
  uint32_t LastChkdsk() const { return GetLe32(b_, 0x28); }
  uint32_t LastOptimize() const { return GetLe32(b_, 0x2C); }
  uint32_t DirBandSects() const { return GetLe32(b_, 0x30); }
  uint32_t DirBandFirst() const { return GetLe32(b_, 0x34); }
  uint32_t DirBandLast() const { return GetLe32(b_, 0x38); }
  uint32_t DirBandBitmap() const { return GetLe32(b_, 0x3C); }
  uint32_t UserIdTable() const { return GetLe32(b_, 0x60); }

  void SetSignatures() {
    PutLe32(b_, 0x00, kHpfsSuperSig1);
    PutLe32(b_, 0x04, kHpfsSuperSig2);
  }
  void SetFunctionalVersion(uint8_t v) { b_[0x09] = v; }
  void SetRootFnode(uint32_t v) { PutLe32(b_, 0x0C, v); }
  void SetSectsOnVol(uint32_t v) { PutLe32(b_, 0x10, v); }
  void SetBadSects(uint32_t v) { PutLe32(b_, 0x14, v); }
  void SetBitmapList(uint32_t v) { PutLe32(b_, 0x18, v); }
  void SetBadBlockList(uint32_t v) { PutLe32(b_, 0x20, v); }
  void SetLastChkdsk(uint32_t v) { PutLe32(b_, 0x28, v); }
  void SetLastOptimize(uint32_t v) { PutLe32(b_, 0x2C, v); }
  void SetDirBand(uint32_t first, uint32_t sects) {
    PutLe32(b_, 0x30, sects);
    PutLe32(b_, 0x34, first);
    PutLe32(b_, 0x38, first + sects - 1);
  }
  void SetDirBandBitmap(uint32_t v) { PutLe32(b_, 0x3C, v); }
  void SetUserIdTable(uint32_t v) { PutLe32(b_, 0x60, v); }

  // Offsets of the pointers a structure's move rewrites.
  static constexpr uint32_t kRootFnodeField = 0x0C;
  static constexpr uint32_t kBitmapListField = 0x18;
  static constexpr uint32_t kBadBlockListField = 0x20;
  static constexpr uint32_t kDirBandBitmapField = 0x3C;
  static constexpr uint32_t kUserIdTableField = 0x60;

 private:
  uint8_t* b_;
};

// Bands of 16,384 sectors, each with a bitmap block of 4 sectors.
constexpr uint32_t kHpfsBandSects = 16384;
constexpr uint32_t kHpfsBitmapBlockSects = 4;
constexpr uint32_t kHpfsBitmapBlockBytes = kHpfsBitmapBlockSects * kSectorBytes;
// Bands of a volume of n sectors.
constexpr uint32_t HpfsBandCount(uint32_t sects) {
  return static_cast<uint32_t>((static_cast<uint64_t>(sects) + kHpfsBandSects - 1) / kHpfsBandSects);
}
// Sectors of the bitmap list: groups of 4 sectors, each holding the bitmap places of 512 bands.
constexpr uint32_t HpfsBitmapListSects(uint32_t sects) {
  return static_cast<uint32_t>((static_cast<uint64_t>(sects) + 0x7FFFFF) >> 23) * 4;
}
// The size of a directory band made for a volume of n sectors.
constexpr uint32_t HpfsDirBandSize(uint32_t sects) {
  if (sects < 0x5000) return 200;
  if (sects > 1638400) return 16000;
  return (sects >> 11) * 20;
}
