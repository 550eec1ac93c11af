// The dialogs of the commands that change a partition: Move, Resize (either boundary of an extended
// partition) and Convert. Each opens for the selected partition and runs its engine operation from OK.
#pragma once

#include "engine/api/records.h"

namespace sorvane::gui {

void OpenMoveDialog(pi& p);
// leftBoundary: the start of an extended partition moves and its end stays.
void OpenResizeDialog(pi& p, bool leftBoundary);
// Only for FAT volumes; others open nothing.
void OpenConvertDialog(pi& p);

}  // namespace sorvane::gui
