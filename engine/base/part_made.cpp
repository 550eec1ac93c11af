/*
 * Holds the latest noted PartMade in one static: noting logs and replaces it, taking returns it
 * and leaves it empty.
 */
#include "engine/base/part_made.h"

#include <utility>

#include "engine/base/diagnostics.h"

namespace {

PartMade& Noted() {
  static PartMade noted;
  return noted;
}

}  // namespace

void NotePartMade(PartMade part) {
  DebugPrint("Made in part: %s; %s\n", part.Made.c_str(), part.NotMade.c_str());
  Noted() = std::move(part);
}

PartMade TakePartMade() { return std::exchange(Noted(), PartMade{}); }
