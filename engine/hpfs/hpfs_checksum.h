// The checksum HPFS keeps of its super and spare blocks.
#pragma once

#include <cstddef>
#include <cstdint>

// Starting at 0, each byte (unsigned) is added and the 32-bit sum rotated left by 7 bits.
uint32_t HpfsChecksum(const uint8_t* data, size_t length);
