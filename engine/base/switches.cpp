/*
 * Keeps the arguments given to StoreEngineArguments in one static state, which is read later for
 * switch lookup, the program path and the disk list. Mode bit 1 means argv is searched. Mode bit 0
 * lets ProgramPath fall back to programPath.
 */
#include "engine/base/switches.h"

#include <strings.h>

#include "engine/api/result_codes.h"

namespace {

struct ArgumentState {
  int mode = 0;
  const char* programPath = nullptr;
  int argc = 0;
  char** argv = nullptr;
  // Switch names that DiskArguments never takes for disks; AddProgramSwitch adds to them.
  std::vector<std::string> programSwitches{"IPE", "NRB"};
};

ArgumentState& Args() {
  static ArgumentState state;
  return state;
}

bool IsSwitchText(const char* arg) { return arg != nullptr && (arg[0] == '/' || arg[0] == '-'); }

}  // namespace

void StoreEngineArguments(int argMode, const char* programPath, int argc, char** argv) {
  ArgumentState& a = Args();
  a.mode = argMode;
  a.programPath = programPath;
  // A null argv or an argc below 1 leaves no arguments.
  a.argc = argv != nullptr && argc > 0 ? argc : 0;
  a.argv = argv;
}

void AddProgramSwitch(const char* name) { Args().programSwitches.emplace_back(name); }

int FindSwitch(const char* name, const char** found, int options) {
  const ArgumentState& a = Args();
  *found = nullptr;
  // Without bit 1, no argument is searched: the answer is 1 when bit 0 is set, else 0, and *found
  // stays null.
  if ((a.mode & 0x02) == 0) return (a.mode & 0x01) != 0 ? 1 : 0;
  // Element 0 is skipped. The loop runs on after a match, so the last occurrence wins.
  for (int i = 1; i < a.argc; ++i) {
    const char* arg = a.argv[i];
    if (!IsSwitchText(arg) || strcasecmp(arg + 1, name) != 0) continue;
    if ((options & 1) != 0) {
      ++i;
      // A switch that takes a value but comes last answers kBadArgument.
      if (i >= a.argc) return kBadArgument;
      *found = a.argv[i];
    } else {
      *found = arg;
    }
  }
  return kOk;
}

const char* ProgramPath() {
  const ArgumentState& a = Args();
  if ((a.mode & 0x02) != 0 && a.argc >= 1) return a.argv[0];
  if ((a.mode & 0x01) != 0) return a.programPath;
  return nullptr;
}

std::vector<std::string> DiskArguments() {
  const ArgumentState& a = Args();
  std::vector<std::string> disks;
  if ((a.mode & 0x02) == 0) return disks;
  for (int i = 1; i < a.argc; ++i) {
    const char* arg = a.argv[i];
    if (arg == nullptr) continue;
    bool isSwitch = false;
    if (IsSwitchText(arg)) {
      for (const std::string& s : a.programSwitches) {
        if (strcasecmp(arg + 1, s.c_str()) == 0) isSwitch = true;
      }
    }
    // Any argument that is not a listed switch is kept as a disk, including switches that are not
    // known.
    if (!isSwitch) disks.emplace_back(arg);
  }
  return disks;
}
