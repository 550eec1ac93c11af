/*
 * Checks a typed line character by character before from_chars reads it, then scales megabytes to
 * sectors.
 */
#include "frontend/typed_megabytes.h"

#include <charconv>
#include <cmath>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<double> ParseMegabytes(std::string_view line) {
  size_t begin = 0, end = line.size();
  while (begin < end && IsBlank(line[begin])) ++begin;
  while (end > begin && IsBlank(line[end - 1])) --end;
  const std::string_view number = line.substr(begin, end - begin);
  size_t digits = 0, points = 0;
  // This scan rejects a leading minus, which from_chars would accept, as well as a lone "." with
  // no digit.
  for (char c : number) {
    if (IsDigit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  // The end check refuses a partial read. A digit run too long for a double fails through error or
  // isfinite.
  if (error != std::errc() || at != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

uint64_t MegabytesToSectors(double megabytes) {
  // The negated comparison also sends NaN, as well as zero and negatives, to 0.
  if (!(megabytes > 0)) return 0;
  const double sectors = megabytes * 2048.0;
  // Converting a double at or above 2^64 to uint64_t is undefined, so such values are capped
  // first. For example, 1.5 megabytes give 3072 sectors.
  if (sectors >= 18446744073709551616.0) return UINT64_MAX;  // 2^64: far beyond any disk
  return static_cast<uint64_t>(sectors);
}
