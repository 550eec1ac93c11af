// Walking a range of bits of a byte-wise bitmap (bit i in byte i / 8, least significant first): partial
// bytes with a mask, the middle a 64-bit word at a time.
#pragma once

#include <cstdint>
#include <cstring>

// byteOp(byteIndex, mask) for each partly or wholly covered byte outside the word-aligned middle;
// wordOp(byteIndex) for each whole 64-bit word in it.
template <class ByteOp, class WordOp>
void ForBitRange(uint64_t firstBit, uint64_t count, ByteOp byteOp, WordOp wordOp) {
  uint64_t bit = firstBit;
  uint64_t left = count;
  while (left != 0 && bit % 8 != 0) {
    const uint64_t inByte = 8 - bit % 8 < left ? 8 - bit % 8 : left;
    byteOp(bit / 8, static_cast<uint8_t>(((1u << inByte) - 1) << (bit % 8)));
    bit += inByte;
    left -= inByte;
  }
  while (left >= 8 && (bit / 8) % 8 != 0) {
    byteOp(bit / 8, 0xFF);
    bit += 8;
    left -= 8;
  }
  while (left >= 64) {
    wordOp(bit / 8);
    bit += 64;
    left -= 64;
  }
  while (left >= 8) {
    byteOp(bit / 8, 0xFF);
    bit += 8;
    left -= 8;
  }
  if (left != 0) byteOp(bit / 8, static_cast<uint8_t>((1u << left) - 1));
}

inline uint64_t LoadBitWord(const uint8_t* at) {
  uint64_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

inline bool TestMapBit(const uint8_t* map, uint64_t i) { return (map[i / 8] & (1u << (i % 8))) != 0; }
inline void SetMapBit(uint8_t* map, uint64_t i) { map[i / 8] |= static_cast<uint8_t>(1u << (i % 8)); }
inline void ClearMapBit(uint8_t* map, uint64_t i) { map[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8))); }

// Whether any bit of the range is set.
inline bool AnyBitSet(const uint8_t* map, uint64_t firstBit, uint64_t count) {
  bool any = false;
  ForBitRange(firstBit, count, [&any, map](uint64_t i, uint8_t m) { any = any || (map[i] & m) != 0; },
              [&any, map](uint64_t i) { any = any || LoadBitWord(map + i) != 0; });
  return any;
}
// Sets or clears every bit of the range.
inline void FillBits(uint8_t* map, uint64_t firstBit, uint64_t count, bool set) {
  if (set) {
    ForBitRange(firstBit, count, [map](uint64_t i, uint8_t m) { map[i] |= m; },
                [map](uint64_t i) { std::memset(map + i, 0xFF, 8); });
  } else {
    ForBitRange(firstBit, count, [map](uint64_t i, uint8_t m) { map[i] &= static_cast<uint8_t>(~m); },
                [map](uint64_t i) { std::memset(map + i, 0, 8); });
  }
}
