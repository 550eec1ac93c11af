// Functions every front end (and every test executable) provides; the engine calls them by name.
// Each answers 0, or 7 when the user asked to cancel (uiAskYesNo: 0 yes, 7 no).
#pragma once

#include <cstdint>

#include "check_results.h"
#include "progress_records.h"
#include "records.h"

[[nodiscard]] int uiAskYesNo(const char* title, const char* question);
[[nodiscard]] int uiShowProgress(ProgressRecord* record, uint32_t flags);
[[nodiscard]] int uiShowCheckCounts(uint32_t* dirsAndFiles, uint32_t flags);
[[nodiscard]] int uiShowFatInfo(FatInfo* info);
[[nodiscard]] int uiShowHpfsInfo(HpfsInfo* info);
[[nodiscard]] int uiShowFatCheck(FatCheckResult* result);
[[nodiscard]] int uiShowHpfsCheck(HpfsCheckResult* result);
