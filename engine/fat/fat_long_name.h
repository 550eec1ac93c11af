// Collects a VFAT long name from the run of long-name entries in front of a short entry.
#pragma once

#include <cstdint>

#include "engine/fat/fat_dir_entry.h"

class LongNameCollector {
 public:
  enum : int { kNone = 0, kCollecting = 1, kComplete = 2 };
  static constexpr int kMaxPieces = 20;

  // A long-name entry answers 1 when it continues the run, 0 when it breaks it. A short entry answers 2
  // when the run before it is whole and carries its checksum (the long name is then Name()), else 0.
  int Collect(const DirEntry& entry, bool logPair);
  bool Collecting() const { return state_ == kCollecting; }
  void Reset() { state_ = kNone; }
  // The long name in code page 850, zero-terminated.
  const char* Name() const { return name_; }

 private:
  int Break() {
    state_ = kNone;
    return kNone;
  }
  int state_ = kNone;
  int expected_ = 0;  // number of the piece stored last
  uint8_t checksum_ = 0;
  char name_[kMaxPieces * 13 + 1] = {};
};

// A long-name character as code page 850 shows it; 0 for characters outside ISO 8859-1.
char LongNameCharTo850(uint16_t c);
