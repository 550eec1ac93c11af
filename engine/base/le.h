// Little-endian field access over byte buffers. Every on-disk record is read and written through these,
// never by casting a buffer to a struct.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint8_t GetU8(const uint8_t* p, std::size_t off) { return p[off]; }
inline uint16_t GetLe16(const uint8_t* p, std::size_t off) {
  return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}
inline uint32_t GetLe32(const uint8_t* p, std::size_t off) {
  return static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
         (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
}
inline void PutU8(uint8_t* p, std::size_t off, uint8_t v) { p[off] = v; }
inline void PutLe16(uint8_t* p, std::size_t off, uint16_t v) {
  p[off] = static_cast<uint8_t>(v);
  p[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, std::size_t off, uint32_t v) {
  p[off] = static_cast<uint8_t>(v);
  p[off + 1] = static_cast<uint8_t>(v >> 8);
  p[off + 2] = static_cast<uint8_t>(v >> 16);
  p[off + 3] = static_cast<uint8_t>(v >> 24);
}
