// Resizes that another program writes to just before they hold the disk: a file it adds where the resize
// must take care of it, or hot fixes or spare dirblks it takes into use, which no resize may meet. Between the resize's
// start and its hold, the write changes the volume the resize was asked about.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/hpfs/hpfs_fixtures.h"

// What the other program writes: a new file (at fileAt), or a spare block that counts replaced sectors or
// spare dirblks in use.
enum class OtherWrite { NewFile, HotFixes, SpareDirblks };

struct HoldCase {
  std::string name;
  bool grow;
  uint32_t sectors;  // the volume's before the resize
  uint32_t newSize;
  OtherWrite write;
  uint32_t fileAt;
  int code;  // what the resize answers
};

inline void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

std::vector<HoldCase> HoldCases();

struct HeldResize {
  // The resized disk, with the layout and figures of the volume the other program left.
  HpfsDisk disk;
  int code = -1;
  int holds = 0;            // the holds the resize asked for
  uint32_t written = 0;     // the sectors the other program wrote
  std::string afterWrite;   // the image's digest just after the other program's write
  std::string treeWritten;  // TreeDigest of the volume the other program left
};

// Builds the case's volume in dir and resizes it, the other program writing when the resize first asks to
// hold the disk.
HeldResize ResizeWithWriteBeforeHold(const TempDir& dir, const HoldCase& c);
