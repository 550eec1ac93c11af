/*
 * Storage for the state declared in program_state.h; the counters start at zero.
 */
#include "text/program_state.h"

uint16_t DiskCount = 0;
uint8_t OpKind = 0;
uint8_t ProgressPhase = 0;
uint8_t EraseCount = 0;
bool ProgressLineEnded = false;
const char* PhaseNames[5] = {"", "", "", "", ""};
uint16_t CountsWidth = 0;
