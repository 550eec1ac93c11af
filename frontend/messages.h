// Result codes as the user reads them, and the hook every screen text passes through. Both front ends use
// the same table; each shows a message its own way through the display it installs.
#pragma once

// The texts are the same for every front end, except that the console breaks the long line of 952 as it
// breaks 953.
enum class MessageForm { Window, Console };

// The text of a result code; the empty text for a code without a row (negative codes included).
const char* MessageText(int code, MessageForm form = MessageForm::Window);

// How the front end shows a code's message (a console line and a key, a message window) and in which form;
// the text is the shared text buffer. Until one is installed, messages are not shown.
using MessageDisplay = void (*)(int code, const char* text);
void SetMessageDisplay(MessageDisplay display, MessageForm form);

// Looks the code's text up into the shared text buffer and hands both to the front end's display.
void ShowErrorMessage(int code);

// Answers the same text in the one shared text buffer (which ShowErrorMessage also fills): use or copy
// the answer before the next call. The buffer takes every text whole, however long. This is where a
// translation of the screen texts would be looked up.
const char* TranslateText(const char* text);
