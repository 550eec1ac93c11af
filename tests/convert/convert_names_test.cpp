// The naming and time rules of the conversion, and the code-page sectors of a new volume.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/convert/convert_layout.h"
#include "engine/convert/convert_names.h"
#include "engine/hpfs/hpfs_code_pages.h"

namespace {

TEST(ConvertNames, ShortNameRule) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"A.B.C", 0x40},   {".ABC", 0x40},  {"ABCDEFGHI", 0x40}, {"ABC.DEFG", 0x40}, {"A+B", 0x40},
      {"ABC.", 0},       {"abc.txt", 0},  {"A B.TXT", 0},      {"ABCDEFGH.TXT", 0}, {"NAME", 0},
      {"X\x7F\x80.\xFE", 0}, {"A\xFF", 0x40}, {"A[1]", 0x40}, {"Long File Name Document.txt", 0x40},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ValidShortName(name), expected) << name;
}

TEST(ConvertNames, FatStampsBecomeSecondsSince1970) {
  auto date = [](int y, int m, int d) { return static_cast<uint16_t>((y - 1980) << 9 | m << 5 | d); };
  auto time = [](int h, int m, int s) { return static_cast<uint16_t>(h << 11 | m << 5 | s / 2); };
  EXPECT_EQ(DosTimeToSeconds(date(1980, 1, 1), 0), 315532800u);
  EXPECT_EQ(DosTimeToSeconds(date(2000, 2, 29), time(12, 0, 0)), 951825600u);
  EXPECT_EQ(DosTimeToSeconds(date(2100, 3, 1), 0), 4107542400u);
  EXPECT_EQ(DosTimeToSeconds(date(2024, 12, 31), time(23, 59, 58)), 1735689598u);
}

TEST(ConvertNames, ClashingNamesGetTheNextSuffix) {
  const std::pair<std::string, std::string> cases[] = {
      {"README.TXT", "README!1.TXT"}, {"README!1.TXT", "README!2.TXT"}, {"NOTES", "NOTES!1"},
      {"!5.TXT", "!6.TXT"},           {"12.TXT", "12!1.TXT"},           {"A!123.TXT", "A!123!1.TXT"},
      {"A!9", "A!10"},                {"a.b.c", "a!1.b.c"},
  };
  for (const auto& [from, to] : cases) {
    std::string name = from;
    EXPECT_EQ(NextClashName(&name), kOk) << from;
    EXPECT_EQ(name, to) << from;
  }
  std::string last = "X!99.TXT";
  EXPECT_EQ(NextClashName(&last), kNameExists);
  // A suffix never pushes a name past the 254 bytes HPFS readers take: the base gives way.
  std::string full = std::string(250, 'n') + ".txt";
  ASSERT_EQ(NextClashName(&full), kOk);
  EXPECT_EQ(full.size(), 254u);
  EXPECT_EQ(full.substr(full.size() - 6), "!1.txt");
  ASSERT_EQ(NextClashName(&full), kOk);
  EXPECT_EQ(full.size(), 254u);
  EXPECT_EQ(full.substr(full.size() - 6), "!2.txt");
}

// Short names marked lower-case are lowered through code page 850: accented capitals too, and every
// byte lowers to one that the volume's table upper-cases back to the same letter.
TEST(ConvertNames, LowerCaseThroughCodePage850) {
  const std::pair<uint8_t, uint8_t> cases[] = {
      {'A', 'a'},   {'Z', 'z'},   {'a', 'a'},   {'1', '1'},   {'~', '~'},
      {0xA5, 0xA4},  // Ñ ñ
      {0xE9, 0xA3},  // Ú ú
      {0x90, 0x82},  // É é
      {0x80, 0x87},  // Ç ç
      {0x8E, 0x84},  // Ä ä
      {0x9A, 0x81},  // Ü ü
      {0xA4, 0xA4},  // ñ stays
      {0xE1, 0xE1},  // ß has no capital in the table
      {0xB0, 0xB0},  // a line-drawing character
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(LowerCp850(from), to) << int{from};
  for (int c = 0; c < 256; ++c) {
    const uint8_t byte = static_cast<uint8_t>(c), lowered = LowerCp850(byte);
    EXPECT_EQ(CompareHpfsNames(&byte, 1, &lowered, 1), 0) << c << " lowers to another letter";
  }
}

// Names order as HPFS readers order them: upper-cased through code page 850, compared unsigned, a prefix
// first. Case variants and accented case variants are the same name.
TEST(ConvertNames, OrderFollowsTheCodePage850UpperCase) {
  auto cmp = [](const std::string& a, const std::string& b) {
    return CompareHpfsNames(reinterpret_cast<const uint8_t*>(a.data()), static_cast<uint32_t>(a.size()),
                            reinterpret_cast<const uint8_t*>(b.data()), static_cast<uint32_t>(b.size()));
  };
  EXPECT_EQ(cmp("readme.txt", "README.TXT"), 0);
  EXPECT_EQ(cmp("caf\x82", "CAF\x90"), 0);      // é and É
  EXPECT_EQ(cmp("\x84", "\x8E"), 0);            // ä and Ä
  EXPECT_LT(cmp("Z", "\x82"), 0);               // bytes above 127 sort after ASCII, unsigned
  EXPECT_LT(cmp("ABC", "ABCD"), 0);
  EXPECT_GT(cmp("b", "A"), 0);
  EXPECT_GT(cmp("[", "a"), 0);                  // 'a' compares as 'A' (0x41), below '[' (0x5B)
}

TEST(ConvertCodePages, TablesCarryTheirChecksums) {
  uint8_t sectors[1024];
  BuildCodePageSectors(sectors);
  HpfsCodePageInfo info(sectors);
  HpfsCodePageData data(sectors + 512);
  ASSERT_TRUE(info.SignatureValid());
  ASSERT_TRUE(data.SignatureValid());
  EXPECT_EQ(info.Count(), 2u);
  EXPECT_EQ(info.CodePage(0), 850);
  EXPECT_EQ(info.CodePage(1), 437);
  EXPECT_EQ(info.TableChecksum(0), 0xEF58E182u);
  EXPECT_EQ(info.TableChecksum(1), 0xD09DFFE3u);
  EXPECT_EQ(data.TableChecksum(0), 0xEF58E182u);
  EXPECT_EQ(data.TableChecksum(1), 0xD09DFFE3u);
  EXPECT_EQ(data.TableOffset(0), 26);
  EXPECT_EQ(data.TableOffset(1), 162);
  EXPECT_EQ(sectors[512 + 26 + 6 + (0x82 - 0x80)], 0x90);  // é upper-cases to É in the 850 table
}

}  // namespace
