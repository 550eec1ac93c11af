// Records the engine hands to the front end while an operation runs.
#pragma once

#include <cstdint>

// Overall percentage, then the percentage of each of the four phases.
struct ProgressRecord {
  uint8_t Overall;
  uint8_t Phase[4];
};

// Flags handed with a progress record.
enum : uint32_t {
  kProgressCancelAllowed = 0x01,
  kProgressChanged = 0x02,
  kProgressLastStep = 0x04,  // understood by ReportProgressCounts only; never passed on
};

struct ProgressCounts {
  uint32_t Dirs;
  uint32_t Files;
  uint32_t Total;
};
