// The disk sector the engine reads and writes: its size, and the type of one sector's bytes. Disks of
// other sector sizes are never used; a FAT volume's own sectors may still be larger (FatGeometry).
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kSectorBytes = 512;
using SectorBytes = std::array<uint8_t, kSectorBytes>;
