// Judging a FAT volume left behind by an interrupted operation, at one crash point.
//
// Whole: every FAT copy on its own gives a volume whose files all read back as before (mtools manifest),
// and fsck.fat finds either nothing or only what it can repair without losing a byte: clusters nothing
// references, a ".." that names the wrong parent. That is shown by letting fsck.fat -a repair a copy and
// checking that the repaired volume is clean and still holds every file (chains it recovered into
// FSCKnnnn.REC files aside). Test-only.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/verifier.h"

struct CrashVerdict {
  bool fatCopiesDiffer = false;
  bool clean = true;       // fsck.fat -n found nothing, in every copy
  std::string complaints;  // what it found otherwise, one line each
};

// Records gtest failures when the volume is not whole.
CrashVerdict ExpectWholeAfterCrash(const std::string& image, uint32_t start, uint32_t count, const Manifest& before);

// The manifest without the files fsck.fat recovers lost chains into.
Manifest WithoutRecoveredChains(const Manifest& m);
