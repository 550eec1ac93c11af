// The text-mode program's state beside the selection of frontend/selection.h (one thread).
#pragma once

#include <cstdint>

// Disks found by the last disk prompt.
extern uint16_t DiskCount;

// The operation a dialogue is about to run; it picks the progress phase titles.
enum : uint8_t { kOpKindGrow = 0, kOpKindShrink = 1, kOpKindMove = 2, kOpKindConvert = 3 };
extern uint8_t OpKind;

// Progress line: 0 = none started, 1-4 = the phase being shown; characters to erase before the next
// report; whether a notice ended the line (the next report starts it again with its title); the titles of
// the running display ("Entire Process:" last).
extern uint8_t ProgressPhase;
extern uint8_t EraseCount;
extern bool ProgressLineEnded;
extern const char* PhaseNames[5];
// Length of the last check counters line.
extern uint16_t CountsWidth;
