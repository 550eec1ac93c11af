/*
 * Reads answer lines at the dialogue prompts and turns them into letters, prints confirmation
 * lines and runs an engine operation between resets of the progress state. ReadLetter builds on
 * ReadAnswer and AnswerLetter and loops until it gets an allowed letter. RunEngineOperation clears
 * ProgressPhase and EraseCount on both sides of the operation, shows a nonzero result through
 * Shown, and then calls FindPartitionIndex with the partition.
 */
#include "text/dialogue_steps.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "text/console.h"
#include "text/program_state.h"
#include "text/prompts.h"

namespace {
constexpr uint16_t kAnswerSize = 80;
}

std::string ReadAnswer() {
  char line[kAnswerSize];
  // A zero from ReadLine reads as "C", which every prompt takes as Cancel, so the loop in
  // ReadLetter ends.
  if (ReadLine(line, kAnswerSize) == 0) return "C";
  return line;
}

char AnswerLetter(const std::string& answer) {
  // The cast to unsigned char keeps a negative char out of toupper, where it is undefined; "m"
  // gives 'M'.
  return answer.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
}

char ReadLetter(const char* letters, const char* again) {
  for (;;) {
    const char letter = AnswerLetter(ReadAnswer());
    // The check for 0 is needed because strchr also finds the terminating null, so an empty answer
    // would otherwise match every letter set.
    if (letter != 0 && std::strchr(letters, letter) != nullptr) return letter;
    ConPrint("%s", TranslateText(again));
  }
}

void PrintWillBe(const char* label, uint64_t sectors) {
  ConPrint("%s will be %.1f MB\n", TranslateText(label), SectorsToMegabytes(sectors));
}

int Shown(int code) {
  if (code != 0) ShowErrorMessage(code);
  return code;
}

int RunEngineOperation(pi* p, const std::function<int()>& operation) {
  ProgressPhase = 0;
  EraseCount = 0;
  ConFlush();
  int rc = operation();
  // The operation is over: a line its progress left is no longer one a notice would go on.
  ProgressPhase = 0;
  EraseCount = 0;
  rc = Shown(rc);
  FindPartitionIndex(p);
  return rc;
}
