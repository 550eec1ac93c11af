// The program's two input routines on top of the console, and the reading of a typed number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads keys into buffer (size characters with its terminating zero), echoing them, until Enter, Esc, a
// break or the end of input; a full buffer ends the line at the next key. Backspace erases; extended keys
// are ignored. Answers 1 when the line ended normally, 0 when it was escaped, broken off or the input
// ended (what was typed stays in the buffer).
int ReadLine(char* buffer, uint16_t size);

// "Press Any Key to Continue", then one key (none when the input has ended).
void WaitAnyKey();

// A whole line read as one unsigned number: blanks around it are allowed, anything else is not, and a
// number too large for 32 bits is none.
std::optional<uint32_t> ParseWholeNumber(std::string_view line);
