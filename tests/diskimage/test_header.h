// Builds diskette image files for the tests, apart from flopwrite's own header code: the 40-byte header
// (filled from a diskette's boot sector), the description and the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/image_header.h"

namespace flopwrite_test {

// The header's fields are flopwrite's own record; putting them into bytes is done here, apart from it.
using TestHeader = flopwrite::ImageHeader;

// The sum of the little-endian 16-bit words of the bytes, modulo 2^32.
uint32_t WordSum(const std::vector<uint8_t>& bytes);

// The plain header (signature 0x58AA) that describes the diskette, with the checksum of all of its bytes,
// the description at offset 40 and the data at 512.
TestHeader HeaderOf(const std::vector<uint8_t>& diskette);

// The header, the description from the description offset (NUL-ended), and the data from the data
// offset (0 meaning 512).
std::vector<uint8_t> ImageFileBytes(const TestHeader& header, const std::string& description,
                                    const std::vector<uint8_t>& data);

}  // namespace flopwrite_test
