/*
 * Turns long-name characters into code page 850 and assembles a long name from entries that arrive
 * highest piece first. Each piece is checked against the one before and the shared checksum, and
 * the short entry that follows must close the run with a matching checksum.
 */
#include "engine/fat/fat_long_name.h"

#include <cstring>

#include "engine/base/diagnostics.h"

namespace {

// Code page 850, bytes 0x80-0xFF, as UCS-2.
constexpr uint16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

char LongNameCharTo850(uint16_t c) {
  // Characters above 0xFF have no byte here; the 0 makes the collector drop the run.
  if (c >= 0x100) return 0;
  // Control characters other than backspace, tab, LF and CR, and the range 0x7F-0x9F, show as '_'.
  if ((c < 0x20 && c != 8 && c != 9 && c != 10 && c != 13) || (c >= 0x7F && c <= 0x9F)) return '_';
  if (c < 0x80) return static_cast<char>(c);
  // Latin-1 characters are looked up in the table; one the code page lacks shows as '_'.
  for (int i = 0; i < 128; ++i) {
    if (kCp850High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '_';
}

int LongNameCollector::Collect(const DirEntry& entry, bool logPair) {
  if (!entry.IsLongName()) {
    // The short entry completes the name only when the piece stored last was number 1 and its name
    // checksum matches the pieces' checksum.
    if (state_ != kCollecting || expected_ != 1 || ShortNameChecksum(entry.Name11()) != checksum_) return Break();
    if (logPair) DebugPrint("\nSFN: [%11.11s]  LFN: [%s]\n", reinterpret_cast<const char*>(entry.Name11()), name_);
    state_ = kComplete;
    return kComplete;
  }
  const int number = entry.Sequence() & 0x3F;
  const bool last = (entry.Sequence() & DirEntry::kLastPiece) != 0;
  // A piece flagged last starts a fresh name and sets the checksum; any other piece must be
  // numbered one below the piece before, e.g. 3 (flagged), then 2, then 1.
  if (last) {
    checksum_ = entry.LongNameChecksum();
    std::memset(name_, 0, sizeof name_);
  } else if (state_ != kCollecting || --expected_ != number) {
    return Break();
  }
  if (number < 1 || number > kMaxPieces || entry.LongNameType() != 0 || entry.LongNameChecksum() != checksum_) {
    return Break();
  }
  expected_ = number;
  // Piece n fills characters (n - 1) * 13 onward, e.g. piece 2 starts at offset 13.
  char* at = name_ + (number - 1) * 13;
  for (int i = 0; i < 13; ++i) {
    const uint16_t c = entry.LongNameChar(i);
    if (c == 0) {
      // Only the piece flagged last may end early; the rest of its slot stays zero from the
      // memset, which ends the name.
      if (!last) return Break();
      break;
    }
    const char shown = LongNameCharTo850(c);
    if (shown == 0) return Break();
    at[i] = shown;
  }
  state_ = kCollecting;
  return kCollecting;
}
