/*
 * Builds the program's fixed screens from one frame: a 74-character underscore rule, a title line
 * and another rule. PrintTitleBlock wraps a translated title in "  --- " and " ---", while
 * PrintFramedLine prints a line the caller already built inside the same frame. The banner, About
 * and reboot screens pass their fixed texts through TranslateText before printing, and the About
 * and reboot screens wait for a key before returning.
 */
#include "text/screens.h"

#include <string>

#include "frontend/messages.h"
#include "text/console.h"
#include "text/prompts.h"

void PrintRule(int n) { ConPrint("%s", std::string(static_cast<size_t>(n), '_').c_str()); }

// Only the title is translated; the dashes around it stay fixed.
void PrintTitleBlock(const char* title) { PrintFramedLine(std::string("  --- ") + TranslateText(title) + " ---\n"); }

void PrintFramedLine(const std::string& line) {
  ConPrint("\n");
  PrintRule(74);
  ConPrint("\n\n");
  ConPrint("%s", line.c_str());
  PrintRule(74);
  ConPrint("\n\n");
}

void PrintBanner() {
  ConPrint("\n");
  PrintRule(74);
  ConPrint("\n\n");
  ConPrint("  %s\n", TranslateText("Sorvane - partitions of MBR disks, FAT and HPFS volumes"));
  ConPrint("  %s\n", TranslateText("Text-mode program kvsorvt"));
  PrintRule(74);
  ConPrint("\n");
}

// Answers the untranslated text; ShowAbout translates it as it prints.
const char* AboutText() {
  return "  Sorvane lists the partitions and free areas of up to four MBR disks or\n"
         "  disk images. It shows information on FAT volumes and checks them,\n"
         "  resizes FAT, extended and unformatted partitions, converts FAT volumes\n"
         "  to HPFS in place, and moves partitions to another place on their disk,\n"
         "  keeping their data.\n\n"
         "  It never restarts the machine: when the running system cannot take a\n"
         "  change, it names the disk that needs a restart.\n\n"
         "  Switch: /IPE lists disks whose partition tables hold errors.\n";
}

void ShowAbout() {
  PrintTitleBlock("Information About Sorvane");
  ConPrint("%s", TranslateText(AboutText()));
  WaitAnyKey();
}

// Draws its frame by hand with extra blank lines above and below, and leaves the cursor after the
// prompt with no line break.
void RebootScreen() {
  ConPrint("\n\n\n\n\n\n");
  ConPrint("\n");
  PrintRule(74);
  ConPrint("\n\n");
  ConPrint("  --- %s ---\n", TranslateText("Reboot Machine"));
  PrintRule(74);
  ConPrint("\n\n");
  ConPrint("%s", TranslateText("  Sorvane needs to reboot your machine\n"));
  ConPrint("%s", TranslateText("  to complete the changes made to your partitions.\n"));
  ConPrint("%s", TranslateText("  Please close all applications.\n"));
  ConPrint("\n\n\n\n\n\n\n\n\n");
  ConPrint("%s", TranslateText("Press Any Key to Reboot "));
  ConFlush();
  // An extended key sends a second code; reading it too keeps it out of the next read.
  if (ReadKey() == kKeyExtended) ReadKey();
}
