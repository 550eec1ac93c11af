// The check's error list and the way each step reports into it.
#pragma once

#include <cstdint>

#include "engine/fat/fat_check.h"
#include "engine/fat/fat_dir_entry.h"

// Lists the code in errors. Answers it when the check must end (stop-at-first, or the 30th error), else 0.
[[nodiscard]] int AddCheckError(FatCheckErrors* errors, int code, int flags);
// The same after a line naming the entry.
[[nodiscard]] int ReportEntryError(FatCheckErrors* errors, const DirEntry& entry, int code, int flags);
