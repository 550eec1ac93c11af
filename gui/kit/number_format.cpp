/*
 * Converts between doubles and the grouped text that number fields show, and formats dates month
 * first.
 */
#include "gui/kit/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "gui/kit/codes.h"

namespace sorvane::kit {

std::string FormatNumber(double value, unsigned numberFlags) {
  const int decimals = numberFlags == kNumberOneDecimal ? 1 : 0;
  char plain[64];
  // %.*f rounds to 0 or 1 decimal first, so the grouping below works on digits that are already
  // rounded.
  std::snprintf(plain, sizeof plain, "%.*f", decimals, value);
  std::string text = plain;
  const bool negative = !text.empty() && text[0] == '-';
  std::string digits = negative ? text.substr(1) : text;
  const size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : digits.substr(point);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: "1234567"
    // yields "1,234,567".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  // A value that rounds to zero keeps no sign: "-0.0" is not a quantity anyone typed.
  const bool zero = std::fabs(value) * (decimals ? 10 : 1) < 0.5;
  // The zero test uses the value itself: -0.04 with one decimal prints "-0.0", but 0.4 < 0.5, so
  // the answer is "0.0".
  return (negative && !zero ? "-" : "") + grouped + fraction;
}

std::optional<double> ParseNumber(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  text = text.substr(begin, end - begin);
  std::string plain;
  bool digits = false, point = false;
  // A minus counts only as the first character after trimming, and commas are dropped only after a
  // digit and before the point: "1,234.5" parses, while ",5" and "1.2,3" answer nothing.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-' && i == 0) {
      plain += c;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      plain += c;
    } else if (c == ',' && digits && !point) {
      // A grouping separator between digits of the whole part.
    } else if (c == '.' && !point) {
      point = true;
      plain += c;
    } else {
      return std::nullopt;
    }
  }
  // A lone "-" or "." holds no digits and answers nothing.
  if (!digits) return std::nullopt;
  double value = 0;
  const auto [last, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // from_chars must take up the whole of the cleaned text; an error it reports, such as an
  // out-of-range value, also answers nothing.
  if (error != std::errc() || last != plain.data() + plain.size()) return std::nullopt;
  return value;
}

std::string FormatDate(int year, int month, int day) {
  char text[48];
  // Zero-padded, month first: (5, 3, 7) gives "03/07/0005".
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
  return text;
}

}  // namespace sorvane::kit
