// Volumes for the shrink tests: builder designs with chosen structures past the new end, and the shrink
// itself run on a built disk.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/hpfs/hpfs_fixtures.h"

struct ShrinkCase {
  std::string name;
  sorvane::hpfs_builder::VolumeDesign design;
  uint32_t newSize;
};

inline void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

// The cut area holds files, attribute runs, directories with dirblks outside the band, the directory band
// with the root, every system structure and bad sectors; the new last band odd or even, band counts
// changing, hot fixes shrinking, the bad-block list shrinking from two blocks to one, and the last band's
// bitmap block in the partition's last sectors.
std::vector<ShrinkCase> ShrinkCases();
// One case per kind of structure placed alone past the new end.
std::vector<ShrinkCase> StructureCases();

// Runs the HPFS resize of the disk's partition to newSize sectors. Answers its code.
int ShrinkDisk(const HpfsDisk& disk, uint32_t newSize);
