// Steps the operation dialogues share: answers typed at their prompts, the megabyte values they show,
// and the run of the engine operation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/api/records.h"
#include "frontend/operation_limits.h"

// One answer line (at most 79 characters). A line given up with Esc or Ctrl-C, or cut off by the end
// of input, reads as "C": every dialogue prompt takes C as Cancel, so no prompt can wait for ever.
std::string ReadAnswer();
// The upper-case form of an answer's first character; 0 for an empty answer.
char AnswerLetter(const std::string& answer);
// Reads answers until one begins with one of letters (upper case); prints again after every other.
char ReadLetter(const char* letters, const char* again);

// "%s will be %.1lf MB\n" with a label and the megabytes of sectors (a confirmation line).
void PrintWillBe(const char* label, uint64_t sectors);

// Shows a nonzero code as its message; answers the code.
[[nodiscard]] int Shown(int code);

// Runs an engine operation from the start of its progress display, shows a nonzero result and keeps
// the partition selected wherever the operation left it. Answers the result.
[[nodiscard]] int RunEngineOperation(pi* p, const std::function<int()>& operation);
