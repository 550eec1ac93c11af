/*
 * Prints the engine's volume information and check-result screens for FAT and HPFS partitions.
 * Each callback first prints a common head through PrintScreenHead, which looks up the selected
 * row (CurrentDisk, CurrentPartition); when that lookup fails the callback returns its code and
 * prints no screen. The rest are label-and-number lines aligned by fixed blank pads, then a wait
 * for a key. Texts are templates whose values sit between '$' marks; FormatTemplate strips the
 * marks and fills in values that Grouped has mostly turned into strings already.
 */
#include "text/volume_screens.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/ui_callbacks.h"
#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "text/console.h"
#include "text/program_state.h"
#include "text/prompts.h"
#include "text/screens.h"

// Removes every '$' in place and closes the gaps: "$%s$ MB" becomes "%s MB". The write pointer
// never gets ahead of the read pointer, so one buffer serves both.
void StripEmphasis(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in != '$') *out++ = *in;
  }
  *out = '\0';
}

// Formats in two passes after stripping the marks: a measuring vsnprintf with a null buffer, then
// a real one into a string sized n+1 for the terminator, trimmed back to n. A result of zero or a
// failure (n <= 0) gives an empty string.
std::string FormatTemplate(const char* tmpl, ...) {
  // The copy includes the terminating zero, so data() is a C string, and tmpl itself is left
  // unchanged.
  std::vector<char> format(tmpl, tmpl + std::strlen(tmpl) + 1);
  StripEmphasis(format.data());
  va_list args;
  va_start(args, tmpl);
  va_list again;
  // A va_list can be consumed only once, so the second pass needs its own copy, taken before the
  // first pass uses args.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format.data(), args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format.data(), again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return text;
}

namespace {

enum class ScreenKind { Information, CheckResults };

constexpr const char* kFatSelected = "$%c:%s (FAT)$ Serial Number: $%04X:%04X$";
constexpr const char* kHpfsSelected = "$%c:%s (HPFS)$ Serial Number: $%04X:%04X$";

const char* Label(const char* label) { return TranslateText(label); }

// The head of every screen: title, rules and the selected partition. Answers the row lookup's code.
int PrintScreenHead(const char* title, const char* selectedTemplate, ScreenKind kind) {
  pi* p = nullptr;
  int rc = GetPartitionRow(CurrentDisk, CurrentPartition, &p, nullptr);
  // On failure nothing of the head has been printed, and each caller returns this code without its
  // screen.
  if (rc != 0) return rc;
  ConPrint("\n\n");
  PrintRule(74);
  ConPrint("\n\n");
  ConPrint("  --- %s ---\n", TranslateText(title));
  PrintRule(74);
  // Information screens take one line break here and after the selection line; check screens take
  // two.
  ConPrint(kind == ScreenKind::Information ? "\n" : "\n\n");
  ConPrint("%s", Label("Selected Partition:"));
  const std::string label = LabelText(p->Label);
  // The serial number is split into its high and low 16 bits for the two %04X fields: 0x12345678
  // prints as 1234:5678.
  const std::string selected =
      FormatTemplate(TranslateText(selectedTemplate), p->DriveLetter, label.c_str(), p->SerialNum >> 16,
                     p->SerialNum & 0xFFFFu);
  ConPrint(kind == ScreenKind::Information ? "   %s\n" : "   %s\n\n", selected.c_str());
  return 0;
}

// "label" then a right-aligned number (pad blanks before the ten-wide field) and a note after it.
void PrintNumberLine(const char* label, const char* pad, uint64_t value, const std::string& note) {
  // The pads are fixed blanks sized for the untranslated labels: "First physical sector:" (22
  // characters) plus 3 blanks and "Last physical sector:" (21) plus 4 both reach column 25 before
  // the number field.
  ConPrint("%s", Label(label));
  // The grouped number is right-aligned in ten columns; a longer text widens the field and pushes
  // the note to the right.
  ConPrint("%s%10s", pad, Grouped(value).c_str());
  ConPrint("  %s\n", note.c_str());
}

std::string ChsNote(uint16_t cyl, uint16_t head, uint16_t sector) {
  return FormatTemplate(TranslateText("(Cyl $%s$, Hd $%s$, Sect $%s$)"), Grouped(cyl).c_str(),
                        Grouped(head).c_str(), Grouped(sector).c_str());
}

std::string MbNote(uint64_t sectors) {
  return FormatTemplate(TranslateText("($%s$ MB)"), MegabyteText(sectors).c_str());
}

void PrintValueLine(const char* label, const char* pad, const std::string& value) {
  ConPrint("%s", Label(label));
  ConPrint("%s%s\n", pad, value.c_str());
}

std::string GeometryText(uint16_t cylinders, uint16_t heads, uint16_t sectors) {
  return FormatTemplate(TranslateText("$%s$ Cyls, $%s$ Hds, $%s$ Sects"), Grouped(cylinders).c_str(),
                        Grouped(heads).c_str(), Grouped(sectors).c_str());
}

std::string OutOfText(uint32_t part, uint32_t whole) {
  return FormatTemplate(TranslateText("$%s$ out of $%s$"), Grouped(part).c_str(), Grouped(whole).c_str());
}

// A byte count grouped in 15 columns and its text; the text has no values or has them filled already.
void PrintByteLine(uint64_t bytes, const std::string& text, bool blankLineAfter = false) {
  ConPrint("%15s", Grouped(bytes).c_str());
  ConPrint(blankLineAfter ? "  %s\n\n" : "  %s\n", text.c_str());
}

// Overloads for one or two values: each number is grouped into a string first, so the templates
// use %s and never an integer conversion.
std::string Filled(const char* tmpl, uint64_t a) {
  return FormatTemplate(TranslateText(tmpl), Grouped(a).c_str());
}
std::string Filled(const char* tmpl, uint64_t a, uint64_t b) {
  return FormatTemplate(TranslateText(tmpl), Grouped(a).c_str(), Grouped(b).c_str());
}

std::string DateText(const DateStamp& d) {
  // A stamp with day 0 prints the translated word "Never" instead of a date.
  if (d.Day == 0) return TranslateText("Never");
  char text[32];
  // Years before 2000 in two digits, later ones in full.
  const int year = d.Year + 70 < 100 ? d.Year + 70 : d.Year + 1970;
  // The month prints plus one. For example Month 0, Day 5, Year 30 gives 30+70=100, which is not
  // below 100, so the year is 2000 and the text is 1/5/2000; Year 29 would print as 99.
  std::snprintf(text, sizeof text, "%d/%d/%d", d.Month + 1, d.Day, year);
  return text;
}

// Lists the word of each set bit in table order, joined by commas with no space: status 0x03 gives
// "Active,Dirty". Bits outside the table are ignored, and 0 gives an empty string.
std::string HpfsStatusText(uint32_t status) {
  static const struct {
    uint32_t Bit;
    const char* Word;
  } kWords[] = {{0x01, "Active"}, {0x02, "Dirty"}, {0x04, "Corrupt"}, {0x08, "HotFixes"}, {0x10, "Not active"}};
  std::string text;
  for (const auto& w : kWords) {
    if (!(status & w.Bit)) continue;
    if (!text.empty()) text += ',';
    text += TranslateText(w.Word);
  }
  return text;
}

}  // namespace

int uiShowFatInfo(FatInfo* info) {
  int rc = PrintScreenHead("FAT Partition Information", kFatSelected, ScreenKind::Information);
  if (rc != 0) return rc;
  // The hidden types (0x11, 0x14, 0x16) name the same FAT as their visible ones.
  const uint8_t visibleType = info->SysType & ~0x10;
  // Any value other than 0x01 or 0x04 after the mask falls to the last text.
  const char* type = visibleType == 0x01   ? "12-bit FAT"
                     : visibleType == 0x04 ? "16-bit FAT, less than 32 MBytes"
                                           : "16-bit FAT, more than 32 MBytes";
  ConPrint("%s", Label("Partition type:"));
  ConPrint("       %s\n\n", TranslateText(type));
  PrintNumberLine("First physical sector:", "   ", info->FirstSect,
                  ChsNote(info->FirstCyl, info->FirstHead, info->FirstSector));
  PrintNumberLine("Last physical sector:", "    ", info->LastSect,
                  ChsNote(info->LastCyl, info->LastHead, info->LastSector));
  PrintNumberLine("Total physical sectors:", "  ", info->TotalSects, MbNote(info->TotalSects));
  // Taken as uint64_t so that each product with a cluster count below is computed in 64 bits.
  const uint64_t perCluster = info->SectsPerCluster;
  ConPrint("\n");
  // Cluster counts become sector counts for the MB notes: 1,000 clusters of 8 sectors each give
  // MbNote(8000).
  PrintNumberLine("Used clusters:", "           ", info->UsedClusters, MbNote(perCluster * info->UsedClusters));
  PrintNumberLine("Free clusters:", "           ", info->FreeClusters, MbNote(perCluster * info->FreeClusters));
  PrintNumberLine("Bad clusters:", "            ", info->BadClusters, MbNote(perCluster * info->BadClusters));
  PrintNumberLine("Total clusters:", "          ", info->TotalClusters, MbNote(perCluster * info->TotalClusters));
  ConPrint("\n");
  PrintValueLine("Bytes per DOS sector:", "        ",
                 Filled("$%s$ (512 bytes per physical sector)", info->BytesPerSect));
  PrintValueLine("Sectors per cluster:", "         ", Grouped(info->SectsPerCluster));
  PrintValueLine("Sectors per FAT:", "             ", Filled("$%s$ in each of $%s$ FATs", info->SectsPerFat, info->NumFats));
  PrintValueLine("Root directory size:", "         ",
                 Filled("$%s$ entries in $%s$ sectors", info->RootEntries, info->RootSects));
  PrintValueLine("First FAT sector:", "            ", Grouped(info->FirstFatSect));
  PrintValueLine("First Root sector:", "           ", Grouped(info->FirstRootSect));
  PrintValueLine("First Data sector:", "           ", Grouped(info->FirstDataSect));
  PrintValueLine("Physical Geometry:", "           ",
                 GeometryText(info->Cylinders, info->Heads, info->SectsPerTrack));
  // The screen stays until a key is pressed, and only then does the callback answer 0.
  WaitAnyKey();
  return 0;
}

int uiShowHpfsInfo(HpfsInfo* info) {
  int rc = PrintScreenHead("HPFS Partition Information", kHpfsSelected, ScreenKind::Information);
  if (rc != 0) return rc;
  // Passing the translated text through "%s" keeps any '%' or '$' in it from being read as a
  // format directive or a value mark.
  std::string type = info->Version == 2   ? FormatTemplate("%s", TranslateText("HPFS <= 4 GBytes"))
                     : info->Version == 3 ? FormatTemplate("%s", TranslateText("HPFS > 4 GBytes"))
                                          : Filled("$HPFS Type %s$", info->Version);
  ConPrint("%s", Label("Formatted type:"));
  ConPrint("       %s\n\n", type.c_str());
  PrintNumberLine("First physical sector:", "   ", info->FirstSect,
                  ChsNote(info->FirstCyl, info->FirstHead, info->FirstSector));
  PrintNumberLine("Last physical sector:", "    ", info->LastSect,
                  ChsNote(info->LastCyl, info->LastHead, info->LastSector));
  PrintNumberLine("Total physical sectors:", "  ", info->TotalSects, MbNote(info->TotalSects));
  ConPrint("\n");
  PrintNumberLine("Used sectors:", "            ", info->UsedSects, MbNote(info->UsedSects));
  PrintNumberLine("Free sectors:", "            ", info->FreeSects, MbNote(info->FreeSects));
  PrintNumberLine("Bad sectors:", "             ", info->BadSects, MbNote(info->BadSects));
  PrintNumberLine("Total sectors:", "           ", info->VolumeSects, MbNote(info->VolumeSects));
  ConPrint("\n");
  PrintValueLine("Partition status:", "             ", HpfsStatusText(info->Status));
  PrintValueLine("Last Chkdsk:", "                  ", DateText(info->LastChkdsk));
  PrintValueLine("Last Optimize:", "                ", DateText(info->LastOptimize));
  PrintValueLine("First DirBlock sector:", "        ", Grouped(info->DirBandFirst));
  PrintValueLine("Last DirBlock sector:", "         ", Grouped(info->DirBandLast));
  PrintValueLine("Free DirBlocks:", "               ", OutOfText(info->FreeDirblks, info->TotalDirblks));
  PrintValueLine("Spare DirBlocks used:", "         ", OutOfText(info->SpareDirblksUsed, info->SpareDirblks));
  PrintValueLine("Hot Fixes used:", "               ", OutOfText(info->HotFixesUsed, info->HotFixesMax));
  PrintValueLine("Physical Geometry:", "            ",
                 GeometryText(info->Cylinders, info->Heads, info->SectsPerTrack));
  WaitAnyKey();
  return 0;
}

int uiShowFatCheck(FatCheckResult* r) {
  // Zeroing CountsWidth first means the next uiShowCheckCounts backspaces over nothing of this
  // screen.
  CountsWidth = 0;
  int rc = PrintScreenHead("FAT Partition Check Results", kFatSelected, ScreenKind::CheckResults);
  if (rc != 0) return rc;
  PrintByteLine(r->BytesInFiles, Filled("bytes in $%s$ files ($%s$ hidden files)", r->Files, r->HiddenFiles));
  PrintByteLine(r->BytesSlack, TranslateText("bytes unused in file clusters"));
  // The true flag adds a blank line after this line, closing the group of files, slack and
  // directories.
  PrintByteLine(r->BytesInDirs, Filled("bytes in $%s$ directories ($%s$ hidden directories)", r->Dirs, r->HiddenDirs),
                true);
  PrintByteLine(r->BytesUsed, Filled("bytes used disk space ($%s$ clusters)", r->ClustersUsed));
  PrintByteLine(r->BytesFree, Filled("bytes free disk space ($%s$ clusters)", r->ClustersFree));
  PrintByteLine(r->BytesBad, Filled("bytes bad disk space ($%s$ clusters)", r->ClustersBad));
  PrintByteLine(r->BytesTotal, Filled("bytes total disk space ($%s$ clusters)", r->ClustersTotal), true);
  // A heading line of its own, indented two blanks, between the totals and the extension counts.
  ConPrint("  %s\n\n", TranslateText("FAT Extensions"));
  PrintByteLine(r->BytesInEas, Filled("bytes in OS/2 extended attributes ($%s$ files, $%s$ directories)",
                                      r->FilesWithEas, r->DirsWithEas));
  PrintByteLine(r->BytesInLongNames, Filled("bytes in Microsoft long file names ($%s$ files, $%s$ directories)",
                                            r->FilesWithLongNames, r->DirsWithLongNames));
  WaitAnyKey();
  return 0;
}

int uiShowHpfsCheck(HpfsCheckResult* r) {
  CountsWidth = 0;
  int rc = PrintScreenHead("HPFS Partition Check Results", kHpfsSelected, ScreenKind::CheckResults);
  if (rc != 0) return rc;
  PrintByteLine(r->BytesInFiles, Filled("bytes in $%s$ files ($%s$ sectors)", r->Files, r->SectsInFiles));
  PrintByteLine(r->BytesSlack, TranslateText("bytes unused in file sectors"));
  PrintByteLine(r->BytesInDirs, Filled("bytes in $%s$ directories ($%s$ sectors)", r->Dirs, r->SectsInDirs));
  PrintByteLine(r->BytesInFnodes, Filled("bytes in file/dir Fnodes ($%s$ sectors)", r->SectsInFnodes));
  PrintByteLine(r->BytesReserved, Filled("bytes reserved by system ($%s$ sectors)", r->SectsReserved), true);
  PrintByteLine(r->BytesUsed, Filled("bytes used disk space ($%s$ sectors)", r->SectsUsed));
  PrintByteLine(r->BytesFree, Filled("bytes free disk space ($%s$ sectors)", r->SectsFree));
  PrintByteLine(r->BytesBad, Filled("bytes bad disk space ($%s$ sectors)", r->SectsBad));
  PrintByteLine(r->BytesTotal, Filled("bytes total disk space ($%s$ sectors)", r->SectsTotal), true);
  PrintByteLine(r->BytesInEas, TranslateText("bytes in extended attributes"));
  WaitAnyKey();
  return 0;
}
