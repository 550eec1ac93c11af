// How the console shows what reaches the user from below it: result-code messages and the notices of the
// engine and its platform layer.
#pragma once

#include <string>

#include "engine/api/notices.h"

// "ERROR #code: text" between blank lines on the message stream, then a key.
void ShowMessageOnConsole(int code, const char* text);
// A disk problem on the message stream, the restart notice on a line of its own, a check summary on the
// screen; none goes on at the end of a progress line.
void ShowNotice(sorvane::Notice kind, const std::string& text);
// Makes the console the place where messages and notices are shown.
void UseConsoleDisplays();
