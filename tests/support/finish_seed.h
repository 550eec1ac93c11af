// The marked state of a crash image as an input of the finisher's fuzz target (fuzz_finish_record.cpp):
// the disk's size and geometry, then every sector a finisher reads to decide (the tables, the marked
// entries' first and last sectors, the records and the journals and displaced sectors they name), each as
// its sector number and its bytes. Crash replays hand their images here; with SORVANE_FINISH_SEEDS naming a
// directory, the first image of each kind of record is written there (tests/fuzz/seeds/make-finish-seeds.sh).
// Test-only.
#pragma once

#include <string>

void SaveFinishSeed(const std::string& image);
