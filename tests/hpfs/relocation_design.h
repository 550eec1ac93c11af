// The volume the relocation tests move out of the way: every structure the walk moves (fnodes, dirblks in
// and outside the band, allocation sectors, data runs of files with free and full leaves in the fnode and in
// allocation sectors, attribute lists and values in runs and trees), with the data and attributes placed
// high, and the forbidden ranges that hold them.
#pragma once

#include <vector>

#include "tests/hpfs/hpfs_fixtures.h"

sorvane::hpfs_builder::VolumeDesign RelocationDesign();
// The upper part of the volume where the data lies, and the span of the fnodes and the dirblks outside the
// directory band.
std::vector<SectorRange> RelocationRanges(const HpfsDisk& disk);
