// What the steps of one check share.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/fat/fat_check.h"
#include "engine/fat/fat_params.h"

struct FatCheckRun {
  pi* P;
  int Handle;
  FatParms* Parms;
  FatCheckStats* Stats;
  int Flags;
  const FatEntryCallback* Callback;
  uint32_t ProgressTotal;  // the partition's file-count estimate when the check started, at least 1
  const FatDirectorySink* Sink;  // where changed directories go when it is set; else the disk

  bool Quiet() const { return (Flags & kCheckQuiet) != 0; }
  // 0 without a callback; 1 calls it while a directory is scanned, 2 after it is loaded.
  int Mode() const {
    if ((Flags & kCheckCallback) == 0 || !*Callback) return 0;
    return (Flags & kCheckCallbackLoaded) != 0 ? 2 : 1;
  }
};

// The directory walk of the check (and of the operations that rewrite entries through a callback).
[[nodiscard]] int WalkFatDirectory(FatCheckRun& run);
