/*
 * The recorder is created before the engine opens, so that it wraps the devices the engine opens.
 * The engine is then opened on the image through an argument vector, the FAT record at start is
 * handed to change, and the engine is closed. The result is the writes that reached disk 0.
 * Failures are reported through non-fatal checks, so the close still runs.
 */
#include "tests/support/recorded_change.h"

#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"

std::vector<RecordedWrite> RecordedChangeOfFatVolume(const std::string& image, uint32_t start,
                                                     const std::function<int(pi* volume)>& change) {
  WriteRecorder recorder;
  std::vector<std::string> args{"sorvane-test", image};
  std::vector<char*> argv;
  // argv points into the strings in args, which outlive the open, and ends with a null pointer as
  // main's argv does.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pending = 0;
  EXPECT_EQ(enOpen(kArgVector, nullptr, static_cast<int>(args.size()), argv.data(), &pending, 2), kOk);
  DiskInfo* disk = nullptr;
  pi* volume = nullptr;
  if (enGetDiskList(&disk) == 0 && disk != nullptr) {
    for (pi* p = disk->FirstPi; p != nullptr; p = p->Next) {
      // When several records match, the last one in the list is used.
      if (p->StartSect == start && p->FsKind == kKindFat) volume = p;
    }
  }
  EXPECT_NE(volume, nullptr) << "no FAT volume is listed at sector " << start;
  if (volume != nullptr) {
    EXPECT_EQ(change(volume), kOk);
  }
  // Under the BIOS rules a volume with a drive letter that changed asks for a restart.
  const int closed = enClose();
  EXPECT_TRUE(closed == kOk || closed == kMustReboot) << closed;
  // Only writes the device answered with 0 are returned.
  return recorder.landed();
}
