/*
 * Turns plan ops into text lines, one per op, with path arguments escaped, and parses such text
 * back. Both directions check each verb's argument count, and an unknown verb throws.
 */
#include "tests/kernel_oracle/aging_plan.h"

#include <sstream>
#include <stdexcept>

namespace sorvane::kernel_oracle {

namespace {

// Which arguments of a verb are paths, and how many arguments it takes.
bool IsPath(const std::string& verb, size_t index) {
  // Both arguments of symlink and rename are paths; every other verb has a path only as its first
  // argument.
  if (verb == "symlink" || verb == "rename") return true;
  return index == 0;
}

size_t Arity(const std::string& verb) {
  static const std::map<std::string, size_t> arity = {
      {"mkdir", 1}, {"write", 3}, {"append", 4}, {"fill", 2}, {"chmod", 2}, {"chown", 3},
      {"symlink", 2}, {"unlink", 1}, {"rmdir", 1}, {"rename", 2}, {"sync", 0}};
  auto it = arity.find(verb);
  if (it == arity.end()) throw std::runtime_error("unknown aging verb: " + verb);
  return it->second;
}

}  // namespace

std::string FormatPlan(const std::vector<AgingOp>& plan) {
  std::string out;
  for (const AgingOp& op : plan) {
    if (op.args.size() != Arity(op.verb)) throw std::runtime_error("wrong arguments for " + op.verb);
    out += op.verb;
    for (size_t i = 0; i < op.args.size(); ++i) {
      out += " " + (IsPath(op.verb, i) ? hpfs_builder::EscapePath(op.args[i]) : op.args[i]);
    }
    out += "\n";
  }
  return out;
}

std::vector<AgingOp> ParsePlan(const std::string& text) {
  std::vector<AgingOp> plan;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Blank lines are skipped.
    if (line.empty()) continue;
    std::istringstream words(line);
    AgingOp op;
    words >> op.verb;
    std::string word;
    while (words >> word) op.args.push_back(IsPath(op.verb, op.args.size()) ? hpfs_builder::UnescapePath(word) : word);
    if (op.args.size() != Arity(op.verb)) throw std::runtime_error("bad plan line: " + line);
    plan.push_back(op);
  }
  return plan;
}

}  // namespace sorvane::kernel_oracle
