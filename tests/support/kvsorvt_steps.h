// Steps of kvsorvt's dialogues that several end-to-end tests take the same way. Each records gtest
// failures; the caller checks HasFatalFailure() where it must not go on.
#pragma once

#include "tests/support/program_run.h"

// At the menu of a selected partition that offers Resize: R, then the lowest or the highest size of the
// valid range the dialogue shows, then R to run it.
void ResizeToEndOfRange(TerminalRun& run, bool highest);
// After a changing operation: waits for it to complete, leaves the menu with X, and expects the program
// to end cleanly without an error message.
void CompleteOperationAndExit(TerminalRun& run);
