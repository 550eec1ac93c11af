// Volumes aged by the kernel's own HPFS writer: builder volumes changed through a read-write mount
// (directory churn that splits and joins directory blocks, fragmented appends that grow allocation
// trees, chmod and chown that write attributes, links, deletions, renames), then checked by a strict
// read-only mount. They are made once per build tree by the CTest fixture "hpfs_aged" (which needs
// "kernel_oracle"); a test that uses them sets FIXTURES_REQUIRED "hpfs_aged" and copies the one it wants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/hpfs_builder/manifest.h"

namespace sorvane::kernel_oracle {

struct AgedVolume {
  std::string name;
  std::string image;  // a copy of the aged image that the test may change
  uint32_t start = 0;
  uint32_t sectors = 0;
  hpfs_builder::Manifest kernelManifest;  // the kernel's listing after aging, statfs figures included
};

// "aged-fragments" (a checkerboard of free space, then files appended into it: hundreds of extents
// and allocation trees of depth 3) and "aged-directories" (directories grown to three levels of
// directory blocks and thinned out again, attributes, links, renames).
std::vector<std::string> AgedVolumeNames();

// Copies the aged volume `name` into the directory `dir` (sparse); throws when the fixture did not run.
AgedVolume CopyAgedVolume(const std::string& name, const std::string& dir);

// The fixture's work: builds, ages and checks every aged volume into the cache directory, unless it
// holds them already for this build. Answers what went wrong, or an empty text.
std::string MakeAgedVolumes();

}  // namespace sorvane::kernel_oracle
