/*
 * Builds the two-window information dialogs for FAT and HPFS volumes and the texts of their single
 * values. Each Open function fills a first window and a continuation. Show then centres both, lets
 * the first own the continuation and hands the first to the window manager. The More handler
 * reverses the ownership: the continuation goes to the manager and takes the first window back
 * from it, so one window of the pair owns the other. Each OwningDialog destruction raises a
 * counter.
 */
#include "gui/info_windows.h"

#include <cstdio>

#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/number_format.h"
#include "gui/message_windows.h"
#include "gui/picture_objects.h"
#include "gui/result_rows.h"

namespace sorvane::gui {

namespace {

// Counts OwningDialog destructions program-wide; it is only ever incremented.
int destroyed = 0;

// More: the continuation goes on the screen and takes the first window, which leaves it.
int More(kit::Object& object, const kit::Event&, int code) {
  auto* first = dynamic_cast<OwningDialog*>(object.TopLevel());
  // The handler sees every code the More button passes on. Anything but a select leaves things
  // untouched, and so does a first window that no longer owns a continuation or a missing window
  // manager.
  if (code != kit::kLogicalSelect || !first || !first->Owned() || !Gui().windows) return code;
  kit::WindowManager& windows = *Gui().windows;
  // Release empties the first window's slot, so a repeated More fails the Owned() check above.
  std::unique_ptr<kit::Window> next = first->Release();
  auto* continuation = dynamic_cast<OwningDialog*>(next.get());
  windows.Add(std::move(next));
  // Subtract returns the first window as it leaves the screen. The continuation takes ownership of
  // it, so closing the continuation later destroys both.
  if (std::unique_ptr<kit::Window> taken = windows.Subtract(*first); taken && continuation) {
    continuation->Own(std::move(taken));
  }
  return code;
}

// Every window of these pairs comes from here, so the cast to OwningDialog in More finds one.
std::unique_ptr<OwningDialog> Dialog(kit::Placement at, const char* id, const char* title) {
  return std::make_unique<OwningDialog>(at, id, title);
}

// The first window goes on the screen owning the continuation.
void Show(std::unique_ptr<OwningDialog> first, std::unique_ptr<OwningDialog> continuation, const char* firstOk,
          const char* continuationOk) {
  // Without a window manager, both windows are destroyed here without being shown.
  if (!Gui().windows) return;
  // Start focus and centring are set while both pointers are still at hand. The continuation is
  // centred before Own moves it, since afterwards it is reached only through Owned().
  StartAtOk(*continuation, continuationOk);
  StartAtOk(*first, firstOk);
  Gui().windows->Centre(*continuation);
  first->Own(std::move(continuation));
  Gui().windows->Centre(*first);
  Gui().windows->Add(std::move(first));
}

}  // namespace

// Every OwningDialog is a bordered window with the dialog flags (modal among them), a translated
// title and a system menu of Move and Close.
OwningDialog::OwningDialog(kit::Placement placement, const char* identifier, const char* title)
    : Window(placement, kit::kWindowBorder, kit::kAdvancedDialog) {
  SetIdentifier(identifier);
  SetTitle(TranslateText(title));
  SetSystemMenu(kit::kSystemMenuDialog);
}

// The owned window, if any, is destroyed after this body, together with owned_.
OwningDialog::~OwningDialog() { ++destroyed; }

int OwningDialogsDestroyed() { return destroyed; }

// Only 0x01 and 0x04 have their own text; any other system type falls to the last text.
std::string FatTypeText(uint8_t sysType) {
  switch (sysType) {
    case 0x01: return TranslateText("12-bit FAT");
    case 0x04: return TranslateText("16-bit FAT, less than 32 MBytes");
    default: return TranslateText("16-bit FAT, more than 32 MBytes");
  }
}

// Other versions show their number, e.g. 5 gives "HPFS Type 5".
std::string HpfsVersionText(uint8_t version) {
  switch (version) {
    case 2: return TranslateText("HPFS <= 4 GBytes");
    case 3: return TranslateText("HPFS > 4 GBytes");
    default: return FormatText("HPFS Type %s", Grouped(version).c_str());
  }
}

// Joins the words of the set bits in table order, with commas and no spaces. For example, status
// 0x05 gives "Active,Corrupt" before translation; 0 or only unlisted bits give an empty string.
std::string HpfsStatusText(uint32_t status) {
  const std::pair<uint32_t, const char*> words[] = {
      {0x01, "Active"}, {0x02, "Dirty"}, {0x04, "Corrupt"}, {0x08, "HotFixes"}, {0x10, "Not active"}};
  std::string text;
  for (auto [bit, word] : words) {
    if ((status & bit) == 0) continue;
    if (!text.empty()) text += ",";
    text += TranslateText(word);
  }
  return text;
}

std::string DateText(const DateStamp& date) {
  // A zero day means never. Otherwise the year counts from 1970 and the month from zero, so Year
  // 25, Month 0, Day 3 becomes 3 January 1995.
  if (date.Day == 0) return TranslateText("Never");
  return kit::FormatDate(1970 + date.Year, date.Month + 1, date.Day);
}

void OpenFatInfo(const FatInfo& info, const pi* p) {
  auto first = Dialog(kit::Cells(7, 1, 77, 15), "W_FAT_INFO", "FAT Partition Information");
  kit::Window& w = *first;
  TemplateRow(w, 6, 26, 1, "Selected Partition:", VolumeLine("FAT", p));
  TemplateRow(w, 6, 26, 2, "Partition type:", "$" + FatTypeText(info.SysType) + "$");
  CountRow(w, 6, 40, 3, "First physical sector:", info.FirstSect,
           Chs(info.FirstCyl, info.FirstHead, info.FirstSector), 44);
  CountRow(w, 6, 40, 4, "Last physical sector:", info.LastSect, Chs(info.LastCyl, info.LastHead, info.LastSector), 44);
  CountRow(w, 6, 40, 5, "Total physical sectors:", info.TotalSects, InMb(info.TotalSects), 45);
  // Cluster rows are shown in megabytes through sectors; the product is taken in 64 bits.
  const uint64_t spc = info.SectsPerCluster;
  CountRow(w, 6, 40, 7, "Used clusters:", info.UsedClusters, InMb(spc * info.UsedClusters), 44);
  CountRow(w, 6, 40, 8, "Free clusters:", info.FreeClusters, InMb(spc * info.FreeClusters), 44);
  CountRow(w, 6, 40, 9, "Bad clusters:", info.BadClusters, InMb(spc * info.BadClusters), 44);
  CountRow(w, 6, 40, 10, "Total clusters:", info.TotalClusters, InMb(spc * info.TotalClusters), 44);
  // OK closes this window, and the continuation it owns goes with it.
  AddButton(w, 10, 12, "&OK", "B_INFO_FAT_OK", CloseOwnWindow);
  AddButton(w, 30, 12, "&More", "B_INFO_FAT_MORE", More);
  AddButton(w, 50, 12, "&Help", "B_INFO_FAT_HELP", HelpFor(9));

  auto next = Dialog(kit::Cells(6, 2, 77, 14), "W_FAT_INFO_ADV", "FAT Partition Information - Continued");
  kit::Window& c = *next;
  TemplateRow(c, 7, 32, 1, "Bytes per DOS sector:", OneCount("$%s$ (512 bytes per physical sector)", info.BytesPerSect));
  TemplateRow(c, 7, 32, 2, "Sectors per cluster:", OneCount("$%s$", info.SectsPerCluster));
  TemplateRow(c, 7, 32, 3, "Sectors per FAT:", TwoCounts("$%s$ in each of $%s$ FATs", info.SectsPerFat, info.NumFats));
  TemplateRow(c, 7, 32, 4, "Root directory size:",
              TwoCounts("$%s$ entries in $%s$ sectors", info.RootEntries, info.RootSects));
  TemplateRow(c, 7, 32, 5, "First FAT sector:", OneCount("$%s$", info.FirstFatSect));
  TemplateRow(c, 7, 32, 6, "First Root sector:", OneCount("$%s$", info.FirstRootSect));
  TemplateRow(c, 7, 32, 7, "First Data sector:", OneCount("$%s$", info.FirstDataSect));
  TemplateRow(c, 7, 32, 9, "Physical Geometry:", Geometry(info.Cylinders, info.Heads, info.SectsPerTrack));
  AddButton(c, 20, 11, "&OK", "B_FAT_INFO_ADV_OK", CloseOwnWindow);
  AddButton(c, 43, 11, "&Help", "B_FAT_INFO_ADV_HELP", HelpFor(12));
  // The identifiers name the button that starts focused in each window.
  Show(std::move(first), std::move(next), "B_INFO_FAT_OK", "B_FAT_INFO_ADV_OK");
}

void OpenHpfsInfo(const HpfsInfo& info, const pi* p) {
  auto first = Dialog(kit::Cells(7, 1, 77, 15), "W_HPFS_INFO", "HPFS Partition Information");
  kit::Window& w = *first;
  TemplateRow(w, 4, 25, 1, "Selected Partition:", VolumeLine("HPFS", p));
  TemplateRow(w, 4, 25, 2, "Formatted type:", "$" + HpfsVersionText(info.Version) + "$");
  CountRow(w, 4, 39, 3, "First physical sector:", info.FirstSect,
           Chs(info.FirstCyl, info.FirstHead, info.FirstSector), 43);
  CountRow(w, 4, 39, 4, "Last physical sector:", info.LastSect, Chs(info.LastCyl, info.LastHead, info.LastSector), 43);
  CountRow(w, 4, 39, 5, "Total physical sectors:", info.TotalSects, InMb(info.TotalSects), 43);
  // HPFS space rows count sectors directly, so no cluster multiplication is needed.
  CountRow(w, 4, 39, 7, "Used sectors:", info.UsedSects, InMb(info.UsedSects), 43);
  CountRow(w, 4, 39, 8, "Free sectors:", info.FreeSects, InMb(info.FreeSects), 43);
  CountRow(w, 4, 39, 9, "Bad sectors:", info.BadSects, InMb(info.BadSects), 43);
  CountRow(w, 4, 39, 10, "Total sectors:", info.VolumeSects, InMb(info.VolumeSects), 43);
  AddButton(w, 10, 12, "&OK", "B_INFO_HPFS_OK", CloseOwnWindow);
  AddButton(w, 30, 12, "&More", "B_INFO_HPFS_MORE", More);
  AddButton(w, 50, 12, "&Help", "B_INFO_HPFS_HELP", HelpFor(10));

  auto next = Dialog(kit::Cells(6, 2, 77, 15), "W_HPFS_INFO_ADV", "HPFS Partition Information - Continued");
  kit::Window& c = *next;
  TemplateRow(c, 6, 34, 1, "Partition status:", "$" + HpfsStatusText(info.Status) + "$");
  TemplateRow(c, 6, 34, 2, "Last Chkdsk:", "$" + DateText(info.LastChkdsk) + "$");
  TemplateRow(c, 6, 34, 3, "Last Optimize:", "$" + DateText(info.LastOptimize) + "$");
  TemplateRow(c, 6, 34, 4, "First DirBlock sector:", OneCount("$%s$", info.DirBandFirst));
  TemplateRow(c, 6, 34, 5, "Last DirBlock sector:", OneCount("$%s$", info.DirBandLast));
  TemplateRow(c, 6, 34, 6, "Free DirBlocks:", TwoCounts("$%s$ out of $%s$", info.FreeDirblks, info.TotalDirblks));
  TemplateRow(c, 6, 34, 7, "Spare DirBlocks used:",
              TwoCounts("$%s$ out of $%s$", info.SpareDirblksUsed, info.SpareDirblks));
  TemplateRow(c, 6, 34, 8, "Hot Fixes used:", TwoCounts("$%s$ out of $%s$", info.HotFixesUsed, info.HotFixesMax));
  TemplateRow(c, 6, 34, 10, "Physical Geometry:", Geometry(info.Cylinders, info.Heads, info.SectsPerTrack));
  AddButton(c, 20, 12, "&OK", "B_HPFS_INFO_ADV_OK", CloseOwnWindow);
  AddButton(c, 43, 12, "&Help", "B_HPFS_INFO_ADV_HELP", HelpFor(11));
  Show(std::move(first), std::move(next), "B_INFO_HPFS_OK", "B_HPFS_INFO_ADV_OK");
}

}  // namespace sorvane::gui
