// The trees the grow tests build: files of one and of several runs, directories with blocks inside and
// outside the directory band, and attributes in every form, spread over the volume.
#pragma once

#include <cstdint>

#include "tests/hpfs_builder/volume_design.h"

sorvane::hpfs_builder::VolumeDesign GrowDesign(uint32_t sectors);
