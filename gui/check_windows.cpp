/*
 * Builds the two check results windows line by line from the engine's figures. Show then puts the
 * finished window in place of the check's progress window. ResultsWindow gives both the same
 * frame, system menu and translated title. The order in Show matters: the progress window is
 * destroyed only if the window manager still holds it. CurrentOperation is then reset, and the new
 * window is centred and handed to the manager, which owns it from then on. Without a window
 * manager nothing is shown, and the results window is freed when Show returns.
 */
#include "gui/check_windows.h"

#include <memory>

#include "frontend/messages.h"
#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/kit/window.h"
#include "gui/progress_windows.h"
#include "gui/result_rows.h"

namespace sorvane::gui {

namespace {

std::unique_ptr<kit::Window> ResultsWindow(kit::Placement at, const char* id, const char* title) {
  // Both windows share the border and advanced dialogue style, so only placement, identifier and
  // title differ.
  auto window = std::make_unique<kit::Window>(at, kit::kWindowBorder, kit::kAdvancedDialog);
  window->SetIdentifier(id);
  window->SetTitle(TranslateText(title));
  window->SetSystemMenu(kit::kSystemMenuDialog);
  return window;
}

// The results take the place of the progress window, which goes now.
void Show(std::unique_ptr<kit::Window> window, const char* ok) {
  // With no window manager, the unique_ptr frees the unshown window on return, and the progress
  // window and operation record stay as they are.
  if (!Gui().windows) return;
  StartAtOk(*window, ok);
  Operation& op = CurrentOperation();
  // The stored window may already be gone, so it is destroyed only while the manager still
  // contains it.
  if (kit::Window* progress = op.window.Get(); progress && Gui().windows->Contains(progress)) {
    Gui().windows->Destroy(*progress);
  }
  // Clearing the operation record drops the window reference. From then on, engine progress
  // reports see no operation window and only keep the windows alive.
  op = Operation{};
  Gui().windows->Centre(*window);
  // Ownership moves to the window manager here; the local pointer is empty afterwards.
  Gui().windows->Add(std::move(window));
}

}  // namespace

void OpenFatCheckResults(const FatCheckResult& r, const pi* p) {
  auto window = ResultsWindow(kit::Cells(2, 1, 86, 18), "W_FAT_CHECK", "FAT Partition Check Results");
  kit::Window& w = *window;
  // VolumeLine is given the kind name and the partition, which may be null when the selection
  // could not be found.
  TemplateRow(w, 4, 23, 1, "Selected Partition:", VolumeLine("FAT", p));
  // TwoCounts and OneCount fill the "$%s$" places of the translated template in the order the
  // counts are given. Here that is r.Files, then r.HiddenFiles.
  CountRow(w, 0, 14, 2, nullptr, r.BytesInFiles,
           TwoCounts("bytes in $%s$ files ($%s$ hidden files)", r.Files, r.HiddenFiles), 17);
  CountRow(w, 0, 14, 3, nullptr, r.BytesSlack, TranslateText("bytes unused in file clusters"), 17);
  CountRow(w, 0, 14, 4, nullptr, r.BytesInDirs,
           TwoCounts("bytes in $%s$ directories ($%s$ hidden directories)", r.Dirs, r.HiddenDirs), 17);
  CountRow(w, 0, 14, 6, nullptr, r.BytesUsed, OneCount("bytes used disk space ($%s$ clusters)", r.ClustersUsed), 17);
  CountRow(w, 0, 14, 7, nullptr, r.BytesFree, OneCount("bytes free disk space ($%s$ clusters)", r.ClustersFree), 17);
  CountRow(w, 0, 14, 8, nullptr, r.BytesBad, OneCount("bytes bad disk space ($%s$ clusters)", r.ClustersBad), 17);
  CountRow(w, 0, 14, 9, nullptr, r.BytesTotal, OneCount("bytes total disk space ($%s$ clusters)", r.ClustersTotal),
           17);
  // The extension rows below report the bytes held in extended attributes and long names, each
  // split into files and directories.
  Label(w, 4, 11, "FAT Extensions");
  CountRow(w, 0, 14, 12, nullptr, r.BytesInEas,
           TwoCounts("bytes in OS/2 extended attributes ($%s$ files, $%s$ directories)", r.FilesWithEas,
                     r.DirsWithEas),
           17);
  CountRow(w, 0, 14, 13, nullptr, r.BytesInLongNames,
           TwoCounts("bytes in Microsoft long file names ($%s$ files, $%s$ directories)", r.FilesWithLongNames,
                     r.DirsWithLongNames),
           17);
  // OK closes its own window and Help opens help for 7. Show gets OK's identifier so that the
  // window starts at that button.
  AddButton(w, 21, 15, "&OK", "B_FAT_CHECK_OK", CloseOwnWindow);
  AddButton(w, 43, 15, "&Help", "B_FAT_CHECK_HELP", HelpFor(7));
  Show(std::move(window), "B_FAT_CHECK_OK");
}

// The HPFS window counts sectors instead of clusters. It has Fnode and reserved rows, and one
// extended attributes row with no file or directory split.
void OpenHpfsCheckResults(const HpfsCheckResult& r, const pi* p) {
  auto window = ResultsWindow(kit::Cells(9, 0, 77, 18), "W_HPFS_CHECK", "HPFS Partition Check Results");
  kit::Window& w = *window;
  TemplateRow(w, 6, 26, 1, "Selected Partition:", VolumeLine("HPFS", p));
  CountRow(w, 0, 16, 2, nullptr, r.BytesInFiles, TwoCounts("bytes in $%s$ files ($%s$ sectors)", r.Files, r.SectsInFiles),
           19);
  CountRow(w, 0, 16, 3, nullptr, r.BytesSlack, TranslateText("bytes unused in file sectors"), 19);
  CountRow(w, 0, 16, 4, nullptr, r.BytesInDirs,
           TwoCounts("bytes in $%s$ directories ($%s$ sectors)", r.Dirs, r.SectsInDirs), 19);
  CountRow(w, 0, 16, 5, nullptr, r.BytesInFnodes, OneCount("bytes in file/dir Fnodes ($%s$ sectors)", r.SectsInFnodes),
           19);
  CountRow(w, 0, 16, 6, nullptr, r.BytesReserved, OneCount("bytes reserved by system ($%s$ sectors)", r.SectsReserved),
           19);
  CountRow(w, 0, 16, 8, nullptr, r.BytesUsed, OneCount("bytes used disk space ($%s$ sectors)", r.SectsUsed), 19);
  CountRow(w, 0, 16, 9, nullptr, r.BytesFree, OneCount("bytes free disk space ($%s$ sectors)", r.SectsFree), 19);
  CountRow(w, 0, 16, 10, nullptr, r.BytesBad, OneCount("bytes bad disk space ($%s$ sectors)", r.SectsBad), 19);
  CountRow(w, 0, 16, 11, nullptr, r.BytesTotal, OneCount("bytes total disk space ($%s$ sectors)", r.SectsTotal), 19);
  CountRow(w, 0, 16, 13, nullptr, r.BytesInEas, TranslateText("bytes in extended attributes"), 19);
  AddButton(w, 20, 15, "&OK", "B_HPFS_CHECK_OK", CloseOwnWindow);
  AddButton(w, 42, 15, "&Help", "B_HPFS_CHECK_HELP", HelpFor(8));
  // Show replaces the progress window here as well, so both check kinds leave no progress window
  // behind on success.
  Show(std::move(window), "B_HPFS_CHECK_OK");
}

}  // namespace sorvane::gui
