// flopwrite's command line: IMAGE TARGET with switches of '/' and one letter anywhere among them, and
// commas between the arguments. TARGET is a drive letter with ':' or the path of a diskette image file.
// A path on Linux starts with '/' as a switch does: an argument that names an existing file or directory
// is a path, never switches, and so is one that cannot be switches (a second '/', a '.').
#pragma once

#include <string>
#include <vector>

namespace flopwrite {

struct Switches {
  bool format = false;         // F
  bool adaptGeometry = false;  // C
  bool noQuestion = false;     // Y
  bool quiet = false;          // Q (with Y)
  bool silent = false;         // S
  bool noDescription = false;  // E
};

struct Target {
  char letter = 0;   // 'A' .. 'Z' for a drive, 0 for a path
  std::string path;  // the diskette image file when letter is 0
};

struct CommandLine {
  // kUsage: the usage was asked for (nothing but switches, or '?'); kMalformed: the usage is shown for a
  // command line that cannot be run.
  enum class Outcome { kRun, kUsage, kMalformed, kInvalidSwitch };
  Outcome outcome = Outcome::kUsage;
  std::string image;
  Target target;
  Switches switches;
};

// args: the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace flopwrite
