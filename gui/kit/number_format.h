// Numbers and dates as the kit writes them: thousands grouped with ',', one decimal with '.', dates as
// month/day/year with the full year.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::kit {

// The value written with the format's decimals (kNumberInteger: none, kNumberOneDecimal: one), rounded
// to nearest, and its integer part grouped by thousands: 1234567 -> "1,234,567", 2048.25 -> "2,048.3".
std::string FormatNumber(double value, unsigned numberFlags);

// A number as a user may type it: optional blanks around it, an optional '-', digits that may be grouped
// with ',', and at most one '.' with digits after it. Anything else is not a number.
std::optional<double> ParseNumber(std::string_view text);

// A calendar date with its full year: 03/14/2024. Fields outside their ranges are written as they are.
std::string FormatDate(int year, int month, int day);

}  // namespace sorvane::kit
