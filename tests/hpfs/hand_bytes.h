// Structures written byte by byte for the codec tests: a buffer and the bytes placed at an offset, in the
// order they lie on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct HandBytes {
  explicit HandBytes(size_t size) : bytes(size, 0) {}
  HandBytes& At(size_t offset, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) bytes.at(offset++) = v;
    return *this;
  }
  uint8_t* data() { return bytes.data(); }
  std::vector<uint8_t> bytes;
};
