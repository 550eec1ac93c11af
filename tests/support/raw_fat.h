// Reads and damages FAT volumes byte by byte, for fixtures that no tool would write. Test-only: it shares
// nothing with the engine and reads only what a fixture needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fat_oracles.h"

struct RawFatLayout {
  uint64_t volume = 0;  // byte offset of the volume in the image
  uint32_t bytesPerSector = 0, sectorsPerCluster = 0, bytesPerCluster = 0;
  uint32_t reserved = 0, fats = 0, sectorsPerFat = 0, rootEntries = 0, totalSectors = 0;
  uint32_t clusters = 0, fatBits = 0;
  uint64_t FatOffset(uint32_t copy) const {
    return volume + (reserved + static_cast<uint64_t>(copy) * sectorsPerFat) * bytesPerSector;
  }
  uint64_t RootOffset() const { return FatOffset(fats); }
  uint64_t DataOffset() const { return RootOffset() + static_cast<uint64_t>(rootEntries) * 32; }
  uint64_t ClusterOffset(uint32_t cluster) const {
    return DataOffset() + static_cast<uint64_t>(cluster - 2) * bytesPerCluster;
  }
};
RawFatLayout ReadRawLayout(const FatDisk& disk);

uint32_t GetRawFat(const FatDisk& disk, const RawFatLayout& l, uint32_t cluster, uint32_t copy = 0);
// Sets the entry in every copy, or only in copy when it is given.
void SetRawFat(const FatDisk& disk, const RawFatLayout& l, uint32_t cluster, uint32_t value, int copy = -1);

// Image offsets of the short directory entries named name11 (11 bytes, blank-padded), in the root and in
// every directory below it.
std::vector<uint64_t> FindRawEntries(const FatDisk& disk, const RawFatLayout& l, const std::string& name11);
// The one entry of that name; fails the test when there is not exactly one.
uint64_t FindRawEntry(const FatDisk& disk, const RawFatLayout& l, const std::string& name11);

uint16_t Raw16(const std::string& image, uint64_t offset);
uint32_t Raw32(const std::string& image, uint64_t offset);
void PutRaw16(const std::string& image, uint64_t offset, uint16_t value);
void PutRaw32(const std::string& image, uint64_t offset, uint32_t value);
void PutRaw8(const std::string& image, uint64_t offset, uint8_t value);
