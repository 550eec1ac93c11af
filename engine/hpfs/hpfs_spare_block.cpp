#include "engine/hpfs/hpfs_spare_block.h"

#include <cstring>

#include "engine/hpfs/hpfs_checksum.h"

HpfsChecksums ComputeHpfsChecksums(const uint8_t* super, const uint8_t* spare) {
  uint8_t copy[512];
  std::memcpy(copy, spare, sizeof copy);
  PutLe32(copy, 0x2C, 0);
  return {HpfsChecksum(super, 512), HpfsChecksum(copy, 512)};
}

void StoreHpfsChecksums(const uint8_t* super, uint8_t* spare) {
  // The spare block's own checksum covers the super block's, so that one is stored first.
  PutLe32(spare, 0x28, HpfsChecksum(super, 512));
  PutLe32(spare, 0x2C, ComputeHpfsChecksums(super, spare).Spare);
}
