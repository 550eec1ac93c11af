// Which commands a partition offers: the rule both front ends apply to their menu letters, buttons and
// pop-up items.
#pragma once

#include "engine/api/records.h"

struct CommandOffer {
  bool Check = false;
  bool Info = false;
  // Resize the partition; the extended partition moves its right boundary.
  bool Resize = false;
  // Move the partition; the extended partition moves its left boundary instead (a resize of its start).
  bool Move = false;
  bool Convert = false;
  // The extended partition: Resize and Move stand for its two boundaries.
  bool Extended = false;
};

// Check, information and conversion as the partition's OpsAllowed bits allow them; resize when they allow it
// and the engine's smallest and largest sizes differ; move when they allow it and there is free space on
// either side. A failing limit query leaves its command out. A partition whose check failed offers only
// Check, whenever the check failed. A null partition offers nothing.
CommandOffer OfferedCommands(pi* p);
