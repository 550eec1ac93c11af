#include "text/message_display.h"

#include "frontend/messages.h"
#include "text/console.h"
#include "text/program_state.h"
#include "text/prompts.h"

namespace {

// A notice never goes on at the end of a progress line: the line is ended first, and the next report
// starts it again below the notice.
void EndProgressLine() {
  if (ProgressPhase == 0 || ProgressLineEnded) return;
  ConPrint("\n");
  ConFlush();
  EraseCount = 0;
  ProgressLineEnded = true;
}

}  // namespace

void ShowMessageOnConsole(int code, const char* text) {
  ConPrintError("\n\n  ERROR #%d: %s\n\n", code, text);
  WaitAnyKey();
}

void ShowNotice(sorvane::Notice kind, const std::string& text) {
  EndProgressLine();
  switch (kind) {
    case sorvane::Notice::DiskProblem: ConPrintError("%s\n", text.c_str()); break;
    case sorvane::Notice::Restart:
      ConPrint("\n%s", text.c_str());
      ConFlush();
      break;
    case sorvane::Notice::CheckSummary:
      ConPrint("%s", text.c_str());
      ConFlush();
      break;
  }
}

void UseConsoleDisplays() {
  SetMessageDisplay(ShowMessageOnConsole, MessageForm::Console);
  sorvane::SetNoticeSink(ShowNotice);
}
