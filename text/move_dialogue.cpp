// The move dialogue: how far, and in which direction when there is room on both sides.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"
#include "frontend/selection.h"
#include "frontend/typed_megabytes.h"
#include "text/console.h"
#include "text/dialogue_steps.h"
#include "text/operation_dialogues.h"
#include "text/program_state.h"
#include "text/screens.h"

namespace {

constexpr const char* kCancelledText = "\nMove operation cancelled!\n";

using Places = StartRange;

enum class Direction { Left, Right, Cancel };

Direction AskDirection() {
  ConPrint("%s", TranslateText("\n NOTE: Because this partition has free space both before and\n"));
  ConPrint("%s", TranslateText("    after it, you may either move the partition LEFT into the free\n"));
  ConPrint("%s", TranslateText("    space before this partition, or RIGHT into the free space after\n"));
  ConPrint("%s", TranslateText("    this partition.\n"));
  ConPrint("%s", TranslateText("\nMove partition Left, Right, or Cancel operation? (L/R/C): "));
  switch (ReadLetter("RLC", "\nInvalid Entry - Enter 'L' for Left, 'R' for Right, or 'C' for Cancel: ")) {
    case 'R': return Direction::Right;
    case 'L': return Direction::Left;
    default: return Direction::Cancel;
  }
}

void PrintDirectionTitle(const char* format) {
  char line[96];
  std::snprintf(line, sizeof line, format, TranslateText("Move Partition"));
  PrintFramedLine(line);
}

// The amount typed at the range prompt, or nothing when the user cancelled.
std::optional<double> ReadAmount(double rangeMb) {
  ConPrint("Valid move range: 0.1 - %.1f (MB)\n\n", rangeMb);
  ConPrint("%s", TranslateText("Enter amount to move partition or 'C' to Cancel: "));
  for (;;) {
    const std::string answer = ReadAnswer();
    if (AnswerLetter(answer) == 'C') return std::nullopt;
    const std::optional<double> value = ParseMegabytes(answer);
    if (value && *value >= 0.1 && *value <= rangeMb) return value;
    ConPrint("%s", TranslateText("Amount not in range or Invalid entry - Enter a new amount or 'C': "));
  }
}

// The new start for an amount moved in a direction. The whole offered range goes to the farthest place
// exactly; any other amount is rounded to the grid. The start is kept between the current start and
// the farthest place in the chosen direction before the rounding (so that the engine gets a 32-bit
// start, and a long way left cannot wrap round to the far right) and after it (so that the grid never
// turns the move round).
uint64_t NewStart(pi* p, const Places& places, Direction direction, double amount, double rangeMb) {
  const bool right = direction == Direction::Right;
  const uint64_t nearest = places.Current;
  const uint64_t farthest = right ? places.High : places.Low;
  if (amount == rangeMb) return farthest;
  const uint64_t lo = right ? nearest : farthest;
  const uint64_t hi = right ? farthest : nearest;
  const uint64_t n = MegabytesToSectors(amount);
  uint64_t start = right ? places.Current + std::min(n, hi - nearest) : places.Current - std::min(n, nearest - lo);
  start = enRoundStart(p, static_cast<uint32_t>(start), kRoundNearest);
  return std::clamp(start, lo, hi);
}

}  // namespace

int RunMove() {
  pi* p = SelectedPartition();
  if (!p) return kPartitionNotFound;
  MoveLimits limits{};
  if (int rc = Shown(enGetMoveLimits(p, &limits))) return rc;
  const Places places = MoveStartRange(p, limits);
  const double leftMb = ShownMegabytes(places.Current - places.Low);
  const double rightMb = ShownMegabytes(places.High - places.Current);
  PrintTitleBlock("Move Partition");
  ConPrint("%s: %.1f MB  ", TranslateText("Free Space Before"), leftMb);
  ConPrint("%s: %.1f MB\n", TranslateText("Free Space After"), rightMb);

  Direction direction = Direction::Right;
  if (leftMb == 0) {
    direction = Direction::Right;
  } else if (rightMb == 0) {
    direction = Direction::Left;
  } else {
    direction = AskDirection();
    if (direction == Direction::Right) PrintDirectionTitle("  --- %s Right ---\n");
    if (direction == Direction::Left) PrintDirectionTitle("  --- %s Left ---\n");
  }
  const double rangeMb = direction == Direction::Left ? leftMb : rightMb;
  std::optional<double> amount;
  if (direction != Direction::Cancel) amount = ReadAmount(rangeMb);
  if (!amount) {
    ConPrint("%s", TranslateText(kCancelledText));
    return kCancelled;
  }

  OpKind = kOpKindMove;
  const uint64_t start = NewStart(p, places, direction, *amount, rangeMb);
  if (start == places.Current) return Shown(kChangeTooSmall);
  PrintFramedLine("  --- Move Confirmation ---\n");
  PrintWillBe("Free Space Before", start - places.Low);
  PrintWillBe("Free Space After", places.High - start);
  ConPrint("%s", TranslateText("\nPress 'M' to begin Move or 'C' to Cancel (M/C): "));
  if (ReadLetter("MC", "\nInvalid Entry - Enter 'M' for Move or 'C' for Cancel: ") == 'C' || !PreOperationCheck(p)) {
    ConPrint("%s", TranslateText(kCancelledText));
    return kCancelled;
  }
  PrintTitleBlock("Moving Progress");
  return RunEngineOperation(p, [&] { return enMove(p, static_cast<uint32_t>(start)); });
}
