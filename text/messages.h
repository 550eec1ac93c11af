// Result codes as the user reads them, the hook every screen text passes through, and the console's
// display of the notices from below the front end.
#pragma once

#include <string>

#include "engine/notices.h"

// The text of a result code; the empty text for a code without a row (negative codes included).
const char* MessageText(int code);

// Prints "ERROR #code: text" between blank lines to the message stream, then waits for a key.
void ShowErrorMessage(int code);

// Answers the same text in the one shared text buffer (which ShowErrorMessage also fills): use or copy
// the answer before the next call. This is where a translation of the screen texts would be looked up.
const char* TranslateText(const char* text);

// Shows a notice: a disk problem on the message stream, the restart notice on a line of its own and a
// check summary on the screen.
void ShowNotice(sorvane::Notice kind, const std::string& text);
// Makes the console the place where notices are shown.
void UseConsoleDisplays();
