// The front end's selection: which disk and which partition on it the commands work on.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// 1-based number of the selected disk in the engine's chain; 0 while none is chosen.
extern uint16_t CurrentDisk;
// 1-based index of the selected partition among the listed entries of CurrentDisk.
extern uint16_t CurrentPartition;

// The record of the selected partition, or null when it cannot be found.
pi* SelectedPartition();
