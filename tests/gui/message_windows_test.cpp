// The emphasis layout, the right-aligned filler, and the answers of the three message boxes.
#include <gtest/gtest.h>

#include "gui/kit/prompt.h"
#include "gui/message_windows.h"
#include "gui/picture_objects.h"
#include "tests/gui/gui_fixture.h"

namespace sorvane::gui::testing {
namespace {

// Renders the split as text: emphasised pieces go in square brackets and plain ones in
// parentheses, so "a$b$c" reads "(a)[b](c)".
std::string Pieces(std::string_view text) {
  std::string out;
  for (const EmphasisPiece& p : SplitEmphasis(text)) out += (p.emphasised ? "[" : "(") + p.text + (p.emphasised ? "]" : ")");
  return out;
}

// In these cases a text that ends on a mark still yields a trailing empty plain piece ("$x$" gives
// "[x]()"), and the empty text gives one empty plain piece.
TEST(EmphasisLayout, MarkedPiecesStandOutAndNothingIsLost) {
  struct Case {
    const char* text;
    const char* pieces;
  } cases[] = {
      {"a$b$c", "(a)[b](c)"},
      {"$x$", "[x]()"},
      {"plain", "(plain)"},
      {"", "()"},
      {"$C:DISK (FAT)$ Serial Number: $1234:ABCD$", "[C:DISK (FAT)]( Serial Number: )[1234:ABCD]()"},
      // A mark without its pair (a label holding "$") is shown as it stands.
      {"$C:A$B (FAT)$ Serial", "[C:A](B (FAT)$ Serial)"},
      {"cost $5", "(cost $5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pieces(c.text), c.pieces) << c.text;
}

class MessageWindowTest : public GuiTest {};

// Lays out "a$bb$ccc" at cell column 2, row 3. This gives three prompts, and only the middle,
// emphasised one is a ColourPrompt.
TEST_F(MessageWindowTest, PiecesFollowEachOtherOnOneRowAndTheFillerAlignsRight) {
  kit::Window window(kit::Cells(0, 0, 60, 10));
  LayoutEmphasisText(2, 3, "a$bb$ccc", window);
  ASSERT_EQ(window.Children().size(), 3u);
  const int cw = kit::kCellWidth;
  const int x0 = 2 * cw;
  // The pieces' top is row 3 in pixels plus 2, as the check on the third piece requires.
  const int y = 3 * kit::kCellHeight + 2;
  auto* first = dynamic_cast<kit::Prompt*>(window.Children()[0].get());
  auto* second = dynamic_cast<ColourPrompt*>(window.Children()[1].get());
  auto* third = dynamic_cast<kit::Prompt*>(window.Children()[2].get());
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(dynamic_cast<ColourPrompt*>(first), nullptr);
  EXPECT_EQ(first->GetPlacement().left, x0);
  // Each piece starts where the text before it ends, as measured by the display's TextWidth: the
  // second at x0 + width("a"), the third at x0 + width("abb").
  EXPECT_EQ(second->GetPlacement().left, x0 + display.TextWidth("a"));
  EXPECT_EQ(third->GetPlacement().left, x0 + display.TextWidth("abb"));
  EXPECT_EQ(third->GetPlacement().top, y);

  // A placeholder named P_FILES marks where the right-aligned value goes; filling it removes it
  // from the window.
  auto placeholder = std::make_unique<kit::Prompt>(kit::Cells(20, 4), "XXXXXX");
  placeholder->SetIdentifier("P_FILES");
  window.Add(std::move(placeholder));
  // An identifier that the window does not hold returns 0.
  EXPECT_EQ(FillRightAligned(window, "P_MISSING", 1), 0);
  // The largest 32-bit value is shown with thousands separators, and its right edge is checked at
  // 21 cells.
  EXPECT_EQ(FillRightAligned(window, "P_FILES", 4294967295u), 1);
  EXPECT_EQ(window.FindObject("P_FILES"), nullptr);
  auto* value = dynamic_cast<ColourPrompt*>(window.Children().back().get());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Text(), "4,294,967,295");
  EXPECT_EQ(value->GetPlacement().left + display.TextWidth("4,294,967,295"), 21 * cw);
}

// Enter answers 0 in every box and Esc answers 7, and each box closes before returning.
TEST_F(MessageWindowTest, OnlyOkAndYesAnswerZero) {
  struct Case {
    const char* name;
    int (*ask)(std::string_view, std::string_view);
    kit::Key key;
    int answer;
  } cases[] = {
      {"OK by Enter", AskOkCancel, kit::Key::Enter, 0},
      {"Cancel by Esc", AskOkCancel, kit::Key::Esc, 7},
      {"Yes by Enter", AskYesNo, kit::Key::Enter, 0},
      {"No by Esc", AskYesNo, kit::Key::Esc, 7},
      {"OK of a message", ShowMessage, kit::Key::Enter, 0},
  };
  for (const Case& c : cases) {
    // The key is queued before the box opens, so the box reads it as its first input.
    display.Script(kit::KeyEvent(c.key));
    EXPECT_EQ(c.ask("Title", "Question\r\nsecond line"), c.answer) << c.name;
    EXPECT_EQ(windows.Count(), 0u) << c.name;
  }
  // A box whose input ends answers the negative button.
  EXPECT_EQ(AskYesNo("Title", "Nobody answers"), 7);
}

}  // namespace
}  // namespace sorvane::gui::testing
