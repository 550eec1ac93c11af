// Result codes as the user reads them, and the hook every screen text passes through.
#pragma once

// The text of a result code; the empty text for a code without a row (negative codes included).
const char* MessageText(int code);

// Prints "ERROR #code: text" between blank lines to the message stream, then waits for a key.
void ShowErrorMessage(int code);

// Answers the same text in the one shared text buffer (which ShowErrorMessage also fills): use or copy
// the answer before the next call. This is where a translation of the screen texts would be looked up.
const char* TranslateText(const char* text);
