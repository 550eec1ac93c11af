#include "frontend/interrupted_changes.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"

namespace {

// The type a change gives a partition while it rewrites it; a change cut off there leaves it on the disk.
constexpr uint8_t kInProgressType = 0x3C;

// The marked partition starting at start on disk diskIndex (from 0) of the list as it is now, or null.
pi* MarkedPartition(DiskInfo* disks, size_t diskIndex, uint32_t start) {
  DiskInfo* d = disks;
  for (size_t i = 0; d != nullptr && i < diskIndex; ++i) d = d->Next;
  pi* p = d != nullptr ? d->FirstPi : nullptr;
  while (p != nullptr && !(p->SysType == kInProgressType && p->StartSect == start)) p = p->Next;
  return p;
}

}  // namespace

void OfferToFinishInterruptedChanges(OutcomeDisplay show) {
  DiskInfo* disks = nullptr;
  if (enGetDiskList(&disks) != 0) return;
  std::vector<std::pair<size_t, uint32_t>> marked;
  size_t index = 0;
  for (DiskInfo* d = disks; d != nullptr; d = d->Next, ++index) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (p->SysType == kInProgressType) marked.emplace_back(index, p->StartSect);
    }
  }
  // A finish may read the disk list again (an extended partition brings its logical partitions back), so
  // each partition is looked up afresh by its disk and start.
  for (const auto& [diskIndex, start] : marked) {
    if (enGetDiskList(&disks) != 0) return;
    pi* p = MarkedPartition(disks, diskIndex, start);
    if (p == nullptr) continue;
    const int rc = enFinishInterrupted(p);
    // The engine's own words come first: a code's message only follows them.
    const char* outcome = enFinishedChangeOutcome();
    if (*outcome != '\0') show(outcome);
    if (rc != kOk && rc != kCancelled && rc != kNotSupported) ShowErrorMessage(rc);
  }
}
