// A disk named on the command line: a path, optionally followed by its geometry as ":HEADS/SECTORS".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::host {

struct DiskArgument {
  std::string Path;
  uint16_t Heads = 0;  // 0: no geometry given
  uint16_t SectsPerTrack = 0;
  bool Valid = true;
  std::string Problem;  // why the argument is not valid
};

// The geometry is the text after the last ':' when it is digits '/' digits, so a path may itself hold
// ':'. Heads must be 1-255 and sectors per track 1-63.
DiskArgument ParseDiskArgument(std::string_view text);

}  // namespace sorvane::host
