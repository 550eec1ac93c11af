// The conversion dialogue: FAT to HPFS, with the choice of which long file names to keep.
#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"
#include "frontend/selection.h"
#include "text/console.h"
#include "text/dialogue_steps.h"
#include "text/operation_dialogues.h"
#include "text/program_state.h"
#include "text/screens.h"

namespace {
// These options pass the target and one of two long-name flags to enConvert.
constexpr uint8_t kTargetHpfs = 7;
constexpr uint32_t kMicrosoftLongNames = 0x1;
constexpr uint32_t kOs2LongNames = 0x2;
}  // namespace

int RunConvert() {
  pi* p = SelectedPartition();
  if (!p) return kPartitionNotFound;
  PrintFramedLine(std::string(" --- ") + TranslateText("Convert Partition") + " ---\n");
  ConPrint("%s\n\n", TranslateText("Converting FAT to HPFS"));
  ConPrint("%s", TranslateText("Use OS/2 or Microsoft long file names, or Cancel operation (O/M/C): "));
  // ReadLetter repeats the prompt until it gets O, M or C. A line given up with Esc or Ctrl-C, or
  // cut off by the end of input, reads as C and cancels here.
  const char names =
      ReadLetter("OMC", "\nInvalid Entry - Enter 'O' for OS/2, 'M' for Microsoft, or 'C' for Cancel: ");
  if (names == 'C') {
    ConPrint("%s", TranslateText("\nConversion operation cancelled!\n"));
    return kCancelled;
  }
  // OpKind must be set before PreOperationCheck, because its in-use screen chooses the
  // conversion's resume prompt from it.
  OpKind = kOpKindConvert;
  if (!PreOperationCheck(p)) {
    ConPrint("%s", TranslateText("\nConvert operation cancelled!\n"));
    return kCancelled;
  }
  // 'O' selects the OS/2 flag (0x2); 'M', the only other letter left, selects the Microsoft flag
  // (0x1).
  ConvertOptions options{kTargetHpfs, names == 'O' ? kOs2LongNames : kMicrosoftLongNames};
  PrintTitleBlock("Converting Progress");
  ConPrint("%s\n\n", TranslateText("Converting from FAT to HPFS"));
  // The lambda captures options by reference. This holds only because RunEngineOperation calls it
  // before returning.
  return RunEngineOperation(p, [&] { return enConvert(p, &options); });
}
