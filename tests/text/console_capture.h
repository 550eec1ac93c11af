// Runs front-end code against scripted input and captures what it prints: the input bytes come through
// a pipe (ended after the script, so a read past it sees the end of input), the screen and the message
// streams go to memory, and messages and notices are shown on that console.
#pragma once

#include <cstdio>
#include <string>

class ConsoleCapture {
 public:
  // Apart: each stream in its own memory. Together: both in one, in the order printed, as a terminal shows
  // them; Screen() holds all of it.
  enum class Streams { Apart, Together };
  explicit ConsoleCapture(const std::string& input = "", Streams streams = Streams::Apart);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Everything printed to the screen stream so far.
  std::string Screen();
  // Everything printed to the message stream so far.
  std::string Messages();

 private:
  int inputFd_ = -1;
  char* screenBuffer_ = nullptr;
  size_t screenSize_ = 0;
  char* messageBuffer_ = nullptr;
  size_t messageSize_ = 0;
  std::FILE* screen_ = nullptr;
  std::FILE* messages_ = nullptr;
};
