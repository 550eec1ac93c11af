// A change that stopped after a part of it that stands on its own was made: a logical partition's move
// toward the disk's start first moves the extended partition's start, which stays moved when the move of the
// partition itself is undone. The mover notes both halves; the change's entry point tells the user.
#pragma once

#include <string>

struct PartMade {
  std::string Made;     // "the extended partition's start was moved to sector N"
  std::string NotMade;  // "the logical partition was not moved"
};

void NotePartMade(PartMade part);
// What was noted since the last call (both empty when nothing); clears it.
PartMade TakePartMade();
