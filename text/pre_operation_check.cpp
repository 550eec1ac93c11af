/*
 * Waits until the engine's lock test on the selected partition passes, or until the user cancels.
 * PreOperationCheck calls enTestLock. While that answers kInUse, it shows a close-applications
 * screen whose resume prompt depends on OpKind, reads R or C, and tests again. Any other nonzero
 * code is shown and stops the operation.
 */
#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"
#include "text/console.h"
#include "text/dialogue_steps.h"
#include "text/operation_dialogues.h"
#include "text/program_state.h"
#include "text/screens.h"

namespace {

void ShowFilesInUse() {
  PrintTitleBlock("Close Other Applications");
  for (const char* line : {"The selected partition contains files or", "programs that are in use.  Please close",
                           "any other applications that might be using", "files on the partiton before continuing."}) {
    ConPrint("  %s\n", TranslateText(line));
  }
  // The caller sets OpKind first. For any other kind no prompt is printed, but a letter is still
  // read.
  switch (OpKind) {
    case kOpKindGrow:
    case kOpKindShrink: ConPrint("%s", TranslateText("\nEnter 'R' to Resume resize, or 'C' to Cancel: ")); break;
    case kOpKindConvert:
      ConPrint("%s", TranslateText("\nEnter 'R' to Resume conversion, or 'C' to Cancel: "));
      break;
    case kOpKindMove: ConPrint("%s", TranslateText("\nEnter 'R' to Resume move, or 'C' to Cancel (R/C): ")); break;
    default: break;
  }
}

}  // namespace

bool PreOperationCheck(pi* p) {
  char answer = 'R';
  int rc = enTestLock(p);
  // The lock is tested again after every answer, a C included, before the loop ends.
  while (rc == kInUse && answer == 'R') {
    ShowFilesInUse();
    answer = ReadLetter("CR", "Invalid entry - Enter 'R' to Resume or 'C' to Cancel: ");
    rc = enTestLock(p);
  }
  // kInUse on its own is not shown as an error, because it only remains after the user answered C.
  if (rc != 0 && rc != kInUse) {
    ShowErrorMessage(rc);
    return false;
  }
  // A C wins even when the last test found the volume free.
  return answer != 'C';
}
