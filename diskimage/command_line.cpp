#include "diskimage/command_line.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace flopwrite {
namespace {

bool IsListSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }
bool IsSwitchSeparator(char c) { return c == '=' || IsListSeparator(c); }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char ToUpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The switch letters of a run of switches (list separators, then '/', optional switch separators and one
// letter, repeated), or nothing when the text is not such a run. A run of separators alone has no letters.
std::optional<std::string> SwitchLetters(std::string_view s) {
  std::string letters;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && IsListSeparator(s[i])) ++i;
    if (i == s.size()) return letters;
    if (s[i] != '/') return std::nullopt;
    ++i;
    while (i < s.size() && IsSwitchSeparator(s[i])) ++i;
    if (i == s.size() || !IsLetter(s[i])) return std::nullopt;
    letters += ToUpperChar(s[i++]);
  }
}

// Two or more letters behind one '/': each switch needs its own '/'.
bool IsJoinedSwitches(std::string_view s) {
  if (s.empty() || s[0] != '/') return false;
  std::size_t i = 1;
  while (i < s.size() && IsSwitchSeparator(s[i])) ++i;
  const std::size_t first = i;
  while (i < s.size() && IsLetter(s[i])) ++i;
  return i == s.size() && i - first >= 2;
}

bool NamesExistingPath(const std::string& arg) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(arg, error));
}

// The arguments with commas taken as separators, except inside a run of switches (where they are
// separators already) and inside the name of an existing file.
std::vector<std::string> SplitAtCommas(const std::vector<std::string>& args) {
  std::vector<std::string> split;
  for (const std::string& arg : args) {
    if (arg.find(',') == std::string::npos || SwitchLetters(arg) || NamesExistingPath(arg)) {
      split.push_back(arg);
      continue;
    }
    std::size_t from = 0;
    for (std::size_t comma = arg.find(','); from <= arg.size(); comma = arg.find(',', from)) {
      if (comma == std::string::npos) comma = arg.size();
      if (comma > from) split.push_back(arg.substr(from, comma - from));
      from = comma + 1;
    }
  }
  return split;
}

bool ApplySwitches(std::string_view letters, Switches& switches) {
  for (char letter : letters) {
    switch (letter) {
      case 'F': switches.format = true; break;
      case 'C': switches.adaptGeometry = true; break;
      case 'Y': switches.noQuestion = true; break;
      case 'Q': switches.quiet = true; break;
      case 'S': switches.silent = true; break;
      case 'E': switches.noDescription = true; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const auto end = [&line](CommandLine::Outcome outcome) {
    line.outcome = outcome;
    return line;
  };
  const auto usage = [&end] { return end(CommandLine::Outcome::kMalformed); };
  int positional = 0;
  for (const std::string& arg : SplitAtCommas(args)) {
    if (const auto letters = SwitchLetters(arg)) {
      if (!ApplySwitches(*letters, line.switches)) return end(CommandLine::Outcome::kInvalidSwitch);
      continue;
    }
    if (IsJoinedSwitches(arg) && !NamesExistingPath(arg)) return usage();
    if (positional == 0) {
      if (arg == "?") return end(CommandLine::Outcome::kUsage);
      line.image = arg;
    } else if (positional == 1) {
      // A drive letter without ':', unless a file of that name is meant.
      if (arg.size() == 1 && IsLetter(arg[0]) && !NamesExistingPath(arg)) return usage();
      if (arg.size() >= 2 && IsLetter(arg[0]) && arg[1] == ':') {
        const auto letters = SwitchLetters(std::string_view(arg).substr(2));
        if (!letters) return usage();
        if (!ApplySwitches(*letters, line.switches)) return end(CommandLine::Outcome::kInvalidSwitch);
        line.target.letter = ToUpperChar(arg[0]);
      } else {
        line.target.path = arg;
      }
    } else {
      return usage();
    }
    ++positional;
  }
  if (positional == 0) return end(CommandLine::Outcome::kUsage);
  if (positional < 2) return usage();
  line.outcome = CommandLine::Outcome::kRun;
  return line;
}

}  // namespace flopwrite
