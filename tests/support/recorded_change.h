// The writes of one change made on a disk image as a program makes it: the engine opened on the image alone
// through its argument vector (under whichever platform layer the test links) and closed after, every
// write recorded. Test-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/api/records.h"
#include "tests/support/recording_disk.h"

// change gets the FAT volume listed at start and answers the change's code, which must be 0; a volume not
// listed there, or an open or close that fails, is a test failure. The close may ask for a restart (a BIOS
// layer's rule for a changed volume with a drive letter). image ends up changed.
std::vector<RecordedWrite> RecordedChangeOfFatVolume(const std::string& image, uint32_t start,
                                                     const std::function<int(pi* volume)>& change);
