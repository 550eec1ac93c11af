// A small writer of the OS/2 extended-attribute file "EA DATA. SF" for fixtures, written from the file's
// format alone (it shares no code with the engine): "ED" at byte 0, 240 16-bit group bases from byte 32,
// one 16-bit index entry per handle from byte 512 (0xFFFF unused, else the record's cluster within its
// group), and the records, each starting on a cluster: 26 header bytes, the 32-bit size of the attribute
// list (its own 4 bytes included), the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fat_oracles.h"

struct EaRecordPlan {
  uint16_t handle;
  std::vector<uint8_t> list;  // the attribute list after its 4-byte size
};

// The file's bytes for records of the given handles (each below 30,720).
std::vector<uint8_t> BuildEaDataSf(uint32_t bytesPerCluster, const std::vector<EaRecordPlan>& records);

// Puts the file into the volume's root under its own name, "EA DATA  SF" in the directory entry.
void InstallEaDataSf(const FatDisk& disk, const std::vector<uint8_t>& bytes);

// The attribute-list bytes a fixture uses for handle h, n bytes long.
std::vector<uint8_t> SampleEaList(uint16_t handle, uint32_t bytes);
