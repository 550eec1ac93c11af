// The fields of an HPFS volume's boot sector (sector 0) that the engine uses.
#pragma once

#include <cstdint>

#include "engine/base/le.h"

constexpr uint32_t kHpfsBootSect = 0;
constexpr uint32_t kHpfsBootSmallSects = 0x13;  // 16-bit count of sectors, 0 when the 32-bit one holds it
constexpr uint32_t kHpfsBootHugeSects = 0x20;   // 32-bit count of sectors
// Sectors 0 to 19 always belong to the volume's system area: boot block, super block (16), spare block (17).
constexpr uint32_t kHpfsSystemAreaSects = 20;

class HpfsBootSector {
 public:
  explicit HpfsBootSector(const uint8_t* bytes) : b_(bytes) {}
  // Sectors of the partition as the boot sector counts them: the 32-bit field, or the 16-bit one when the
  // 32-bit field is 0 (a volume below 65,536 sectors may give its size there).
  uint32_t TotalSects() const {
    const uint32_t huge = GetLe32(b_, kHpfsBootHugeSects);
    return huge != 0 ? huge : GetLe16(b_, kHpfsBootSmallSects);
  }
  uint32_t Serial() const { return GetLe32(b_, 0x27); }
  const uint8_t* Label11() const { return b_ + 0x2B; }
  uint16_t Signature() const { return GetLe16(b_, 0x1FE); }

 private:
  const uint8_t* b_;
};

// Gives the boot sector a new count of sectors: the 32-bit field always, and a 16-bit count the volume gave
// stays in step, or goes when the count no longer fits it.
inline void SetHpfsBootTotalSects(uint8_t* boot, uint32_t sects) {
  PutLe32(boot, kHpfsBootHugeSects, sects);
  if (GetLe16(boot, kHpfsBootSmallSects) != 0) {
    PutLe16(boot, kHpfsBootSmallSects, sects < 0x10000 ? static_cast<uint16_t>(sects) : 0);
  }
}
