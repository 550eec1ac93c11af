/*
 * Loads a help text from storage by its context number, taking the first line as the title and
 * wrapping the rest to the text width. It then builds a dialog window with a scrolling list that
 * holds one text field per line, and a centred OK button that closes it.
 */
#include "gui/kit/help_system.h"

#include <string_view>

#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/storage.h"
#include "gui/kit/storage_format.h"
#include "gui/kit/text_wrap.h"
#include "gui/kit/text_field.h"
#include "gui/kit/vertical_list.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"

namespace sorvane::kit {

HelpSystem::HelpSystem(std::shared_ptr<const Storage> storage) : storage_(std::move(storage)) {}

std::optional<HelpText> HelpSystem::Text(int context) const {
  if (!storage_ || !storage_->Ok()) return std::nullopt;
  // Entries are keyed by the context written in decimal, so context 42 is looked up as "42".
  const auto bytes = storage_->Find(kKindHelpText, std::to_string(context));
  if (!bytes) return std::nullopt;
  const std::string text(bytes->begin(), bytes->end());
  const size_t titleEnd = text.find('\n');
  HelpText help;
  help.title = text.substr(0, titleEnd);
  // A title line ending in CR, as in a file with CRLF line ends, loses the CR.
  if (!help.title.empty() && help.title.back() == '\r') help.title.pop_back();
  // Without a newline the whole text is the title and there are no lines. After wrapping, blank
  // lines at both ends are dropped.
  if (titleEnd != std::string::npos) help.lines = WrapText(text.substr(titleEnd + 1), kTextColumns);
  while (!help.lines.empty() && help.lines.front().empty()) help.lines.erase(help.lines.begin());
  while (!help.lines.empty() && help.lines.back().empty()) help.lines.pop_back();
  return help;
}

void HelpSystem::Show(WindowManager& manager, int context) const {
  HelpText help = Text(context).value_or(HelpText{"Help", {"No help is available for this topic."}});
  auto window = std::make_unique<Window>(Cells(0, 0, kWindowColumns, kWindowLines), 0, kAdvancedDialog);
  window->SetIdentifier("HELP_WIN");
  window->SetTitle(help.title);
  window->SetSystemMenu(kSystemMenuDialog);
  window->SetNumberId(kNumberIdEscIsCancel);
  // Four lines are left for the margins and the OK button row, so 16 window lines give a list of
  // 12 rows.
  const int listLines = kWindowLines - 4;
  auto list = std::make_unique<VerticalList>(
      Pixels(2 * kCellWidth, kCellHeight / 2, (kWindowColumns - 4) * kCellWidth,
             listLines * VerticalList::kRowHeight + 2),
      kWindowBorder);
  list->SetIdentifier("HELP_TEXT");
  list->SetScrollBar(true);
  // One field per line, with its length limit set to the line's own length.
  for (const std::string& line : help.lines) list->Add(std::make_unique<TextField>(Cells(0, 0), line, line.size(), false));
  VerticalList& shown = window->Add(std::move(list));
  auto ok = std::make_unique<Button>(Cells((kWindowColumns - 12) / 2, kWindowLines - 2, 12), "&OK", 0,
                                     kWindowCentreText, UserFunction{}, kEventClose);
  ok->SetIdentifier("HELP_OK_BUTN");
  ok->SetNumberId(kNumberIdCancel);
  Button& okButton = window->Add(std::move(ok));
  // When the text has more lines than the list shows, the list starts current so that the keys
  // scroll it at once; otherwise OK does. If VisibleRows is 12, a 20-line text makes the list
  // current.
  window->SetCurrent(help.lines.size() > static_cast<size_t>(shown.VisibleRows()) ? static_cast<Object*>(&shown)
                                                                                    : &okButton);
  manager.Centre(*window);
  manager.Add(std::move(window));
}

}  // namespace sorvane::kit
