// The two resize dialogues: R moves the partition's end, S (extended partition) moves its start.
#include <algorithm>
#include <optional>

#include "engine/engine.h"
#include "engine/result_codes.h"
#include "text/console.h"
#include "text/dialogue_steps.h"
#include "text/messages.h"
#include "text/operation_dialogues.h"
#include "text/partition_rows.h"
#include "text/program_state.h"
#include "text/screens.h"
#include "text/typed_megabytes.h"

namespace {

constexpr const char* kCancelledText = "\nResize operation cancelled!\n";
constexpr const char* kConfirmPrompt = "\nPress 'R' to begin Resize or 'C' to Cancel (R/C): ";

struct SizeRange {
  uint64_t Min;
  uint64_t Max;
  // Every size below Min becomes Min, then every size above Max becomes Max.
  uint64_t Clamp(uint64_t size) const {
    if (size < Min) size = Min;
    if (size > Max) size = Max;
    return size;
  }
};

// "Current partition size ..." with the room on the side that moves, the valid range and the typed
// size. Answers the size in megabytes, or the code that ended the dialogue: 7 (cancelled, its text
// printed) or 952 (shown).
int ReadNewSize(const char* roomLabel, uint64_t roomSects, double minMb, double maxMb, double curMb, double* typed) {
  ConPrint("Current partition size: %.1f MB %s: %.1f MB\n", curMb, TranslateText(roomLabel),
           SectorsToMegabytes(roomSects));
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
    ConPrint("%s", TranslateText("Size not in range or Invalid entry - Enter a new size or 'C': "));
  }
  if (*typed == curMb) {
    ShowErrorMessage(kValueUnchanged);
    return kValueUnchanged;
  }
  OpKind = *typed < curMb ? kOpKindShrink : kOpKindGrow;
  return 0;
}

// A size the grid moved past the current size to the other side changes nothing in the asked
// direction: it becomes the current size.
uint64_t KeepDirection(uint64_t size, uint64_t current, bool shrink) {
  if (shrink) return size < current ? size : current;
  return size > current ? size : current;
}

// The confirmation of the new size, then the in-use check. True to go on; otherwise the cancel text is
// printed.
bool ConfirmResize(pi* p, uint64_t size, const char* roomLabel, uint64_t roomSects) {
  PrintFramedLine("  --- Resize Confirmation ---\n");
  PrintWillBe("New Size", size);
  PrintWillBe(roomLabel, roomSects);
  ConPrint("%s", TranslateText(kConfirmPrompt));
  const bool go = ReadLetter("RC", kConfirmPrompt) == 'R' && PreOperationCheck(p);
  if (!go) ConPrint("%s", TranslateText(kCancelledText));
  return go;
}

void PrintResizingTitle(double curMb, uint64_t size) {
  PrintTitleBlock("Resizing Progress");
  ConPrint("%s %.1f ", TranslateText("Resizing partition from "), curMb);
  ConPrint("%s %.1f\n\n", TranslateText("to"), SectorsToMegabytes(size));
}

}  // namespace

int RunResize() {
  pi* p = SelectedPartition();
  if (!p) return kPartitionNotFound;
  ResizeLimits limits{};
  if (int rc = enGetResizeLimits(p, &limits)) {
    ShowErrorMessage(rc);
    return rc;
  }
  const SizeRange range{limits.MinSects, limits.MaxSects};
  const uint64_t current = p->NumSects;
  const double curMb = ShownMegabytes(current);
  PrintTitleBlock("Resize Partition");
  double typed = 0;
  if (int rc = ReadNewSize("Free Space After", Room(range.Max, current), ShownMegabytes(range.Min),
                           ShownMegabytes(range.Max), curMb, &typed)) {
    return rc;
  }
  // Within the limits before the grid rounding (so that the engine gets a 32-bit size) and after it.
  uint64_t size = range.Clamp(MegabytesToSectors(typed));
  size = range.Clamp(enRoundSize(p, static_cast<uint32_t>(size), kRoundNearest));
  size = KeepDirection(size, current, OpKind == kOpKindShrink);
  if (size == current) {
    ShowErrorMessage(kChangeTooSmall);
    return kChangeTooSmall;
  }
  if (!ConfirmResize(p, size, "Free Space After", Room(range.Max, size))) return kCancelled;
  PrintResizingTitle(curMb, size);
  return RunEngineOperation(p, [&] { return enResize(p, static_cast<uint32_t>(size)); });
}

int RunResizeLeft() {
  pi* p = SelectedPartition();
  if (!p) return kPartitionNotFound;
  MoveLimits limits{};
  if (int rc = enGetMoveLimits(p, &limits)) {
    ShowErrorMessage(rc);
    return rc;
  }
  // The start may move right by FreeAfter and left by FreeBefore, staying a 32-bit sector number; the
  // end stays.
  const uint64_t current = p->NumSects;
  const uint64_t end = PiEnd(*p);
  const SizeRange range{std::max(Room(current, limits.FreeAfter), Room(end, UINT32_MAX)),
                        std::min<uint64_t>(current + limits.FreeBefore, end)};
  const double curMb = ShownMegabytes(current);
  PrintTitleBlock("Resize Partition Left Boundary");
  double typed = 0;
  if (int rc = ReadNewSize("Free Space Before", Room(range.Max, current), ShownMegabytes(range.Min),
                           ShownMegabytes(range.Max), curMb, &typed)) {
    return rc;
  }
  uint64_t size = range.Clamp(MegabytesToSectors(typed));
  const uint64_t rounded = enRoundStart(p, static_cast<uint32_t>(std::min<uint64_t>(end - size, UINT32_MAX)),
                                        kRoundNearest);
  size = range.Clamp(Room(end, rounded));
  size = KeepDirection(size, current, OpKind == kOpKindShrink);
  const uint64_t start = end - size;
  if (start == p->StartSect) {
    ShowErrorMessage(kChangeTooSmall);
    return kChangeTooSmall;
  }
  if (!ConfirmResize(p, size, "Free Space Before", Room(range.Max, size))) return kCancelled;
  PrintResizingTitle(curMb, size);
  return RunEngineOperation(p, [&] { return enMove(p, static_cast<uint32_t>(start)); });
}
