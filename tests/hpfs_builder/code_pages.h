// Upper-case tables of code pages for characters 128 to 255, as the code-page sectors carry them,
// and the name order they give.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sorvane::hpfs_builder {

using UpperTable = std::array<uint8_t, 128>;

// Code pages 850 and 437 have their real tables; any other gets the identity.
UpperTable UpperCaseTable(uint16_t codePage);

// A table as a code-page data sector holds it: 16-bit number, 16-bit code page, 16-bit zero, the
// 128-byte table, 16-bit zero. The code-page sectors record the checksum of these 136 bytes.
std::array<uint8_t, 136> CodePageEntry(uint16_t number, uint16_t codePage);

// Names compare as Linux compares them: bytes upper-cased (a to z, and 128 to 254 through the table),
// a name that is a prefix of another first.
int CompareNames(const std::string& a, const std::string& b, const UpperTable* table);

}  // namespace sorvane::hpfs_builder
