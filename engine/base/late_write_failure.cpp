/*
 * Logs every late write failure but keeps only the first one as the message, until
 * TakeLateWriteFailure hands it over and clears it.
 */
#include "engine/base/late_write_failure.h"

#include "engine/base/diagnostics.h"

namespace {

std::string& Noted() {
  static std::string noted;
  return noted;
}

}  // namespace

void NoteLateWriteFailure(const char* what, int code) {
  DebugPrint("%s failed after the change was made: %d\n", what, code);
  if (!Noted().empty()) return;
  Noted() = std::string(what) + " failed afterwards (error " + std::to_string(code) + ")";
}

std::string TakeLateWriteFailure() {
  std::string noted;
  noted.swap(Noted());
  return noted;
}
