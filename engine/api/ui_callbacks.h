// Functions every front end (and every test executable) provides; the engine calls them by name.
// Each answers 0, or 7 when the user asked to cancel (uiAskYesNo: 0 yes, 7 no).
#pragma once

#include <cstdint>

#include "check_results.h"
#include "progress_records.h"
#include "records.h"

int uiAskYesNo(const char* title, const char* question);
int uiShowProgress(ProgressRecord* record, uint32_t flags);
int uiShowCheckCounts(uint32_t* dirsAndFiles, uint32_t flags);
int uiShowFatInfo(FatInfo* info);
int uiShowHpfsInfo(HpfsInfo* info);
int uiShowFatCheck(FatCheckResult* result);
int uiShowHpfsCheck(HpfsCheckResult* result);
