// Running the cluster vacating on a disk image's FAT partition through a fresh engine, and reading the
// result back byte by byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/fat/fat_params.h"
#include "tests/support/fat_oracles.h"

// Opens the engine on the image, loads the FAT of its first FAT partition and calls
// vacate(handle, parms); answers what that answered (or the code of the step before it that failed).
int WithLoadedFat(const std::string& image, const std::function<int(int handle, FatParms* parms)>& vacate);
int VacateOnImage(const std::string& image, uint32_t first, uint32_t last);

// Entries of clusters first .. last of FAT copy 0 that are neither free nor bad.
uint32_t UsedClustersOnDisk(const FatDisk& disk, uint32_t first, uint32_t last);
// Entries of value 1 (the engine's in-memory reservation) anywhere in any FAT copy.
uint32_t ReservedMarksOnDisk(const FatDisk& disk);

// Puts the volume's batch size back when the test ends.
class VacateSettings {
 public:
  explicit VacateSettings(uint32_t batchBytes) { Set(batchBytes); }
  ~VacateSettings();
  void Set(uint32_t batchBytes);
};
