/*
 * Runs the engine's FAT vacating on a disk image and reads the outcome back from the raw FAT,
 * without the engine. WithLoadedFat opens an engine session on the image, opens a handle on its
 * FAT partition, loads the FAT, hands both to a callback, then frees the FAT and closes the handle
 * in that order; VacateOnImage is that with FatVacate as the callback. VacateSettings sets the
 * engine's batch size when built and sets 0 when destroyed.
 */
#include "tests/fat_resize/vacate_fixtures.h"

#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"

int WithLoadedFat(const std::string& image, const std::function<int(int handle, FatParms* parms)>& vacate) {
  EngineSession engine({image});
  if (engine.openCode() != kOk) return engine.openCode();
  pi* p = FatPartition();
  if (p == nullptr) return -1;
  int handle = -1;
  if (int rc = kvLogOpen(p, &handle)) return rc;
  FatParms parms{};
  int rc = LoadFat(p, &parms);
  if (rc == kOk) rc = vacate(handle, &parms);
  // The FAT is freed whether loading or the callback failed, and before the handle is closed.
  FreeFatParms(&parms);
  const int closed = kvLogClose(handle);
  // A failed load or callback wins over the close; the close's code is answered only when
  // everything before it succeeded.
  return rc != kOk ? rc : closed;
}

int VacateOnImage(const std::string& image, uint32_t first, uint32_t last) {
  return WithLoadedFat(image, [&](int handle, FatParms* parms) { return FatVacate(handle, parms, first, last); });
}

uint32_t UsedClustersOnDisk(const FatDisk& disk, uint32_t first, uint32_t last) {
  const RawFatLayout l = ReadRawLayout(disk);
  // These are the FAT12 and FAT16 bad-cluster marks; a bad cluster counts as not used.
  const uint32_t bad = l.fatBits == 12 ? 0xFF7 : 0xFFF7;
  uint32_t used = 0;
  // Cluster numbers start at 2, so clusters + 2 bounds the loop and clamps a range past the last
  // cluster.
  for (uint32_t c = first; c <= last && c < l.clusters + 2; ++c) {
    const uint32_t v = GetRawFat(disk, l, c);
    if (v != 0 && v != bad) ++used;
  }
  return used;
}

uint32_t ReservedMarksOnDisk(const FatDisk& disk) {
  const RawFatLayout l = ReadRawLayout(disk);
  uint32_t marks = 0;
  for (uint32_t copy = 0; copy < l.fats; ++copy) {
    // Counts the value 1 across every FAT copy, not only copy 0.
    for (uint32_t c = 2; c < l.clusters + 2; ++c) marks += GetRawFat(disk, l, c, copy) == 1 ? 1 : 0;
  }
  return marks;
}

void VacateSettings::Set(uint32_t batchBytes) {
  SetVacateBatchBytes(batchBytes);
}

VacateSettings::~VacateSettings() { Set(0); }
