// How a run of flopwrite ends early: the exit code and the message (without its leading new line).
#pragma once

#include <string>
#include <string_view>

namespace flopwrite {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitNoMemory = 8;
inline constexpr int kExitWriteProtected = 19;
inline constexpr int kExitReadFailed = 30;
inline constexpr int kExitDeclined = 31;

struct RunEnd {
  int exitCode;
  std::string message;  // empty: the run ends silently
};

[[noreturn]] inline void EndRun(int exitCode, std::string_view message) {
  throw RunEnd{exitCode, std::string(message)};
}

// Ends the run with the message and, on a line after it, the argument at fault and what is wrong with it.
[[noreturn]] inline void RefuseArgument(int exitCode, std::string_view message, std::string_view argument,
                                        std::string_view reason) {
  std::string text(message);
  if (!text.ends_with("\r\n")) text += "\r\n";
  EndRun(exitCode, text + std::string(argument) + ": " + std::string(reason) + "\r\n");
}

}  // namespace flopwrite
