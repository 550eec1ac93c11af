// The two resize dialogues: R moves the partition's end, S (extended partition) moves its start.
#include <algorithm>
#include <functional>
#include <optional>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "frontend/typed_megabytes.h"
#include "text/console.h"
#include "text/dialogue_steps.h"
#include "text/operation_dialogues.h"
#include "text/program_state.h"
#include "text/screens.h"

namespace {

constexpr const char* kCancelledText = "\nResize operation cancelled!\n";
constexpr const char* kConfirmPrompt = "\nPress 'R' to begin Resize or 'C' to Cancel (R/C): ";

// The title, "Current partition size ..." with the room on the side that moves (up to roomEnd), the
// valid range and the typed size. A size above the range, where growBlocked says why the partition cannot
// grow, is answered with that code's message. Answers 0 with the typed megabytes in *typed (and OpKind
// set), or the code that ended the dialogue: 7 (cancelled, its text printed) or 952 (shown).
[[nodiscard]] int ReadNewSize(const char* title, const char* roomLabel, const SizeRange& range, uint64_t roomEnd,
                              int growBlocked,
                uint64_t current, double* typed) {
  const double minMb = ShownMegabytes(range.Min), maxMb = ShownMegabytes(range.Max);
  const double curMb = ShownMegabytes(current);
  PrintTitleBlock(title);
  ConPrint("Current partition size: %.1f MB %s: %.1f MB\n", curMb, TranslateText(roomLabel),
           SectorsToMegabytes(Room(roomEnd, current)));
  ConPrint("Valid range: %.1f - %.1f (MB)\n\n", minMb, maxMb);
  ConPrint("%s", TranslateText("Enter a new partition size or 'C' to Cancel: "));
  for (;;) {
    const std::string answer = ReadAnswer();
    if (AnswerLetter(answer) == 'C') {
      ConPrint("%s", TranslateText(kCancelledText));
      return kCancelled;
    }
    const std::optional<double> value = ParseMegabytes(answer);
    if (value && *value >= minMb && *value <= maxMb) {
      *typed = *value;
      break;
    }
    if (value && *value > maxMb && growBlocked != 0) {
      ConPrint("%s", TranslateText(MessageText(growBlocked)));
      ConPrint("%s", TranslateText(" - Enter a new size or 'C': "));
      continue;
    }
    ConPrint("%s", TranslateText("Size not in range or Invalid entry - Enter a new size or 'C': "));
  }
  if (*typed == curMb) return Shown(kValueUnchanged);
  OpKind = *typed < curMb ? kOpKindShrink : kOpKindGrow;
  return 0;
}

// A size the grid moved past the current size to the other side changes nothing in the asked
// direction: it becomes the current size.
uint64_t KeepDirection(uint64_t size, uint64_t current, bool shrink) {
  if (shrink) return size < current ? size : current;
  return size > current ? size : current;
}

// The end both resize dialogues share: 953 when the grid undid the change; the confirmation and the
// in-use check (the cancel text when either says no); the progress title and the engine operation.
[[nodiscard]] int ConfirmAndRun(pi* p, bool unchanged, uint64_t size, const char* roomLabel, uint64_t roomSects,
                  uint64_t current, const std::function<int()>& operation) {
  if (unchanged) return Shown(kChangeTooSmall);
  PrintFramedLine("  --- Resize Confirmation ---\n");
  PrintWillBe("New Size", size);
  PrintWillBe(roomLabel, roomSects);
  ConPrint("%s", TranslateText(kConfirmPrompt));
  if (ReadLetter("RC", kConfirmPrompt) == 'C' || !PreOperationCheck(p)) {
    ConPrint("%s", TranslateText(kCancelledText));
    return kCancelled;
  }
  PrintTitleBlock("Resizing Progress");
  ConPrint("%s %.1f ", TranslateText("Resizing partition from "), ShownMegabytes(current));
  ConPrint("%s %.1f\n\n", TranslateText("to"), SectorsToMegabytes(size));
  return RunEngineOperation(p, operation);
}

}  // namespace

int RunResize() {
  pi* p = SelectedPartition();
  if (!p) return kPartitionNotFound;
  ResizeLimits limits{};
  if (int rc = Shown(enGetResizeLimits(p, &limits))) return rc;
  const SizeRange range{limits.MinSects, limits.MaxSects};
  const uint64_t current = p->NumSects;
  // A partition that cannot grow still shows the free space after it; the dialogue says why.
  const uint64_t roomEnd = limits.GrowBlocked != 0 ? std::max<uint64_t>(range.Max, p->MaxSects) : range.Max;
  double typed = 0;
  if (int rc = ReadNewSize("Resize Partition", "Free Space After", range, roomEnd, limits.GrowBlocked, current,
                           &typed)) {
    return rc;
  }
  // Within the limits before the grid rounding (so that the engine gets a 32-bit size) and after it.
  uint64_t size = range.Clamp(MegabytesToSectors(typed));
  size = range.Clamp(enRoundSize(p, static_cast<uint32_t>(size), kRoundNearest));
  size = KeepDirection(size, current, OpKind == kOpKindShrink);
  return ConfirmAndRun(p, size == current, size, "Free Space After", Room(roomEnd, size), current,
                       [&] { return enResize(p, static_cast<uint32_t>(size)); });
}

int RunResizeLeft() {
  pi* p = SelectedPartition();
  if (!p) return kPartitionNotFound;
  MoveLimits limits{};
  if (int rc = Shown(enGetMoveLimits(p, &limits))) return rc;
  const uint64_t current = p->NumSects;
  const uint64_t end = PiEnd(*p);
  const SizeRange range = LeftBoundarySizes(*p, limits);
  double typed = 0;
  if (int rc = ReadNewSize("Resize Partition Left Boundary", "Free Space Before", range, range.Max, 0, current,
                           &typed)) {
    return rc;
  }
  // The same limits before and after the grid rounding of the new start.
  uint64_t size = range.Clamp(MegabytesToSectors(typed));
  const uint64_t rounded = enRoundStart(p, static_cast<uint32_t>(end - size), kRoundNearest);
  size = range.Clamp(Room(end, rounded));
  size = KeepDirection(size, current, OpKind == kOpKindShrink);
  const uint64_t start = end - size;
  return ConfirmAndRun(p, start == p->StartSect, size, "Free Space Before", Room(range.Max, size), current,
                       [&] { return enMove(p, static_cast<uint32_t>(start)); });
}
