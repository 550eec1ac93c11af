// A write of a change that failed once the change itself was on the disk: the record that let it be finished
// is cleared after the entry took its new state, and a failure there changes nothing of the change. The
// change answers success, and its entry point tells the user what failed.
#pragma once

#include <string>

// Notes the first such failure of the running change: what the write was for, and its code.
void NoteLateWriteFailure(const char* what, int code);
// What was noted since the last call, as "<what> failed afterwards (error <code>)", or empty; clears it.
std::string TakeLateWriteFailure();
