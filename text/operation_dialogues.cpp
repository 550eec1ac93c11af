#include "text/operation_dialogues.h"

#include "engine/result_codes.h"
#include "text/messages.h"

// Resizing, moving and converting are not offered yet: each letter answers "Not supported".
namespace {
int NotYet() {
  ShowErrorMessage(kNotSupported);
  return kNotSupported;
}
}  // namespace

int RunResize() { return NotYet(); }
int RunResizeLeft() { return NotYet(); }
int RunMove() { return NotYet(); }
int RunConvert() { return NotYet(); }
