#include "text/screens.h"

#include <string>

#include "text/console.h"
#include "text/messages.h"
#include "text/prompts.h"

void PrintRule(int n) { ConPrint("%s", std::string(static_cast<size_t>(n), '_').c_str()); }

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

void ShowAbout() {
  PrintTitleBlock("Information About Sorvane");
  ConPrint("%s", TranslateText(
                     "  Sorvane lists the partitions and free areas of up to four MBR disks or\n"
                     "  disk images, shows information on FAT and HPFS volumes and checks them,\n"
                     "  and resizes, moves and converts partitions in place, keeping their data.\n\n"
                     "  Switches: /IPE ignores partition-table errors,\n"
                     "            /NRB ends without the restart that a change may need.\n"));
  WaitAnyKey();
}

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
  if (ReadKey() == kKeyExtended) ReadKey();
}
