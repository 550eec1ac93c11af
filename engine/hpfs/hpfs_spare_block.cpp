#include "engine/hpfs/hpfs_spare_block.h"

#include <cstring>

#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_checksum.h"

HpfsChecksums ComputeHpfsChecksums(const uint8_t* super, const uint8_t* spare) {
  SectorBytes copy;
  std::memcpy(copy.data(), spare, copy.size());
  PutLe32(copy.data(), 0x2C, 0);
  return {HpfsChecksum(super, kSectorBytes), HpfsChecksum(copy.data(), kSectorBytes)};
}

void StoreHpfsChecksums(const uint8_t* super, uint8_t* spare) {
  // The spare block's own checksum covers the super block's, so that one is stored first.
  PutLe32(spare, 0x28, HpfsChecksum(super, kSectorBytes));
  PutLe32(spare, 0x2C, ComputeHpfsChecksums(super, spare).Spare);
}
