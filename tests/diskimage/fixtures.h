// Diskettes for flopwrite's tests, made by the peer tools: mkfs.fat formats a diskette image of a standard
// size, mtools copies files onto it and reads written diskettes back, fsck.fat checks them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "process.h"

namespace flopwrite_test {

struct DisketteFile {
  std::string name;  // may name a directory first: "DIR/FILE.BIN"
  std::vector<uint8_t> content;
};

std::vector<uint8_t> RandomBytes(std::size_t n, uint32_t seed);
// A text file, a file of random bytes, a file of zeros and a file in a directory.
std::vector<DisketteFile> SampleFiles(std::size_t randomBytes);

// The bytes of a FAT diskette of that many kilobytes holding the files.
std::vector<uint8_t> MakeDiskette(const TempDir& dir, int kilobytes, const std::vector<DisketteFile>& files,
                                  const std::vector<std::string>& mkfsOptions = {});

// mtools and fsck.fat read the diskette image as a sound FAT diskette holding exactly these files.
void ExpectDisketteHolds(const TempDir& dir, const std::string& image, const std::vector<DisketteFile>& files);

}  // namespace flopwrite_test
