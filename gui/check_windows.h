// The check's results windows of a FAT and an HPFS volume, opened by the engine after a check that found
// nothing wrong; they take the place of the check's progress window, and OK or Esc closes them.
#pragma once

#include "engine/api/check_results.h"
#include "engine/api/records.h"

namespace sorvane::gui {

void OpenFatCheckResults(const FatCheckResult& result, const pi* p);
void OpenHpfsCheckResults(const HpfsCheckResult& result, const pi* p);

}  // namespace sorvane::gui
