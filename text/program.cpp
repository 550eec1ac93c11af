#include "text/program.h"

#include <cctype>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/command_offer.h"
#include "frontend/interrupted_changes.h"
#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "text/console.h"
#include "text/message_display.h"
#include "text/operation_dialogues.h"
#include "text/program_state.h"
#include "text/prompts.h"
#include "text/screens.h"

namespace {

constexpr uint16_t kLineSize = 80;

// Reads a number in 1..max; after anything else calls invalid() (which prints its prompt) and reads
// again. 0 when the line was given up or the input ended.
template <typename InvalidPrompt>
uint16_t ReadChoice(uint16_t max, InvalidPrompt invalid) {
  for (;;) {
    char line[kLineSize];
    if (ReadLine(line, kLineSize) == 0) return 0;
    auto number = ParseWholeNumber(line);
    if (number && *number >= 1 && *number <= max) return static_cast<uint16_t>(*number);
    invalid();
  }
}

// A break gives up the prompt; one that asked the program to end (termination, hang-up) ends the input,
// so that every prompt from here on gives up and the program ends as Exit does. Inside an operation the
// progress callbacks take the same break as a cancel first.
bool BreakSignalled() {
  const bool broke = enTestCancel() == kCancelled;
  if (enEndRequested()) {
    EndInput();
    return true;
  }
  return broke;
}

void Say(const char* text) { ConPrint("%s", TranslateText(text)); }

// What the engine says of an interrupted change it was offered to finish, on lines of its own.
void SayOutcome(const char* outcome) {
  Say("\n");
  Say(outcome);
  Say("\n");
}

// Asks for a drive and a partition on it until both are chosen; keeps the old selection when the
// user gives up the drive prompt.
void ChangeDrive() {
  const uint16_t oldDisk = CurrentDisk;
  for (;;) {
    uint16_t d = SelectDisk();
    if (d == 0) break;
    CurrentDisk = d;
    uint16_t p = SelectPartition();
    if (p != 0) {
      CurrentPartition = p;
      return;
    }
    // With one disk the partition prompt comes again, but never when nothing can answer it.
    if (InputEnded() || (DiskCount <= 1 && CountPartitions(d) == 0)) break;
  }
  CurrentDisk = oldDisk;
}

// Prints the lines of the commands the partition offers and answers the letters the menu accepts.
std::string MenuLetters(pi* p) {
  std::string letters = "XDPA";
  const CommandOffer offer = OfferedCommands(p);
  if (offer.Check) {
    Say("C - Check Selected Partition\n");
    letters += 'C';
  }
  if (offer.Info) {
    Say("I - Information on Selected Partition\n");
    letters += 'I';
  }
  if (offer.Resize) {
    Say(offer.Extended ? "R - Resize > (Resize Right Boundary)\n" : "R - Resize Selected Partition\n");
    letters += 'R';
  }
  if (offer.Move && !offer.Extended) {
    Say("M - Move Selected Partition\n");
    letters += 'M';
  }
  if (offer.Move && offer.Extended) {
    Say("S - < Resize (Resize Left Boundary)\n");
    letters += 'S';
  }
  if (offer.Convert) {
    Say("V - Convert Selected Partition\n");
    letters += 'V';
  }
  return letters;
}

// The menu's answer: the chosen letter, 0 for an empty (or given up) line, 'X' when the input ended.
char ReadMenuChoice(const std::string& letters) {
  for (;;) {
    std::string line;
    LineEnd end = ReadWholeLine(&line);
    if (end == LineEnd::InputEnded) return 'X';
    if (end == LineEnd::GivenUp || line.empty()) return 0;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    if (line.size() == 1 && letters.find(letter) != std::string::npos) return letter;
    Say("\nInvalid Entry - Enter a selection: ");
    ConFlush();
  }
}

}  // namespace

int RunProgram(int argc, char** argv) {
  PrintBanner();
  UseConsoleDisplays();
  SetBreakHook(BreakSignalled);
  int pending = 0;
  int rc = enOpen(kArgVector, nullptr, argc, argv, &pending, 2);
  if (rc != 0) {
    ShowErrorMessage(rc);
    return 0;
  }
  OfferToFinishInterruptedChanges(SayOutcome);
  CurrentDisk = SelectDisk();
  bool chosen = CurrentDisk != 0;
  if (chosen) {
    CurrentPartition = SelectPartition();
    while (CurrentPartition == 0 && CurrentDisk != 0) {
      if (DiskCount <= 1) {
        chosen = false;  // with a single disk a given-up partition prompt ends the program
        break;
      }
      CurrentDisk = SelectDisk();
      if (CurrentDisk != 0) CurrentPartition = SelectPartition();
    }
    chosen = chosen && CurrentDisk != 0;
  }
  if (chosen) MainMenu();
  rc = enClose();
  if (rc == kMustReboot) {
    RebootScreen();
    (void)enReboot();  // the notice is all it does
  } else if (rc != 0) {
    ShowErrorMessage(rc);
  }
  return 0;
}

uint16_t SelectDisk() {
  ConPrint("\n\n");
  DiskCount = CountDisks();
  for (uint16_t n = 1; n <= DiskCount; ++n) {
    std::string letters = DiskLetters(n);
    ConPrint("Drive %2u - %5u MB %s\n", n, DiskSizeMb(n), letters.c_str());
  }
  if (DiskCount == 0) return 0;  // "no disk" was shown; nothing to choose from
  if (DiskCount == 1) {
    ConPrint("\n");
    return 1;
  }
  ConPrint(TranslateText("\nEnter a physical drive number (1-%d): "), DiskCount);
  uint16_t d = ReadChoice(DiskCount, [] {
    ConPrint(TranslateText("Invalid Entry - Enter a drive number (1-%d): "), DiskCount);
  });
  if (d != 0) ConPrint("\n");
  return d;
}

uint16_t SelectPartition() {
  const uint16_t n = CountPartitions(CurrentDisk);
  for (uint16_t i = 1; i <= n; ++i) {
    if (PrintPartitionTable(i, true, i == 1, nullptr) != 0) break;
  }
  if (n == 0) return 0;
  if (n == 1) return 1;
  ConPrint(TranslateText("\nEnter a partition number for drive %d (1-%d): "), CurrentDisk, n);
  return ReadChoice(n, [n] {
    ConPrint(TranslateText("\nInvalid Entry - Enter a partition number for drive %d (1-%d): "), CurrentDisk, n);
  });
}

int PrintPartitionTable(uint16_t index, bool numbered, bool header, pi** piOut) {
  const std::string checkFailed = TranslateText("Check Failed");
  const std::string unformatted = TranslateText("Unformatted");
  RowInfo row;
  pi* p = nullptr;
  int rc = GetPartitionRow(CurrentDisk, index, &p, &row);
  if (rc != 0) return rc;
  const char* indent = numbered ? "     " : "";
  if (header) {
    ConPrint("%s", indent);
    ConPrint("%-22s ", TranslateText("Volume"));
    ConPrint("%-18s ", TranslateText("Type"));
    ConPrint("%10s ", TranslateText("Size MB"));
    ConPrint("%10s ", TranslateText("Used MB"));
    ConPrint("%10s\n", TranslateText("Free MB"));
    ConPrint("%s", indent);
    ConPrint("%s %s %s %s %s\n", std::string(22, '-').c_str(), std::string(18, '-').c_str(),
             std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str());
  }
  if (numbered) ConPrint("%2u - ", index);
  if (row.Logical) {
    ConPrint("    %c:%-16s %-18s %10s ", row.DriveLetter, row.Label, row.KindName, row.SizeMb);
  } else {
    ConPrint("%c:%-20s %-18s %10s ", row.DriveLetter, row.Label, row.KindName, row.SizeMb);
  }
  if (checkFailed == row.Status || unformatted == row.Status) {
    ConPrint("   %s\n", row.Status);
  } else {
    ConPrint("%10s %10s\n", row.UsedMb, row.FreeMb);
  }
  if (piOut) *piOut = p;
  return 0;
}

void MainMenu() {
  for (;;) {
    ConPrint("\n\n\n");
    PrintRule(74);
    ConPrint("\n\n");
    Say("                           Currently Selected\n");
    ConPrint(TranslateText("Drive %u, Partition %u\n\n"), CurrentDisk, CurrentPartition);
    pi* p = nullptr;
    // A row that cannot be had prints nothing; its message was shown.
    (void)PrintPartitionTable(CurrentPartition, false, true, &p);
    PrintRule(74);
    ConPrint("\n");
    ConPrint("\n");
    const std::string letters = MenuLetters(p);
    Say("D - Select a new Drive\n");
    Say("P - Select a new Partition\n");
    Say("A - Information About Sorvane\n");
    ConPrint("\n");
    Say("X - Exit Sorvane\n");
    Say("\nEnter a selection: ");
    ConFlush();
    char choice = ReadMenuChoice(letters);
    if (choice == 'X') return;
    if (choice != 0) DispatchMenuChoice(choice);
  }
}

void DispatchMenuChoice(char letter) {
  switch (letter) {
    case 'C': {
      ConPrint("\n\n");
      ConFlush();
      if (pi* p = SelectedPartition()) {
        int rc = enCheck(p);
        if (rc != 0 && rc != kCancelled) ShowErrorMessage(rc);
      }
      break;
    }
    case 'I':
      if (pi* p = SelectedPartition()) {
        int rc = enInfo(p);
        if (rc != 0) ShowErrorMessage(rc);
      }
      break;
    // Each dialogue shows its own outcome.
    case 'R': (void)RunResize(); break;
    case 'S': (void)RunResizeLeft(); break;
    case 'M': (void)RunMove(); break;
    case 'V': (void)RunConvert(); break;
    case 'P': {
      uint16_t p = SelectPartition();
      if (p != 0) {
        CurrentPartition = p;
      } else {
        ConPrint(" %d\n", CurrentPartition);
      }
      break;
    }
    case 'D': ChangeDrive(); break;
    case 'A': ShowAbout(); break;
    default: break;
  }
}
