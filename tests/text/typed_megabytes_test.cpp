// Megabyte values as the dialogues read them from a typed line.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/typed_megabytes.h"

namespace {

TEST(TypedMegabytes, OnlyAWholeDecimalNumberIsAValue) {
  struct Case {
    std::string Line;
    std::optional<double> Value;
  } cases[] = {
      {"250", 250.0},       {"  250.5\t", 250.5}, {".5", 0.5},          {"7.", 7.0},
      {"0000012.25", 12.25}, {"0", 0.0},          {"", std::nullopt},  {"   ", std::nullopt},
      {".", std::nullopt},  {"1.2.3", std::nullopt}, {"-5", std::nullopt}, {"+5", std::nullopt},
      {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"250 MB", std::nullopt}, {"1,024.0", std::nullopt}, {"2 5", std::nullopt}, {"c", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMegabytes(c.Line), c.Value) << "'" << c.Line << "'";
  // As many digits as a line holds still give a finite value.
  EXPECT_EQ(ParseMegabytes(std::string(79, '9')).has_value(), true);
}

TEST(TypedMegabytes, SectorsAreTruncatedAndNeverWrap) {
  EXPECT_EQ(MegabytesToSectors(0.1), 204u);
  EXPECT_EQ(MegabytesToSectors(29.6), 60620u);
  EXPECT_EQ(MegabytesToSectors(2097152.0), uint64_t{1} << 32);  // one past the largest 32-bit count
  EXPECT_EQ(MegabytesToSectors(1e77), UINT64_MAX);
  EXPECT_EQ(MegabytesToSectors(0), 0u);
  EXPECT_EQ(MegabytesToSectors(-3), 0u);
}

}  // namespace
