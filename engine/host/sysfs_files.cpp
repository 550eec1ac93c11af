/*
 * Reads a file's first line and parses it as a whole unsigned decimal number. An unreadable file,
 * an empty line, an overflow or any trailing character gives nullopt.
 */
#include "engine/host/sysfs_files.h"

#include <charconv>
#include <fstream>

namespace sorvane::host {

std::optional<std::string> ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::optional<uint64_t> ReadNumber(const std::string& path) {
  const auto line = ReadFirstLine(path);
  if (!line) return std::nullopt;
  uint64_t value = 0;
  const char* end = line->data() + line->size();
  const auto [stop, error] = std::from_chars(line->data(), end, value);
  // A line such as "512 " fails because parsing stops before the space, and "" fails because
  // nothing was parsed.
  if (error != std::errc() || stop == line->data() || stop != end) return std::nullopt;
  return value;
}

}  // namespace sorvane::host
