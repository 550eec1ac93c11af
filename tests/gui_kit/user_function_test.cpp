// The codes user functions are called with: a press, a quick second click on the injected clock, an
// auto-repeat while held, becoming and leaving current, and leaving a number field.
#include <gtest/gtest.h>

#include "gui/kit/button.h"
#include "gui/kit/number_field.h"
#include "tests/gui_kit/kit_fixture.h"

namespace sorvane::kit {
namespace {

using testing::CallLog;
using testing::KitTest;
using testing::NamedWindow;

// Owns a window with the button under test and a second, ordinary button. The log records every
// code that the first button's user function receives.
struct ButtonFixture : KitTest {
  Button& AddButton(unsigned flags, const char* text = "&Go") {
    auto window = NamedWindow("W");
    Button& button = window->Add(std::make_unique<Button>(Cells(2, 2, 10), text, flags, 0, log.Function()));
    window->Add(std::make_unique<Button>(Cells(2, 4, 10), "&Other"));
    windows.Add(std::move(window));
    // Drops the codes logged while the window was being added, so the counts reflect only the
    // test's own actions.
    log.codes.clear();
    return button;
  }
  CallLog log;
};

// A mouse click, Enter, Space and Alt with the marked letter of "&Go" are four presses, each
// giving one kLogicalSelect.
TEST(UserFunctions, APressByMouseOrKeyboardCallsWithSelect) {
  ButtonFixture kit;
  Button& button = kit.AddButton(0);
  kit.Click(button);
  kit.Key(Key::Enter);
  kit.Char(' ');
  kit.Char('g', kModAlt);
  EXPECT_EQ(kit.log.Count(kLogicalSelect), 4);
  // A release outside the button is no press.
  const Point inside = kit.ScreenPointOf(button);
  kit.display.Script(MouseEvent(MouseAction::Press, MouseButton::Left, inside));
  // The release lands 500 to the right of the pressed point, outside the button, so the press is
  // dropped.
  kit.display.Script(MouseEvent(MouseAction::Release, MouseButton::Left, {inside.x + 500, inside.y}));
  kit.Drain();
  EXPECT_EQ(kit.log.Count(kLogicalSelect), 4);
  // A button that cannot be chosen is not pressed.
  button.AddWindowFlags(kWindowNonSelectable);
  kit.Click(button);
  EXPECT_EQ(kit.log.Count(kLogicalSelect), 4);
}

TEST(UserFunctions, AQuickSecondClickIsADoubleClickOnlyWhereTheButtonAsksForIt) {
  struct Case {
    unsigned flags;
    int gapMs;
    std::vector<int> codes;
  };
  // The first click always gives kLogicalSelect. A gap of exactly kDoubleClickMs still makes a
  // double click, one millisecond more gives a second plain select, and a button without
  // kButtonDoubleClick never pairs clicks.
  const Case cases[] = {
      {kButtonDoubleClick, 300, {kLogicalSelect, kLogicalDoubleClick}},
      {kButtonDoubleClick, Button::kDoubleClickMs, {kLogicalSelect, kLogicalDoubleClick}},
      {kButtonDoubleClick, Button::kDoubleClickMs + 1, {kLogicalSelect, kLogicalSelect}},
      {0, 100, {kLogicalSelect, kLogicalSelect}},
  };
  for (const Case& c : cases) {
    ButtonFixture kit;
    Button& button = kit.AddButton(c.flags);
    kit.Click(button);
    kit.display.Time().Advance(c.gapMs);
    kit.Click(button);
    std::vector<int> selects;
    // Keeps only the select and double-click codes, leaving out any other codes that the log
    // receives.
    for (int code : kit.log.codes) {
      if (code == kLogicalSelect || code == kLogicalDoubleClick) selects.push_back(code);
    }
    EXPECT_EQ(selects, c.codes) << "flags " << c.flags << " gap " << c.gapMs;
  }
  // A third quick click starts a new pair.
  ButtonFixture kit;
  Button& button = kit.AddButton(kButtonDoubleClick);
  // Clicks at 0, 100 and 200 ms: the first two form a select and a double click, and the third
  // starts a new pair, so it counts as a plain select.
  for (int i = 0; i < 3; ++i) {
    kit.Click(button);
    kit.display.Time().Advance(100);
  }
  EXPECT_EQ(kit.log.Count(kLogicalDoubleClick), 1);
  EXPECT_EQ(kit.log.Count(kLogicalSelect), 2);
}

TEST(UserFunctions, ARepeatingButtonSelectsOnPressAndAgainEachIntervalWhileHeld) {
  ButtonFixture kit;
  // The timing is set for all buttons and outlives this test, so it is set back to 50, 7 at the
  // end.
  Button::SetRepeatTiming(50, 1);  // 500 ms, then every 10 ms
  Button& button = kit.AddButton(kButtonRepeat);
  const Point point = kit.ScreenPointOf(button);
  kit.display.Script(MouseEvent(MouseAction::Press, MouseButton::Left, point));
  kit.Drain();
  EXPECT_EQ(kit.log.Count(kLogicalSelect), 1);
  // At 499 ms the first repeat is not yet due, so only the press has selected.
  kit.display.Time().Advance(499);
  kit.Drain();
  EXPECT_EQ(kit.log.Count(kLogicalSelect), 1);
  for (int i = 0; i < 3; ++i) {
    // The clock reaches 500 ms, then 510 and 520 ms, adding one select each: 1 + 3 = 4.
    kit.display.Time().Advance(i == 0 ? 1 : 10);
    kit.Drain();
  }
  EXPECT_EQ(kit.log.Count(kLogicalSelect), 4);
  kit.display.Script(MouseEvent(MouseAction::Release, MouseButton::Left, point));
  kit.Drain();
  kit.display.Time().Advance(1000);
  kit.Drain();
  EXPECT_EQ(kit.log.Count(kLogicalSelect), 4);  // the release neither selects nor leaves the repeat on
  Button::SetRepeatTiming(50, 7);
}

// Giving A the current place reaches its function as kEventCurrent. Tab then moves to B, so A gets
// kEventNotCurrent and B gets kEventCurrent.
TEST(UserFunctions, BecomingAndLeavingCurrentCallWithTheirEvents) {
  KitTest kit;
  CallLog first, second;
  auto window = NamedWindow("W");
  Button& a = window->Add(std::make_unique<Button>(Cells(1, 1, 8), "A", 0, 0, first.Function()));
  window->Add(std::make_unique<Button>(Cells(1, 3, 8), "B", 0, 0, second.Function()));
  window->SetCurrent(&a);
  kit.windows.Add(std::move(window));
  kit.Key(Key::Tab);
  EXPECT_EQ(first.codes, (std::vector<int>{kEventCurrent, kEventNotCurrent}));
  EXPECT_EQ(second.codes, (std::vector<int>{kEventCurrent}));
}

TEST(UserFunctions, LeavingANumberFieldRewritesItsNumberBeforeTheFunctionSeesIt) {
  KitTest kit;
  auto window = NamedWindow("W");
  std::string seenText;
  std::vector<int> codes;
  // 12.5 with one decimal shows as "12.5", four characters, which is why four Backspaces empty the
  // field below.
  NumberField& field = window->Add(std::make_unique<NumberField>(Cells(1, 1, 12), 12.5, kNumberOneDecimal));
  // The function copies the field's text at the moment of each call, so seenText shows what the
  // function saw on the last code.
  field.SetUserFunction([&](Object& object, const Event&, int code) {
    codes.push_back(code);
    seenText = static_cast<NumberField&>(object).Text();
    return code;
  });
  window->Add(std::make_unique<Button>(Cells(1, 3, 8), "OK"));
  window->SetCurrent(&field);
  kit.windows.Add(std::move(window));
  for (int i = 0; i < 4; ++i) kit.Key(Key::Backspace);
  for (char c : std::string("1234.56")) kit.Char(c);
  EXPECT_EQ(field.Text(), "1234.56");
  // On leaving, "1234.56" is rewritten with grouping and one decimal as "1,234.6", since .56
  // rounds up; the function then sees that text with kEventNotCurrent.
  kit.Key(Key::Tab);
  EXPECT_EQ(codes, (std::vector<int>{kEventCurrent, kEventNotCurrent}));
  EXPECT_EQ(seenText, "1,234.6");
  ASSERT_TRUE(field.Value().has_value());
  EXPECT_DOUBLE_EQ(*field.Value(), 1234.6);
  // Letters are not taken, and text that is no number stays as typed with no value.
  kit.Key(Key::Tab);
  kit.Char('x');
  EXPECT_EQ(field.Text(), "1,234.6");
  // "1,234.6" has seven characters. Once they are removed, "." alone is not a number, so leaving
  // keeps it as typed and gives no value.
  for (int i = 0; i < 7; ++i) kit.Key(Key::Backspace);
  kit.Char('.');
  kit.Key(Key::Tab);
  EXPECT_EQ(field.Text(), ".");
  EXPECT_FALSE(field.Value().has_value());
}

// OK has no user function and kEventClose as its value, so the click closes ABOUT and leaves only
// BEHIND.
TEST(UserFunctions, AButtonWithoutFunctionPutsItsValueForItsWindow) {
  KitTest kit;
  kit.windows.Add(NamedWindow("BEHIND"));
  auto window = NamedWindow("ABOUT");
  Button& ok = window->Add(std::make_unique<Button>(Cells(1, 1, 8), "&OK", 0, 0, UserFunction{}, kEventClose));
  kit.windows.Add(std::move(window));
  kit.Click(ok);
  EXPECT_EQ(kit.windows.Describe(), "BEHIND[]");
}

}  // namespace
}  // namespace sorvane::kit

namespace sorvane::kit {
namespace {

// The two radio buttons share a window, so selecting one clears the other.
TEST(UserFunctions, PressingARadioButtonSelectsItAloneAmongItsSiblings) {
  testing::KitTest kit;
  auto window = testing::NamedWindow("CONVERT");
  Button& os2 = window->Add(std::make_unique<Button>(Cells(1, 1, 20), "OS/2 names", kButtonRadio));
  Button& win = window->Add(std::make_unique<Button>(Cells(1, 2, 20), "Other names", kButtonRadio));
  Button& ok = window->Add(std::make_unique<Button>(Cells(1, 4, 8), "OK"));
  os2.SetSelected(true);
  kit.windows.Add(std::move(window));
  kit.Click(win);
  EXPECT_FALSE(os2.Selected());
  EXPECT_TRUE(win.Selected());
  kit.Click(ok);  // an ordinary button leaves the radio buttons alone
  EXPECT_TRUE(win.Selected());
  kit.Click(os2);
  EXPECT_TRUE(os2.Selected());
  EXPECT_FALSE(win.Selected());
}

}  // namespace
}  // namespace sorvane::kit
