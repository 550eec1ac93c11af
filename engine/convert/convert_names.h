// The naming and time rules of a FAT-to-HPFS conversion: which names are valid 8.3 names, how a FAT date
// and time become HPFS seconds, how names are ordered and compared in a new HPFS directory (through the
// volume's code page 850 upper-case table, as HPFS readers order them), and how a clashing name is renamed.
#pragma once

#include <cstdint>
#include <string>

// The longest name an HPFS volume holds: readers refuse a name of 255 bytes although the entry's length
// byte could count it.
constexpr uint32_t kHpfsMaxNameBytes = 254;

// Upper-case forms of the characters 128 to 255 in code pages 850 and 437.
extern const uint8_t kUpperCp850[128];
extern const uint8_t kUpperCp437[128];

// 0 for a valid 8.3 name, else 0x40 (the HPFS attribute of a long name).
uint8_t ValidShortName(const std::string& name);

// The lower-case form of a byte in code page 850: a to z for A to Z, and for a letter above 127 the byte
// the volume's 850 table upper-cases to it. Any other byte stays.
uint8_t LowerCp850(uint8_t c);

// Seconds since 1 January 1970 of a FAT date and time, taken as they are (no time zone).
uint32_t DosTimeToSeconds(uint16_t date, uint16_t time);

// Name order of the new volume: bytes upper-cased (a to z, 128 to 254 through the code page 850 table),
// compared unsigned; a name that is a prefix of another sorts first. <0, 0 or >0.
int CompareHpfsNames(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength);

// Gives a name that clashes in its directory the next "!n" suffix in front of its extension (README.TXT
// becomes README!1.TXT, README!1.TXT becomes README!2.TXT), shortening the base so that the name stays
// within kHpfsMaxNameBytes. 0, or 502 when the suffix would pass 99.
[[nodiscard]] int NextClashName(std::string* name);
