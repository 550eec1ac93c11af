// The ui* functions of the fuzz targets and the benchmark drivers (quiet_ui.cpp): every question is answered
// yes, and counted.
#pragma once

#include <cstdint>

// The questions asked since the process started.
uint64_t QuietUiQuestions();
// While set, a question is answered by answer instead (a benchmark counts what was read up to it).
void SetQuietUiAnswer(int (*answer)());
