// The ui* functions of the fuzz targets (quiet_ui.cpp): every question is answered yes, and counted.
#pragma once

#include <cstdint>

// The questions asked since the process started.
uint64_t QuietUiQuestions();
