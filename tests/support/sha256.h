// SHA-256 for comparing file contents in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
 public:
  Sha256();
  void Update(const uint8_t* data, size_t size);
  void Update(const std::string& text) { Update(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);
  // The eight working hash words.
  uint32_t state_[8];
  // Holds the bytes of a not yet complete 64-byte block; buffered_ counts them.
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  // The running message length, kept for the final padding.
  uint64_t length_ = 0;
};
