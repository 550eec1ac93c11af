// Little-endian fields in byte buffers, the HPFS checksum and the file contents the builder writes.
// Test-only: the builder keeps its own copy of these so that it shares nothing with the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvane::hpfs_builder {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& b, size_t at, uint8_t v) { b.at(at) = v; }
inline void Put16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
inline uint32_t Get32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}

// The HPFS checksum: add each byte, then rotate the sum left by 7 bits.
uint32_t Checksum(const uint8_t* data, size_t size);
inline uint32_t Checksum(const Bytes& b) { return Checksum(b.data(), b.size()); }

// Byte `offset` of the content of a file made from `seed`: the same bytes for the same seed, distinct
// enough between seeds and offsets that a misplaced or swapped sector shows in a hash.
uint8_t PatternByte(uint32_t seed, uint64_t offset);
void FillPattern(uint32_t seed, uint64_t offset, uint8_t* out, size_t size);
Bytes Pattern(uint32_t seed, uint64_t size);

}  // namespace sorvane::hpfs_builder
