// The engine's question and progress callbacks on the console. The progress line of the running phase
// is rewritten in place with backspaces; a finished phase gets "Complete" and the next one a new line. A
// notice ends the line, and the next report starts it again below the notice.
#include <cstdio>
#include <cstring>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/api/ui_callbacks.h"
#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "text/console.h"
#include "text/program_state.h"
#include "text/prompts.h"
#include "text/screens.h"

namespace {

// Copies of the titles of the running progress display.
char phaseTitles[5][41];

void TakePhaseTitles() {
  static const char* const kTitles[4][4] = {
      {"Checking current integrity", "Checking for bad sectors", "Adjusting structures", "Checking post integrity"},
      {"Checking current integrity", "Clearing truncated partition", "Adjusting structures",
       "Checking post integrity"},
      {"Checking current integrity", "Checking for bad sectors", "Moving structures", "Checking post integrity"},
      {"Checking current integrity", "Preparing for conversion", "Creating structures", "Checking post integrity"},
  };
  std::snprintf(phaseTitles[0], sizeof phaseTitles[0], "%s", TranslateText("Entire Process:"));
  PhaseNames[4] = phaseTitles[0];
  if (OpKind > kOpKindConvert) return;  // an unknown operation keeps the titles it had
  for (int k = 0; k < 4; ++k) {
    std::snprintf(phaseTitles[k + 1], sizeof phaseTitles[k + 1], "%s", TranslateText(kTitles[OpKind][k]));
    PhaseNames[k] = phaseTitles[k + 1];
  }
}

void PrintBackspaces(unsigned n) {
  for (unsigned i = 0; i < n; ++i) ConPrint("%c", kKeyBackspace);
  ConFlush();
}

// "Complete" and blanks over what the phase line showed.
void PrintComplete() { ConPrint("Complete%28s\n", ""); }

void ShowPhase(int k, const ProgressRecord& record) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%d%% %s %d%%", record.Phase[k - 1], PhaseNames[4], record.Overall);
  ConPrint("%s", text);
  ConFlush();
  EraseCount = static_cast<uint8_t>(n > 0 ? n : 0);
}

// The break of Ctrl-C, handed to the engine. Past the point where the engine may stop (the call offers no
// Cancel) the engine drops it, so the user is told that the change goes on; the phase line starts again
// below the notice.
[[nodiscard]] int TakeBreak(const ProgressRecord& record, uint32_t flags) {
  const int answer = enTestCancel();
  if (answer != kCancelled || (flags & kProgressCancelAllowed) != 0) return answer;
  if (ProgressPhase < 1 || ProgressPhase > 4) return answer;
  ConPrint("\n%s\n", TranslateText("The change can no longer be stopped and will complete."));
  ConPrint("%s: ", PhaseNames[ProgressPhase - 1]);
  ShowPhase(ProgressPhase, record);
  return answer;
}

}  // namespace

int uiAskYesNo(const char* title, const char* question) {
  ConPrint("\n\n\n\n\n\n");
  ConPrint("\n");
  PrintRule(74);
  ConPrint("\n\n");
  ConPrint("  --- %s ---\n", title ? title : "");
  PrintRule(74);
  ConPrint("\n\n");
  ConPrint("%s (Y/N): ", question ? question : "");
  for (;;) {
    char line[80];
    ReadLine(line, sizeof line);
    if (InputEnded()) return kCancelled;  // no one can answer: no
    char c = line[0];
    if (c == 'y' || c == 'Y') return 0;
    if (c == 'n' || c == 'N') return kCancelled;
    ConPrint("%s", TranslateText("Invalid answer - Enter 'Y' for Yes or 'N' for No: "));
  }
}

int uiShowProgress(ProgressRecord* record, uint32_t flags) {
  if (ProgressPhase == 0 && record->Overall == 100) return enTestCancel();
  PrintBackspaces(EraseCount);
  EraseCount = 0;
  if (ProgressPhase == 0) {
    TakePhaseTitles();
    ProgressPhase = 1;
    ConPrint("%s: ", PhaseNames[0]);
    ConFlush();
  } else if (ProgressLineEnded) {
    ConPrint("%s: ", PhaseNames[ProgressPhase - 1]);
  }
  ProgressLineEnded = false;
  while (ProgressPhase >= 1 && ProgressPhase <= 3) {
    const int k = ProgressPhase;
    if (record->Phase[k] == 0) {
      ShowPhase(k, *record);
      return TakeBreak(*record, flags);
    }
    PrintComplete();
    ProgressPhase = static_cast<uint8_t>(k + 1);
    ConPrint("%s: ", PhaseNames[k]);
    ConFlush();
  }
  if (ProgressPhase == 4) {
    if (record->Overall == 100) {
      PrintComplete();
      ConPrint("%s %s\n", PhaseNames[4], TranslateText("Complete"));
      ConFlush();
      ProgressPhase = 0;
      EraseCount = 0;
      WaitAnyKey();
    } else {
      ShowPhase(4, *record);
    }
  }
  return TakeBreak(*record, flags);
}

int uiShowCheckCounts(uint32_t* dirsAndFiles, uint32_t /*flags*/) {
  PrintBackspaces(CountsWidth);
  char text[96];
  int n = std::snprintf(text, sizeof text, "%s %s   ", TranslateText("Directories Checked:"),
                        Grouped(dirsAndFiles[0]).c_str());
  CountsWidth = static_cast<uint16_t>(n > 0 ? n : 0);
  ConPrint("%s", text);
  n = std::snprintf(text, sizeof text, "%s %s", TranslateText("Files Checked:"), Grouped(dirsAndFiles[1]).c_str());
  CountsWidth = static_cast<uint16_t>(CountsWidth + (n > 0 ? n : 0));
  ConPrint("%s", text);
  ConFlush();
  return enTestCancel();
}
