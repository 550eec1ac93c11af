/*
 * Splits a command-line disk argument into a path and an optional heads/sectors geometry.
 * ParseDiskArgument looks for the last ':' and hands the text after it to GeometryFields. Only
 * digits '/' digits counts as geometry; anything else leaves the whole text as the path. The
 * numbers are bounded before the range check, and every failure comes back from Invalid as an
 * argument marked not valid, with its problem text.
 */
#include "engine/host/disk_arguments.h"

#include <optional>

namespace sorvane::host {
namespace {

constexpr uint32_t kMaxHeads = 255;
constexpr uint32_t kMaxSectsPerTrack = 63;

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value of a digit string, held at a ceiling above every valid value so long strings cannot overflow.
uint32_t BoundedValue(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Once past 100000 the value stays 100000, so value * 10 + 9 never exceeds 1000009 and cannot
    // wrap. The capped value still fails the range check: "99999999999" becomes 100000, which is
    // more than 255.
    if (value > 100000) return 100000;
  }
  return value;
}

// "HEADS/SECTORS" split in two, when the text has that form.
std::optional<std::pair<std::string_view, std::string_view>> GeometryFields(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view heads = text.substr(0, slash);
  std::string_view sects = text.substr(slash + 1);
  if (!AllDigits(heads) || !AllDigits(sects)) return std::nullopt;
  return std::make_pair(heads, sects);
}

DiskArgument Invalid(std::string path, std::string problem) {
  DiskArgument argument;
  argument.Path = std::move(path);
  argument.Valid = false;
  argument.Problem = std::move(problem);
  return argument;
}

}  // namespace

DiskArgument ParseDiskArgument(std::string_view text) {
  // Taking the last colon keeps earlier ones in the path. "a:b.img:16/63" gives path "a:b.img"
  // with 16 heads and 63 sectors, while "c:foo" has no geometry and stays a plain path.
  const std::size_t colon = text.rfind(':');
  const auto fields =
      colon == std::string_view::npos ? std::nullopt : GeometryFields(text.substr(colon + 1));
  if (!fields) {
    // Only text without geometry reaches here, so an empty text has no name at all.
    if (text.empty()) return Invalid("", "empty disk name");
    DiskArgument argument;
    argument.Path = std::string(text);
    return argument;
  }

  std::string path(text.substr(0, colon));
  if (path.empty()) return Invalid(std::string(text), "no disk name before the geometry");
  const uint32_t heads = BoundedValue(fields->first);
  const uint32_t sects = BoundedValue(fields->second);
  // A zero in either field fails here as well, as in "disk.img:0/63".
  if (heads < 1 || heads > kMaxHeads || sects < 1 || sects > kMaxSectsPerTrack) {
    return Invalid(std::string(text), "geometry must be HEADS/SECTORS with 1-255 heads and 1-63 sectors");
  }
  DiskArgument argument;
  argument.Path = std::move(path);
  argument.Heads = static_cast<uint16_t>(heads);
  argument.SectsPerTrack = static_cast<uint16_t>(sects);
  return argument;
}

}  // namespace sorvane::host
