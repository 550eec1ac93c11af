// The console under the text-mode program: formatted output with explicit flushing, a single-key reader
// without echo and a whole-line reader. Input is read straight from a file descriptor (the terminal, a
// pipe or a file); output goes to two stdio streams. Tests point both elsewhere.
#pragma once

#include <cstdio>
#include <string>

// Keys as ReadKey answers them. An extended key (arrows, function keys, Home, Delete ...) comes as 0
// followed by a second code on the next call.
constexpr int kKeyExtended = 0;
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
// The input has ended (end of file, hang-up, or no input at all). Every later read answers it again.
constexpr int kKeyEnd = -1;
// The read was broken off because the break hook reported a break (Ctrl-C).
constexpr int kKeyBreak = -2;

// Second codes of the extended keys.
constexpr int kExtF1 = 59, kExtHome = 71, kExtUp = 72, kExtPageUp = 73, kExtLeft = 75, kExtRight = 77,
              kExtEnd = 79, kExtDown = 80, kExtPageDown = 81, kExtInsert = 82, kExtDelete = 83;

// One key, without echo. On a terminal the key is read in non-canonical mode with signals left on, so
// Ctrl-C still raises SIGINT; the terminal stays in that mode until a whole line is read or the program
// ends. A lone Esc is told from an escape sequence by a short wait for more bytes.
int ReadKey();

// How a whole line ended.
enum class LineEnd { Entered, GivenUp, InputEnded };
// One whole line through the system's line editing and echo (canonical mode on a terminal), without its
// line break. A break (Ctrl-C) gives the line up; an Esc typed into the line gives it up too.
LineEnd ReadWholeLine(std::string* line);

// True once the input has ended.
bool InputEnded();
// Ends the input as if it had run out, at once: the program was asked to end. The line being read is
// given up, and every later read answers the end.
void EndInput();

// Called while a read waits: answers true when a break was signalled (and takes the signal). It may call
// EndInput, and the read then answers the end of input.
using BreakHook = bool (*)();
void SetBreakHook(BreakHook hook);

// Formatted output to the screen stream and to the message stream.
void ConPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConFlush();

// Where input comes from and output goes; by default descriptor 0, stdout and stderr. Resets the
// end-of-input state and any half-read key.
void SetConsole(int inputFd, std::FILE* out, std::FILE* err);
