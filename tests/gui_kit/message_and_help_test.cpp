// Message windows with their own nested loop, the error system built on them, and the help system on a
// storage file: in each, the answer comes from buttons pressed while the nested loop waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "gui/kit/button.h"
#include "gui/kit/error_system.h"
#include "gui/kit/help_system.h"
#include "gui/kit/modal.h"
#include "gui/kit/prompt.h"
#include "gui/kit/storage.h"
#include "gui/kit/storage_format.h"
#include "gui/kit/text_field.h"
#include "gui/kit/text_wrap.h"
#include "gui/kit/vertical_list.h"
#include "resources/packer/storage_writer.h"
#include "tests/gui_kit/kit_fixture.h"

namespace sorvane::kit {
namespace {

using testing::KitTest;
using testing::NamedWindow;

// While the nested loop waits, the idle hook runs `act` once on the message window in front.
struct MessageFixture : KitTest {
  // The hook ignores every idle call until a window named MESSAGE_WIN is in front, then records
  // the text of its prompts and runs act once; acted keeps later idle calls from acting again.
  explicit MessageFixture(std::function<void(KitTest&, Window&)> act) {
    display.SetIdle([this, act] {
      if (acted || !windows.Front() || windows.Front()->Identifier() != "MESSAGE_WIN") return false;
      acted = true;
      seenFront = windows.Front();
      for (const auto& child : seenFront->Children()) {
        if (auto* prompt = dynamic_cast<Prompt*>(child.get())) lines.push_back(prompt->Text());
      }
      act(*this, *seenFront);
      return true;
    });
  }
  bool acted = false;
  Window* seenFront = nullptr;
  std::vector<std::string> lines;
};

// The label is matched whole, with its & marker, as in "&OK"; only direct children are searched
// and nullptr comes back when none matches.
Button* ButtonLabelled(Window& window, const std::string& label) {
  for (const auto& child : window.Children()) {
    auto* button = dynamic_cast<Button*>(child.get());
    if (button && button->Text() == label) return button;
  }
  return nullptr;
}

// This only scripts the click; the message window's nested loop is what dispatches it. A failing
// ASSERT_NE returns from this helper only, and the test goes on.
void Press(KitTest& kit, Window& window, const std::string& label) {
  Button* button = ButtonLabelled(window, label);
  ASSERT_NE(button, nullptr) << label;
  const Point point = kit.ScreenPointOf(*button);
  kit.display.Script(MouseEvent(MouseAction::Press, MouseButton::Left, point));
  kit.display.Script(MouseEvent(MouseAction::Release, MouseButton::Left, point));
}

TEST(MessageWindow, AnswersTheButtonPressedAndTheNegativeOneForEverythingElse) {
  struct Case {
    const char* what;
    unsigned buttons;
    std::function<void(KitTest&, Window&)> act;
    int answer;
  };
  // Esc and Alt+F4 answer the negative button of a pair (No or Cancel), Enter answers the default,
  // and Esc on a lone OK answers OK.
  const Case cases[] = {
      {"OK of OK/Cancel", kMessageOk | kMessageCancel, [](KitTest& k, Window& w) { Press(k, w, "&OK"); }, kAnswerOk},
      {"Cancel of OK/Cancel", kMessageOk | kMessageCancel, [](KitTest& k, Window& w) { Press(k, w, "&Cancel"); },
       kAnswerCancel},
      {"Yes of Yes/No", kMessageYes | kMessageNo, [](KitTest& k, Window& w) { Press(k, w, "&Yes"); }, kAnswerYes},
      {"Esc on Yes/No", kMessageYes | kMessageNo, [](KitTest& k, Window&) { k.display.Script(KeyEvent(Key::Esc)); },
       kAnswerNo},
      {"Alt+F4 on OK/Cancel", kMessageOk | kMessageCancel,
       [](KitTest& k, Window&) { k.display.Script(KeyEvent(Key::F4, kModAlt)); }, kAnswerCancel},
      {"Enter on the default", kMessageYes | kMessageNo,
       [](KitTest& k, Window&) { k.display.Script(KeyEvent(Key::Enter)); }, kAnswerYes},
      {"Esc on OK", kMessageOk, [](KitTest& k, Window&) { k.display.Script(KeyEvent(Key::Esc)); }, kAnswerOk},
  };
  for (const Case& c : cases) {
    MessageFixture kit(c.act);
    kit.windows.Add(NamedWindow("MAIN"));
    // Yes is the default wherever it is offered, OK otherwise, so Enter on Yes/No answers Yes.
    const unsigned defaultButton = (c.buttons & kMessageYes) ? kMessageYes : kMessageOk;
    // "\r\n" counts as one line break, so the prompts hold exactly two lines.
    EXPECT_EQ(RunMessageWindow(kit.windows, "Question", "Line one\r\nLine two", c.buttons, defaultButton), c.answer)
        << c.what;
    EXPECT_TRUE(kit.acted) << c.what;
    EXPECT_EQ(kit.lines, (std::vector<std::string>{"Line one", "Line two"})) << c.what;
    // Once answered the message window is gone and only MAIN is left.
    EXPECT_EQ(kit.windows.Describe(), "MAIN[]") << c.what;
  }
}

TEST(MessageWindow, EndsWithTheNegativeAnswerWhenNoInputCanComeAndKeepsAnExitForTheOuterLoop) {
  KitTest kit;
  kit.windows.Add(NamedWindow("MAIN"));
  // No idle hook and nothing scripted: the nested loop can get no input at all and ends with the
  // negative answer, here Cancel.
  EXPECT_EQ(RunMessageWindow(kit.windows, "Q", "?", kMessageOk | kMessageCancel, kMessageOk), kAnswerCancel);
  EXPECT_EQ(kit.windows.Describe(), "MAIN[]");
  // An exit already queued ends the loop with No, and it is still first in the queue afterwards
  // for the outer loop.
  kit.events.Put(TargetedEvent(kEventExit, {}));
  EXPECT_EQ(RunMessageWindow(kit.windows, "Q", "?", kMessageYes | kMessageNo, kMessageYes), kAnswerNo);
  Event e;
  ASSERT_EQ(kit.events.Get(&e, false), EventManager::kGot);
  EXPECT_EQ(e.type, kEventExit);
}

TEST(MessageWindow, WhileItRunsTheWindowsBehindItTakeNoInput) {
  int mainPresses = 0;
  Button* behind = nullptr;
  // The click on Go is scripted ahead of OK, so it is dispatched while the message window still
  // waits; mainPresses staying 0 shows MAIN refused it.
  MessageFixture kit([&](KitTest& k, Window& w) {
    const Point point = k.ScreenPointOf(*behind);
    k.display.Script(MouseEvent(MouseAction::Press, MouseButton::Left, point));
    k.display.Script(MouseEvent(MouseAction::Release, MouseButton::Left, point));
    Press(k, w, "&OK");
  });
  auto main = NamedWindow("MAIN");
  main->SetScreenPosition({0, 0});
  behind = &main->Add(std::make_unique<Button>(Cells(0, 0, 4), "&Go", 0, 0, [&](Object&, const Event&, int code) {
    if (code == kLogicalSelect) ++mainPresses;
    return code;
  }));
  kit.windows.Add(std::move(main));
  ErrorSystem errors;
  // The blank before the \n is kept at the end of the first prompt line.
  errors.Report(kit.windows, "Error", "Error #26 \nThe KVDPM.DAT file was not found");
  EXPECT_EQ(mainPresses, 0);
  EXPECT_EQ(kit.lines, (std::vector<std::string>{"Error #26 ", "The KVDPM.DAT file was not found"}));
}

// A message window asks the user: it waits under the normal pointer, whatever pointer the work before it
// showed, and gives that pointer back once it is answered.
TEST(MessageWindow, WaitsUnderTheNormalPointerAndGivesThePointerBeforeBack) {
  // before is the pointer set ahead of the question; ask raises a message window either directly
  // or through ErrorSystem.
  struct Case {
    const char* what;
    int before;
    std::function<void(WindowManager&)> ask;
  };
  const Case cases[] = {
      {"a question while busy", kPointerWait,
       [](WindowManager& w) { RunMessageWindow(w, "Sorvane", "Finish?", kMessageYes | kMessageNo, kMessageYes); }},
      {"an error while busy", kPointerWait, [](WindowManager& w) { ErrorSystem().Report(w, "Error", "Error #49"); }},
      {"a message while idle", kPointerNormal,
       [](WindowManager& w) { RunMessageWindow(w, "Sorvane", "The move was finished.", kMessageOk, kMessageOk); }},
  };
  for (const Case& c : cases) {
    int shown = 0;
    MessageFixture kit([&](KitTest& k, Window&) {
      // The pointer is read inside the nested loop, while the message is on screen.
      shown = k.display.Pointer();
      k.display.Script(KeyEvent(Key::Enter));
    });
    kit.events.SetPointer(c.before);
    c.ask(kit.windows);
    ASSERT_TRUE(kit.acted) << c.what;
    EXPECT_EQ(shown, kPointerNormal) << c.what;
    // After the answer both the display and the event manager report the earlier pointer again.
    EXPECT_EQ(kit.display.Pointer(), c.before) << c.what;
    EXPECT_EQ(kit.events.Pointer(), c.before) << c.what;
  }
}

// A notice longer than any screen is wide, then a line as long as the screen holds: the notice is broken at
// blanks into lines the screen holds, every word kept in its order, the other line stays whole, and the
// window with its text and its button lies on the screen.
TEST(MessageWindow, BreaksALineTooLongForTheScreenAtBlanksAndKeepsTheWindowOnIt) {
  // The notice has no line break and is longer than the line limit of every screen below, so it
  // has to be wrapped.
  const std::string notice =
      "/var/lib/images/a-disk-image-with-a-long-name.img: an interrupted move of Partition starting at 63 was "
      "found that cannot be finished: the volume the finish would leave fails its check (error in the FAT: a "
      "cluster chain runs past the end of the volume); the partition is left as it is and nothing was written";
  struct Case {
    int width, height;
    size_t columns;  // the most a line may hold on that screen
  };
  for (const Case c : {Case{800, 600, 75}, Case{1024, 768, 97}, Case{640, 480, 59}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // fits is exactly as long as a line may be on this screen, so it must stay one line.
    const std::string fits(c.columns, 'x');
    const Region screen = RegionOf(0, 0, c.width, c.height);
    auto within = [](const Region& inner, const Region& outer) {
      return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
             inner.bottom <= outer.bottom;
    };
    MessageFixture kit([&](KitTest& k, Window& w) {
      const Point at = w.ScreenPosition();
      // Areas are relative to the window's screen position, so each is moved by it before being
      // compared with the screen.
      const Region window = w.Area().Moved(at.x, at.y);
      EXPECT_TRUE(within(window, screen));
      for (const auto& child : w.Children()) EXPECT_TRUE(within(child->Area().Moved(at.x, at.y), window));
      Press(k, w, "&OK");
    });
    kit.display.SetScreenSize(c.width, c.height);
    EXPECT_EQ(RunMessageWindow(kit.windows, "Sorvane", notice + "\n" + fits, kMessageOk, kMessageOk), kAnswerOk);
    ASSERT_TRUE(kit.acted);
    ASSERT_GT(kit.lines.size(), 2u);
    std::string joined;
    // Every line but the last comes from the notice: rejoined with single blanks they must give
    // the notice back, so no word is lost, cut or moved.
    for (size_t i = 0; i + 1 < kit.lines.size(); ++i) {
      EXPECT_LE(kit.lines[i].size(), c.columns) << kit.lines[i];
      joined += (i == 0 ? "" : " ") + kit.lines[i];
    }
    EXPECT_EQ(joined, notice);
    EXPECT_EQ(kit.lines.back(), fits);
  }
}

// A message window is as wide as its longest line is drawn, with two cells of margin on either side and its
// frame, or as its row of buttons where that is wider: short texts, and a notice broken into the lines the
// screen holds.
TEST(MessageWindow, IsAsWideAsItsLongestLineIsDrawn) {
  struct Case {
    const char* what;
    std::string text;
    unsigned buttons;
  };
  const Case cases[] = {
      {"one line", "Sorvane needs to restart the machine.", kMessageOk},
      {"a question", "Error #49 \nThe move was not finished. Finish it now?", kMessageYes | kMessageNo},
      {"a word under its buttons", "?", kMessageOk | kMessageCancel},
      {"a notice longer than the screen",
       "/var/lib/images/disk.img: an interrupted move of Partition starting at 63 was found that cannot be "
       "finished: the volume the finish would leave fails its check; the partition is left as it is and nothing "
       "was written",
       kMessageOk},
  };
  // Each button takes twelve cells of the button row.
  constexpr int kButtonRowStep = 12 * kCellWidth;
  // Two cells of margin on each side, plus the frame on each side.
  constexpr int kMargins = 2 * 2 * kCellWidth + 2 * Window::kFrameWidth;
  for (const Region screen : {RegionOf(0, 0, 800, 600), RegionOf(0, 0, 1024, 768)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(screen.Width()) + " x " +
                   std::to_string(screen.Height()));
      Region window;
      std::vector<Region> lineAreas;
      MessageFixture kit([&](KitTest& k, Window& w) {
        window = w.Area();
        for (const auto& child : w.Children()) {
          if (dynamic_cast<Prompt*>(child.get())) lineAreas.push_back(child->Area());
        }
        k.display.Script(KeyEvent(Key::Esc));
      });
      kit.display.SetScreenSize(screen.Width(), screen.Height());
      // The answer does not matter here: only the window's geometry is checked, and the hook ends
      // it with Esc.
      RunMessageWindow(kit.windows, "Sorvane", c.text, c.buttons, kMessageOk);
      ASSERT_TRUE(kit.acted);
      int longest = 0;
      // Width is measured in drawn pixels through the display, not in characters.
      for (const std::string& line : kit.lines) longest = std::max(longest, kit.display.TextWidth(line));
      // popcount counts the buttons set in the mask: OK|Cancel gives 2 and a row 24 cells wide,
      // which is wider than the one-character "?" and sets the window's width.
      const int buttonRow = std::popcount(c.buttons) * kButtonRowStep;
      EXPECT_EQ(window.Width(), std::max(longest, buttonRow) + kMargins) << "longest line " << longest;
      EXPECT_LE(window.Width(), screen.Width());
      ASSERT_EQ(lineAreas.size(), kit.lines.size());
      // Each prompt must be wide enough for its text and end inside the frame.
      for (size_t i = 0; i < lineAreas.size(); ++i) {
        EXPECT_GE(lineAreas[i].Width(), kit.display.TextWidth(kit.lines[i])) << kit.lines[i];
        EXPECT_LE(lineAreas[i].right, window.right - Window::kFrameWidth) << kit.lines[i];
      }
    }
  }
}

TEST(HelpSystem, ShowsTheContextsTextAndSaysSoWhenThereIsNone) {
  // A storage file is built in memory holding one help text under the name "13": a title line, a
  // blank line, then thirty words.
  StorageWriter writer;
  std::string body = "Main window\n\n";
  for (int i = 0; i < 30; ++i) body += "word ";
  writer.Add(kKindHelpText, "13", std::string_view(body));
  const auto storage = std::make_shared<Storage>(Storage::FromBytes(writer.Bytes()));
  ASSERT_TRUE(storage->Ok());
  const HelpSystem help(storage);
  // The first line becomes the title; the blank line after it is not counted among the three
  // lines.
  const auto text = help.Text(13);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->title, "Main window");
  ASSERT_EQ(text->lines.size(), 3u);  // 150 characters broken at blanks into lines of at most 58
  for (const std::string& line : text->lines) EXPECT_LE(line.size(), 58u);
  // The file holds nothing for context 2, so Text answers empty.
  EXPECT_FALSE(help.Text(2));

  KitTest kit;
  kit.windows.Add(NamedWindow("MAIN"));
  help.Show(kit.windows, 13);
  Window* window = kit.windows.Front();
  EXPECT_EQ(window->Title(), "Main window");
  // The help window shows its wrapped lines as rows of a VerticalList identified HELP_TEXT, one
  // row per line.
  auto* list = window->Find<VerticalList>("HELP_TEXT");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->RowCount(), 3);
  kit.Key(Key::Esc);
  EXPECT_EQ(kit.windows.Describe(), "MAIN[]");

  // A storage whose file cannot be opened still gives a help window, with a single row saying
  // there is no help.
  const HelpSystem none(std::make_shared<Storage>("/nonexistent/KVHELP.DAT"));
  none.Show(kit.windows, 13);
  list = kit.windows.Front()->Find<VerticalList>("HELP_TEXT");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->RowCount(), 1);
  EXPECT_EQ(static_cast<TextField&>(*list->Children()[0]).Text(), "No help is available for this topic.");
}

TEST(HelpSystem, WrapsAtBlanksAndCutsAWordLongerThanALine) {
  struct Case {
    const char* text;
    size_t width;
    std::vector<std::string> lines;
  };
  // A blank line between paragraphs is kept, a word longer than the width is cut at the width, and
  // a run of blanks makes no empty line.
  const Case cases[] = {
      {"one two three", 7, {"one two", "three"}},
      {"one\n\ntwo", 10, {"one", "", "two"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"a  b", 1, {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.lines) << c.text;
}

TEST(HelpSystem, ThePackedHelpFileHoldsEveryContextTheProgramNames) {
  // KVHELP_PATH gives the packed help file; each context listed must have a non-empty title and at
  // least one line.
  const auto storage = std::make_shared<Storage>(KVHELP_PATH);
  ASSERT_TRUE(storage->Ok()) << storage->Error();
  const HelpSystem help(storage);
  for (int context : {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}) {
    const auto text = help.Text(context);
    ASSERT_TRUE(text) << context;
    EXPECT_FALSE(text->title.empty()) << context;
    EXPECT_FALSE(text->lines.empty()) << context;
  }
}

}  // namespace
}  // namespace sorvane::kit
