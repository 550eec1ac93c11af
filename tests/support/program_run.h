// Runs the real kvsorvt binary for the end-to-end tests: on a pseudo-terminal (keys typed one by one,
// the screen read back as the terminal shows it) or with its input from a pipe that then ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/wait_until.h"

class TerminalRun {
 public:
  explicit TerminalRun(const std::vector<std::string>& args);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  void Type(const std::string& keys);
  // Waits until text appears after what earlier waits matched; false after the timeout (by default one
  // that only a hung program reaches).
  bool WaitFor(const std::string& text, int timeoutMs = kHungAfterMs);
  // Everything the terminal showed so far, carriage returns removed.
  std::string Screen();
  // The program's exit code once it ended, -1 when it did not end in time, -2 when a signal ended it.
  int WaitExit(int timeoutMs = kHungAfterMs);
  // Hangs up the terminal.
  void HangUp();
  // Sends a signal to the program.
  void Signal(int signalNumber);

 private:
  void Pump(int waitMs);
  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  size_t matched_ = 0;
  int exitCode_ = -1;
};

struct PipeResult {
  int ExitCode = -1;  // -1: did not end in time (killed), -2: ended by a signal
  std::string Out;
  std::string Err;
};
// Variables set for the program (by default it runs without KVPIPE).
using Environment = std::vector<std::pair<std::string, std::string>>;
// Runs the program with input as its whole standard input; ends it after the timeout.
PipeResult RunWithInput(const std::vector<std::string>& args, const std::string& input, int timeoutMs = kHungAfterMs,
                        const Environment& environment = {});

// Path of the kvsorvt binary under test: program_path.cpp, compiled into each test executable with the
// KVSORVT_PATH of the program it runs.
std::string ProgramPath();
