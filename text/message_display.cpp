#include "text/message_display.h"

#include "frontend/messages.h"
#include "text/console.h"
#include "text/prompts.h"

void ShowMessageOnConsole(int code, const char* text) {
  ConPrintError("\n\n  ERROR #%d: %s\n\n", code, text);
  WaitAnyKey();
}

void ShowNotice(sorvane::Notice kind, const std::string& text) {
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
