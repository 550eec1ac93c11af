// A table of volumes that together hold every form the builder makes: for tests that need a range of
// good volumes (the kernel reads each of them; the engine's check must agree with their counts).
#pragma once

#include <string>
#include <vector>

#include "tests/hpfs_builder/volume_design.h"

namespace sorvane::hpfs_builder {

struct Shape {
  std::string name;
  VolumeDesign design;
  uint32_t start = 63;  // first sector of the volume in its image
  bool mbr = true;      // a partition table in front of it
};

std::vector<Shape> StandardShapes();
const Shape& StandardShape(const std::string& name);

}  // namespace sorvane::hpfs_builder
