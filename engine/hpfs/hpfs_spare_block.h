// The HPFS spare block (sector 17), read and changed in place over its 512 bytes, and the checksums it keeps
// of itself and of the super block.
#pragma once

#include <cstdint>

#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"

constexpr uint32_t kHpfsSpareSect = 17;
constexpr uint32_t kHpfsSpareSig1 = 0xF9911849;
constexpr uint32_t kHpfsSpareSig2 = 0xFA5229C5;
constexpr uint32_t kHpfsHotFixMapSects = 4;
// Hot-fix entries a volume carries at most.
constexpr uint32_t kHpfsMaxHotFixes = 100;
// The spare dirblk list fills the sector from +0x6C.
constexpr uint32_t kHpfsSpareDirblkList = 0x6C;
constexpr uint32_t kHpfsMaxSpareDirblks = (kSectorBytes - kHpfsSpareDirblkList) / 4;

// Spare block flags.
enum : uint8_t {
  kSpareDirty = 0x01,          // not shut down cleanly
  kSpareHotFixesActive = 0x04,
  kSpareCorrupt = 0x08,        // the file system marked the volume as damaged
  kSpareSkipSurfaceTest = 0x20,
  kSpareExtraFlags = 0x40,
};

class HpfsSpareBlock {
 public:
  explicit HpfsSpareBlock(uint8_t* bytes) : b_(bytes) {}

  bool SignaturesValid() const { return GetLe32(b_, 0x00) == kHpfsSpareSig1 && GetLe32(b_, 0x04) == kHpfsSpareSig2; }
  uint8_t Flags() const { return b_[0x08]; }
  uint32_t HotFixMap() const { return GetLe32(b_, 0x0C); }
  uint32_t HotFixesUsed() const { return GetLe32(b_, 0x10); }
  uint32_t HotFixEntries() const { return GetLe32(b_, 0x14); }
  uint32_t SpareDirblksFree() const { return GetLe32(b_, 0x18); }
  uint32_t SpareDirblks() const { return GetLe32(b_, 0x1C); }
  uint32_t CodePageInfo() const { return GetLe32(b_, 0x20); }
  uint32_t CodePages() const { return GetLe32(b_, 0x24); }
  uint32_t SuperChecksum() const { return GetLe32(b_, 0x28); }
  uint32_t SpareChecksum() const { return GetLe32(b_, 0x2C); }
  // Spare dirblk i (below kHpfsMaxSpareDirblks).
  uint32_t SpareDirblk(uint32_t i) const { return GetLe32(b_, kHpfsSpareDirblkList + 4 * i); }
  // Spare dirblks in use, when the counts are consistent.
  bool SpareDirblksInUse() const { return SpareDirblksFree() < SpareDirblks(); }

  void SetSignatures() {
    PutLe32(b_, 0x00, kHpfsSpareSig1);
    PutLe32(b_, 0x04, kHpfsSpareSig2);
  }
  void SetFlags(uint8_t v) { b_[0x08] = v; }
  void SetHotFixMap(uint32_t v) { PutLe32(b_, 0x0C, v); }
  void SetHotFixesUsed(uint32_t v) { PutLe32(b_, 0x10, v); }
  void SetHotFixEntries(uint32_t v) { PutLe32(b_, 0x14, v); }
  void SetSpareDirblkCounts(uint32_t free, uint32_t total) {
    PutLe32(b_, 0x18, free);
    PutLe32(b_, 0x1C, total);
  }
  void SetCodePages(uint32_t first, uint32_t count) {
    PutLe32(b_, 0x20, first);
    PutLe32(b_, 0x24, count);
  }
  void SetSpareDirblk(uint32_t i, uint32_t lsn) { PutLe32(b_, kHpfsSpareDirblkList + 4 * i, lsn); }

  static constexpr uint32_t kHotFixMapField = 0x0C;
  static constexpr uint32_t kCodePageInfoField = 0x20;

 private:
  uint8_t* b_;
};

// Hot-fix entries a volume of n sectors needs: min(100, n / 400).
constexpr uint32_t HpfsHotFixEntriesFor(uint32_t sects) { return sects / 400 < 100 ? sects / 400 : 100; }

struct HpfsChecksums {
  uint32_t Super;
  uint32_t Spare;
};
// The checksums as they should be: of the super block's 512 bytes, and of the spare block's with +0x2C
// taken as 0. Neither buffer changes.
HpfsChecksums ComputeHpfsChecksums(const uint8_t* super, const uint8_t* spare);
// Stores both checksums in the spare block.
void StoreHpfsChecksums(const uint8_t* super, uint8_t* spare);
