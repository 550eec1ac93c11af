// A test-only encoder for compressed diskette images. It follows the format's dictionary rules from the
// outside, with data structures of its own: a hash map from (entry, next byte) to the entry that extends
// it, a count of extensions per entry, and the leaves in a list in the order they became leaves.
#pragma once

#include <cstdint>
#include <vector>

namespace flopwrite_test {

// The 12-bit codes for the data, ending with the end code 0.
std::vector<int> EncodeCodes(const std::vector<uint8_t>& data);

// Packs codes two to three bytes (a last odd code takes two bytes).
std::vector<uint8_t> PackCodes(const std::vector<int>& codes);

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) { return PackCodes(EncodeCodes(data)); }

}  // namespace flopwrite_test
