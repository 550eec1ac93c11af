// The front end's questions and messages in the kit's modal message window, and the emphasis layout
// that turns one line with "$"-marked pieces into side-by-side prompts, the marked ones in black.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/kit/window.h"

namespace sorvane::gui {

// A message with an OK button; answers 0.
int ShowMessage(std::string_view title, std::string_view text);
// 0 for OK, 7 for every other way of ending the window.
int AskOkCancel(std::string_view title, std::string_view text);
// 0 for Yes, 7 for every other way of ending the window.
int AskYesNo(std::string_view title, std::string_view text);

struct EmphasisPiece {
  std::string text;
  bool emphasised = false;
};

// The pieces of a line: text outside the marks plain, between two marks emphasised. An empty plain
// piece before a mark is left out; the piece after the last mark is always there (it may be empty). A
// mark without its closing one is shown as it stands, in plain text.
std::vector<EmphasisPiece> SplitEmphasis(std::string_view text);

// Adds the pieces of the line to the window as prompts in pixels, side by side from the cell (column, row).
void LayoutEmphasisText(int column, int row, std::string_view text, kit::Window& window);

// Replaces the placeholder prompt with the value grouped by thousands, its right edge at the left edge of
// the cell after the placeholder's column. Answers 0 when the placeholder is missing, else 1.
int FillRightAligned(kit::Window& window, std::string_view placeholder, uint64_t value);

}  // namespace sorvane::gui
