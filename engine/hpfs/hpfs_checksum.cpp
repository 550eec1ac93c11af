/*
 * Computes the checksum HPFS keeps of its super and spare blocks.
 */
#include "engine/hpfs/hpfs_checksum.h"

uint32_t HpfsChecksum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    sum += data[i];
    sum = (sum << 7) | (sum >> 25);
  }
  return sum;
}
