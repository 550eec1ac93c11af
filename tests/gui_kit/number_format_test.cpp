// Numbers grouped by thousands with the format's decimals, typed numbers, and dates with the full year.
#include <gtest/gtest.h>

#include "gui/kit/codes.h"
#include "gui/kit/number_format.h"

namespace sorvane::kit {
namespace {

TEST(NumberFormat, GroupsThousandsWithTheFormatsDecimals) {
  struct Case {
    double value;
    unsigned flags;
    const char* text;
  };
  const Case cases[] = {
      {0, kNumberInteger, "0"},
      {12, kNumberInteger, "12"},
      {999, kNumberInteger, "999"},
      {1000, kNumberInteger, "1,000"},
      {1234567, kNumberInteger, "1,234,567"},
      {4294967295.0, kNumberInteger, "4,294,967,295"},
      {-1234, kNumberInteger, "-1,234"},
      {0, kNumberOneDecimal, "0.0"},
      {0.04999999, kNumberOneDecimal, "0.0"},
      {1.0499, kNumberOneDecimal, "1.0"},
      {2048.26, kNumberOneDecimal, "2,048.3"},
      {2048.25, kNumberOneDecimal, "2,048.2"},  // an exact tie rounds as printf does, like the text program
      {999.96, kNumberOneDecimal, "1,000.0"},
      {2097152.0, kNumberOneDecimal, "2,097,152.0"},
      // A megabyte figure as the front ends compute it: sectors / 2048 + 0.04999999.
      {204800 * 0.00048828125 + 0.04999999, kNumberOneDecimal, "100.0"},
      {204801 * 0.00048828125 + 0.04999999, kNumberOneDecimal, "100.1"},
      {-0.04, kNumberOneDecimal, "0.0"},
      {-1500.5, kNumberOneDecimal, "-1,500.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value, c.flags), c.text) << c.value;
}

TEST(NumberFormat, ReadsWhatAUserTypesAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"12", 12.0},
      {" 12.5 ", 12.5},
      {"1,234.5", 1234.5},
      {"1234,5", 12345.0},  // a separator between whole digits is grouping, never a decimal point
      {".5", 0.5},
      {"-3", -3.0},
      {"0.0", 0.0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {",5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.5,0", std::nullopt},
      {"12a", std::nullopt},
      {"1e3", std::nullopt},
      {"--1", std::nullopt},
      {"1-", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberFormat, DatesCarryTheFullYear) {
  struct Case {
    int year, month, day;
    const char* text;
  };
  const Case cases[] = {
      {1970, 1, 1, "01/01/1970"},
      {1999, 12, 31, "12/31/1999"},
      {2000, 1, 1, "01/01/2000"},
      {2024, 3, 14, "03/14/2024"},
      {1970 + 255, 256, 255, "256/255/2225"},  // fields from a damaged volume are shown as they are
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDate(c.year, c.month, c.day), c.text);
}

}  // namespace
}  // namespace sorvane::kit
