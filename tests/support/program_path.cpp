// The kvsorvt the terminal runner starts. Compiled into each test executable that links the runner, with
// that executable's KVSORVT_PATH (kvsorvt itself, or kvsorvt-bios), so that the runner is compiled once.
#include "tests/support/program_run.h"

std::string ProgramPath() { return KVSORVT_PATH; }
