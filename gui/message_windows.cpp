/*
 * Runs the front end's messages and questions in the kit's modal message window, turning its
 * answers into 0 or 7. It also lays out a line with "$"-marked emphasis as a row of prompts
 * measured in pixels. FillRightAligned swaps a placeholder prompt for a right-aligned number in
 * the placeholder's parent.
 */
#include "gui/message_windows.h"

#include <memory>

#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/kit/modal.h"
#include "gui/kit/number_format.h"
#include "gui/kit/prompt.h"
#include "gui/picture_objects.h"

namespace sorvane::gui {

namespace {

int Run(std::string_view title, std::string_view text, unsigned buttons, unsigned defaultButton) {
  // With no window manager every question ends as cancelled, so the Ask functions answer 7.
  if (!Gui().windows) return kit::kAnswerCancel;
  return kit::RunMessageWindow(*Gui().windows, title, text, buttons, defaultButton);
}

int TextWidth(std::string_view text) {
  // Without a display, each byte counts as one cell.
  return Gui().display ? Gui().display->TextWidth(text) : static_cast<int>(text.size()) * kit::kCellWidth;
}

}  // namespace

int ShowMessage(std::string_view title, std::string_view text) {
  Run(title, text, kit::kMessageOk, kit::kMessageOk);
  return 0;
}

int AskOkCancel(std::string_view title, std::string_view text) {
  return Run(title, text, kit::kMessageOk | kit::kMessageCancel, kit::kMessageOk) == kit::kAnswerOk ? 0 : 7;
}

int AskYesNo(std::string_view title, std::string_view text) {
  return Run(title, text, kit::kMessageYes | kit::kMessageNo, kit::kMessageYes) == kit::kAnswerYes ? 0 : 7;
}

std::vector<EmphasisPiece> SplitEmphasis(std::string_view text) {
  std::vector<EmphasisPiece> pieces;
  for (;;) {
    const size_t open = text.find('$');
    // With no opening mark, close stays npos and the rest becomes plain text. For example, "a$b$c"
    // gives "a" plain, "b" emphasised and "c" plain.
    const size_t close = open == std::string_view::npos ? open : text.find('$', open + 1);
    if (close == std::string_view::npos) break;
    if (open > 0) pieces.push_back({std::string(text.substr(0, open)), false});
    pieces.push_back({std::string(text.substr(open + 1, close - open - 1)), true});
    text.remove_prefix(close + 1);
  }
  pieces.push_back({std::string(text), false});
  return pieces;
}

void LayoutEmphasisText(int column, int row, std::string_view text, kit::Window& window) {
  int x = column * kit::kCellWidth;
  const int y = row * kit::kCellHeight + 2;
  for (const EmphasisPiece& piece : SplitEmphasis(text)) {
    const int width = TextWidth(piece.text);
    // An empty piece still gets a width of 1 pixel, but x advances only by its measured width.
    const kit::Placement at = kit::Pixels(x, y, std::max(width, 1), kit::kCellHeight);
    if (piece.emphasised) {
      window.Add(std::make_unique<ColourPrompt>(at, piece.text));
    } else {
      window.Add(std::make_unique<kit::Prompt>(at, piece.text));
    }
    x += width;
  }
}

int FillRightAligned(kit::Window& window, std::string_view placeholder, uint64_t value) {
  auto* prompt = window.Find<kit::Prompt>(placeholder);
  if (!prompt || !prompt->Parent()) return 0;
  kit::Window& parent = *prompt->Parent();
  const kit::Placement cell = prompt->GetPlacement();
  const std::string text = kit::FormatNumber(static_cast<double>(value), kit::kNumberInteger);
  const int width = TextWidth(text);
  // The right edge is the start of the next cell column. With a cell width of 8, a placeholder at
  // pixel 80 and a 24-pixel number, left is (10 + 1) × 8 − 24 = 64.
  const int left = (kit::ToPixelsX(cell.unit, cell.left) / kit::kCellWidth + 1) * kit::kCellWidth - width;
  const int top = kit::ToPixelsY(cell.unit, cell.top) + 2;
  parent.Add(std::make_unique<ColourPrompt>(kit::Pixels(left, top, width, kit::kCellHeight), text));
  // The number goes into the placeholder's parent, which may be a group inside the window, and the
  // placeholder is destroyed only after its placement has been read.
  parent.Destroy(*prompt);
  return 1;
}

}  // namespace sorvane::gui
