/*
 * Holds the engine library's process-wide state in one function-local static and exposes it
 * through plain accessors. The break and end flags live apart as sig_atomic_t, so a signal handler
 * can set them. A break is consumed by the first kvTestBreak that sees it, while an end request
 * stays until it is cleared.
 */
#include "engine/base/library_state.h"

#include <algorithm>
#include <csignal>

#include "engine/api/result_codes.h"
#include "engine/base/platform.h"
#include "engine/base/sector_bytes.h"

namespace {

enum : uint8_t { kLibOpen = 0x01, kLibRestart = 0x02, kLibIgnoreTableErrors = 0x04 };

struct LibraryState {
  uint8_t flags = 0;
  DiskInfo disks[kMaxDisks] = {};
  DiskInfo* first = nullptr;
  SectorBytes tableBuffer{};
  std::vector<std::string> disksNeedingRestart;
  // Raised by NoteListRead each time the disk list is read; never reset here.
  uint64_t listReadings = 0;
};

LibraryState& Lib() {
  static LibraryState state;
  return state;
}

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t end_flag = 0;

void SetFlag(uint8_t flag, bool on) {
  if (on) {
    Lib().flags |= flag;
  } else {
    Lib().flags &= static_cast<uint8_t>(~flag);
  }
}

}  // namespace

uint64_t ListReadings() { return Lib().listReadings; }
void NoteListRead() { ++Lib().listReadings; }

bool LibraryIsOpen() { return (Lib().flags & kLibOpen) != 0; }
bool IgnoreTableErrors() { return (Lib().flags & kLibIgnoreTableErrors) != 0; }
bool RestartNeeded() { return (Lib().flags & kLibRestart) != 0; }
uint8_t* TableBuffer() { return Lib().tableBuffer.data(); }
DiskInfo* DiskArray() { return Lib().disks; }
DiskInfo* FirstDisk() { return Lib().first; }
void SetFirstDisk(DiskInfo* disk) { Lib().first = disk; }

void SetLibraryOpen(bool open) { SetFlag(kLibOpen, open); }
void SetIgnoreTableErrors(bool ignore) { SetFlag(kLibIgnoreTableErrors, ignore); }

void NoteRestartNeeded(const std::string& disk) {
  LibraryState& l = Lib();
  l.flags |= kLibRestart;
  // Each disk is named once, however often it needs a restart.
  if (std::find(l.disksNeedingRestart.begin(), l.disksNeedingRestart.end(), disk) == l.disksNeedingRestart.end()) {
    l.disksNeedingRestart.push_back(disk);
  }
}

const std::vector<std::string>& DisksNeedingRestart() { return Lib().disksNeedingRestart; }

// kLibOpen and kLibIgnoreTableErrors are dropped; the restart flag, if set, survives the close.
void KeepOnlyRestartFlag() { Lib().flags = RestartNeeded() ? kLibRestart : 0; }

void BreakSignalHandler(int kind) {
  break_flag = 1;
  if (kind == sorvane::kBreakEnd) end_flag = 1;
}

bool EndRequested() { return end_flag != 0; }
void ClearEndRequest() { end_flag = 0; }

int kvTestBreak() {
  if (break_flag != 0) {
    // Clearing the flag means one break cancels one operation; the next test answers kOk again.
    break_flag = 0;
    return kCancelled;
  }
  return kOk;
}
