#include "tests/hpfs_builder/bytes.h"

namespace sorvane::hpfs_builder {

uint32_t Checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) {
    sum += data[i];
    sum = (sum << 7) | (sum >> 25);
  }
  return sum;
}

uint8_t PatternByte(uint32_t seed, uint64_t offset) {
  // A 64-bit mix of seed and the offset's 8-byte word, one byte of it per offset.
  uint64_t x = (static_cast<uint64_t>(seed) << 32) ^ (offset >> 3) ^ 0x9E3779B97F4A7C15ull;
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return static_cast<uint8_t>(x >> (8 * (offset & 7)));
}

void FillPattern(uint32_t seed, uint64_t offset, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = PatternByte(seed, offset + i);
}

Bytes Pattern(uint32_t seed, uint64_t size) {
  Bytes b(size);
  FillPattern(seed, 0, b.data(), b.size());
  return b;
}

}  // namespace sorvane::hpfs_builder
