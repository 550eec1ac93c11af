/*
 * Two helpers underlie the name rules: ShortNameChar rejects control bytes, 0xFF and the listed
 * punctuation, and Upper maps a to z arithmetically and bytes 128 to 254 through kUpperCp850,
 * while LowerCp850 inverts that table by searching it. DosTimeToSeconds counts whole days from
 * 1970 with its own leap-year rule. NextClashName reads an existing "!n" suffix and raises it. No
 * state is shared beyond the constant tables.
 */
#include "engine/convert/convert_names.h"

#include <cstdio>

#include "engine/api/result_codes.h"

// Indexed by byte - 0x80; Upper and LowerCp850 both read it.
const uint8_t kUpperCp850[128] = {
    0x80, 0x9A, 0x90, 0xB6, 0x8E, 0xB7, 0x8F, 0x80, 0xD2, 0xD3, 0xD4, 0xD8, 0xD7, 0xDE, 0x8E, 0x8F,
    0x90, 0x92, 0x92, 0xE2, 0x99, 0xE3, 0xEA, 0xEB, 0x59, 0x99, 0x9A, 0x9D, 0x9C, 0x9D, 0x9E, 0x9F,
    0xB5, 0xD6, 0xE0, 0xE9, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC7, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD1, 0xD1, 0xD2, 0xD3, 0xD4, 0x49, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE5, 0xE5, 0xE6, 0xE8, 0xE8, 0xE9, 0xEA, 0xEB, 0xED, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

const uint8_t kUpperCp437[128] = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

namespace {

bool ShortNameChar(uint8_t c) {
  if (c < 0x20 || c == 0xFF) return false;
  for (const char* p = "\"*+,/:;<=>?[\\]|"; *p != 0; ++p) {
    if (c == static_cast<uint8_t>(*p)) return false;
  }
  return true;
}

uint8_t Upper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 0x20);
  // 0xFF stays as it is, so the table is read only for 0x80 to 0xFE.
  if (c < 0x80 || c == 0xFF) return c;
  return kUpperCp850[c - 0x80];
}

bool LeapYear(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr uint32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kMaxClashSuffix = 99;

}  // namespace

// A name with no dot, or with a single dot and at most three characters after it, can be short.
// "README." passes with an empty extension, "." fails with an empty base, and "A.B.C" fails at the
// second dot.
uint8_t ValidShortName(const std::string& name) {
  constexpr uint8_t kLong = 0x40;
  const size_t dot = name.find('.');
  const size_t baseLength = dot == std::string::npos ? name.size() : dot;
  if (baseLength < 1 || baseLength > 8) return kLong;
  for (size_t i = 0; i < baseLength; ++i) {
    if (!ShortNameChar(static_cast<uint8_t>(name[i]))) return kLong;
  }
  if (dot == std::string::npos) return 0;
  const size_t extension = name.size() - dot - 1;
  if (extension > 3) return kLong;
  for (size_t i = dot + 1; i < name.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(name[i]);
    if (c == '.' || !ShortNameChar(c)) return kLong;
  }
  return 0;
}

uint8_t LowerCp850(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
  if (c < 0x80) return c;
  // Each upper-case letter of the table is the image of one other byte at most.
  for (int i = 0; i < 128; ++i) {
    // Entries that map to themselves are skipped, and the first other match is returned.
    if (kUpperCp850[i] == c && 0x80 + i != c) return static_cast<uint8_t>(0x80 + i);
  }
  return c;
}

uint32_t DosTimeToSeconds(uint16_t date, uint16_t time) {
  // Date: day in bits 0 to 4, month in 5 to 8, years since 1980 in 9 to 15. Time: two-second units
  // in 0 to 4, minutes in 5 to 10, hours in 11 to 15.
  const uint32_t day = date & 0x1F, month = (date >> 5) & 0x0F, years = date >> 9;
  const uint32_t halfSeconds = time & 0x1F, minutes = (time >> 5) & 0x3F, hours = time >> 11;
  // Years since 1970, since the FAT year counts from 1980.
  const uint32_t y = years + 10;
  uint64_t days = 365ull * y;
  // Adds one day for each leap year from 1970 through the year before the date's year.
  for (uint32_t year = 1970; year < 1970 + y; ++year) days += LeapYear(year) ? 1 : 0;
  // A month of 0 or above 12 adds no days.
  if (month >= 1 && month <= 12) days += kDaysBeforeMonth[month - 1];
  days += day;
  days -= 1;  // a day field of 0 counts as the day before the first
  // Example: 1 March 1980 gives y = 10, days = 3650 + 2 (1972, 1976) + 59 + 1 - 1 + 1 = 3712, so
  // 3712 × 86400 = 320716800 seconds.
  if (month >= 3 && month <= 12 && LeapYear(1970 + y)) days += 1;
  const uint64_t seconds = days * 86400 + hours * 3600ull + minutes * 60ull + 2ull * halfSeconds;
  return static_cast<uint32_t>(seconds);
}

int CompareHpfsNames(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength) {
  const uint32_t common = aLength < bLength ? aLength : bLength;
  for (uint32_t i = 0; i < common; ++i) {
    // Both bytes are upper-cased first, so "abc" and "ABC" compare equal and "abc" sorts before
    // "ABD".
    const uint8_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (aLength != bLength) return aLength < bLength ? -1 : 1;
  return 0;
}

int NextClashName(std::string* name) {
  std::string& n = *name;
  const size_t dot = n.find('.');
  // Only the first dot counts: for "A.B.C" the extension is ".B.C".
  const size_t extensionAt = dot == std::string::npos ? n.size() : dot;
  // Up to two digits right behind a '!' are the suffix of an earlier renaming.
  size_t at = extensionAt, digits = 0;
  // at > 1 keeps the first character out of the digits. "A!1" yields digit "1" behind '!' and
  // becomes "A!2". "FILE9.TXT" has no '!' in front of its 9 and becomes "FILE9!1.TXT".
  while (digits < 2 && at > 1 && n[at - 1] >= '0' && n[at - 1] <= '9') {
    --at;
    ++digits;
  }
  int number = 1;
  size_t baseEnd = extensionAt;
  if (digits > 0 && at > 0 && n[at - 1] == '!') {
    number = std::stoi(n.substr(at, digits)) + 1;
    baseEnd = at - 1;
  }
  // "X!99" would need 100 and is refused.
  if (number > kMaxClashSuffix) return kNameExists;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "!%d", number);
  std::string base = n.substr(0, baseEnd);
  std::string extension = n.substr(extensionAt);
  // The suffix is 2 or 3 bytes long, since the number is 1 to 99.
  const size_t fixed = std::string(suffix).size();
  // The suffix must stay: the base gives way first, then the end of the extension.
  while (base.size() + fixed + extension.size() > kHpfsMaxNameBytes && !base.empty()) base.pop_back();
  while (base.size() + fixed + extension.size() > kHpfsMaxNameBytes) extension.pop_back();
  n = base + suffix + extension;
  return kOk;
}
