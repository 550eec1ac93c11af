/*
 * Tests the console's key reader, line editor, whole-line reader, any-key wait and number parser
 * against scripted input fed through ConsoleCapture. Each case builds a fresh capture, so reads
 * start from that case's bytes alone. The fixture resets the fake engine and clears the break hook
 * before and after each test, so a hook or cancel answers left by one test cannot reach the next.
 * Escape sequences come back as kKeyExtended followed by the key's code, and once the script is
 * used up every read returns kKeyEnd.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "tests/support/fake_engine.h"
#include "text/console.h"
#include "text/prompts.h"

namespace {

class ConsoleInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFake();
    SetBreakHook(nullptr);
  }
  void TearDown() override { SetBreakHook(nullptr); }
};

// Reads exactly count keys; the cases list trailing kKeyEnd entries to check what comes after the
// script.
std::vector<int> Keys(const std::string& input, size_t count) {
  ConsoleCapture console(input);
  std::vector<int> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(ReadKey());
  EXPECT_EQ(console.Screen(), "");  // keys are never echoed by the reader
  return keys;
}

TEST_F(ConsoleInput, KeysAndExtendedKeys) {
  struct Case {
    const char* Name;
    std::string Input;
    std::vector<int> Keys;
  } cases[] = {
      {"letter", "a", {'a', kKeyEnd}},
      {"carriage return", "\r", {kKeyEnter, kKeyEnd}},
      {"line feed", "\n", {kKeyEnter, kKeyEnd}},
      {"delete is backspace", "\x7f\b", {kKeyBackspace, kKeyBackspace, kKeyEnd}},
      {"arrow up", "\x1b[A", {kKeyExtended, kExtUp, kKeyEnd}},
      {"arrow left then letter", "\x1b[Dq", {kKeyExtended, kExtLeft, 'q', kKeyEnd}},
      {"F1 in SS3 form", "\x1bOP", {kKeyExtended, kExtF1, kKeyEnd}},
      {"delete key", "\x1b[3~", {kKeyExtended, kExtDelete, kKeyEnd}},
      {"page down with modifiers", "\x1b[6;5~", {kKeyExtended, kExtPageDown, kKeyEnd}},
      {"lone Esc", "\x1b", {kKeyEsc, kKeyEnd}},
      {"Esc then a key", "\x1bx", {kKeyEsc, 'x', kKeyEnd}},
      {"Esc then Esc", "\x1b\x1b", {kKeyEsc, kKeyEsc, kKeyEnd}},
      {"end of input stays", "", {kKeyEnd, kKeyEnd, kKeyEnd}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.Input, c.Keys.size()), c.Keys) << c.Name;
}

TEST_F(ConsoleInput, BreakHookBreaksOffAWaitingRead) {
  static int breaks;
  breaks = 1;
  // The hook answers true once, then false, so the first ReadKey returns kKeyBreak without
  // consuming 'a', and the second read gets the key.
  SetBreakHook([] { return breaks-- > 0; });
  ConsoleCapture console("a");
  EXPECT_EQ(ReadKey(), kKeyBreak);
  EXPECT_EQ(ReadKey(), 'a');
}

struct LineCase {
  const char* Name;
  std::string Input;
  uint16_t Size;
  int Answer;
  std::string Text;
  std::string Echo;
};

TEST_F(ConsoleInput, ReadLineEditsEchoesAndEnds) {
  const LineCase cases[] = {
      {"enter", "abc\r", 80, 1, "abc", "abc\n"},
      {"esc keeps what was typed", "ab\x1b", 80, 0, "ab", "ab"},
      {"end of input", "ab", 80, 0, "ab", "ab"},
      {"backspace on empty line prints nothing", "\b\x7f" "a\r", 80, 1, "a", "a\n"},
      {"backspace erases", "ab\b\r", 80, 1, "a", "ab\b \b\n"},
      {"extended keys ignored", "\x1b[Ax\x1b[3~\r", 80, 1, "x", "x\n"},
      {"full buffer ends the line at the next key", "abcdZ", 4, 1, "abc", "abc"},
  };
  for (const LineCase& c : cases) {
    ConsoleCapture console(c.Input);
    char buffer[80] = "garbage";
    EXPECT_EQ(ReadLine(buffer, c.Size), c.Answer) << c.Name;
    EXPECT_EQ(std::string(buffer), c.Text) << c.Name;
    EXPECT_EQ(console.Screen(), c.Echo) << c.Name;
    // With Size 4, three characters plus the terminator fill the buffer, so 'd' ends the line
    // without echo or line break, leaving 'Z' unread.
    if (std::string(c.Name).find("full") != std::string::npos) {
      EXPECT_EQ(ReadKey(), 'Z');  // the key that ended the line was dropped, the next one is kept
    }
  }
}

// 79 characters plus the terminator fill 80 bytes, so 'Z' ends the line and is dropped; the
// following '\r' stays unread and comes back as kKeyEnter.
TEST_F(ConsoleInput, SeventyNineCharactersFillAnEightyCharacterLine) {
  std::string typed(79, 'k');
  ConsoleCapture console(typed + "Z\r");
  char buffer[80];
  EXPECT_EQ(ReadLine(buffer, 80), 1);
  EXPECT_EQ(std::string(buffer), typed);
  EXPECT_EQ(console.Screen(), typed);  // no line break after a full line
  EXPECT_EQ(ReadKey(), kKeyEnter);
}

TEST_F(ConsoleInput, ABreakSeenAfterAKeyGivesUpTheLine) {
  // With these cancel answers set on the fake, ReadLine stops after the first key and returns 0,
  // leaving "a" in the buffer.
  Fake().CancelAnswers = {0, 7};
  ConsoleCapture console("abc\r");
  char buffer[80];
  EXPECT_EQ(ReadLine(buffer, 80), 0);
  EXPECT_EQ(std::string(buffer), "a");
}

// A last line without a break still counts as Entered; an Esc in the line gives GivenUp with the
// Esc kept in the text; only empty input gives InputEnded.
TEST_F(ConsoleInput, WholeLines) {
  struct Case {
    std::string Input;
    LineEnd End;
    std::string Line;
  } cases[] = {
      {"c\n", LineEnd::Entered, "c"},
      {"\n", LineEnd::Entered, ""},
      {"a much longer line than any menu letter\n", LineEnd::Entered, "a much longer line than any menu letter"},
      {"tail without a line break", LineEnd::Entered, "tail without a line break"},
      {"x\x1b\n", LineEnd::GivenUp, "x\x1b"},
      {"", LineEnd::InputEnded, ""},
  };
  for (const Case& c : cases) {
    ConsoleCapture console(c.Input);
    std::string line;
    EXPECT_EQ(ReadWholeLine(&line), c.End) << c.Input;
    EXPECT_EQ(line, c.Line);
  }
}

// The first wait consumes the whole "\x1b[A" sequence, so the next ReadKey sees 'b'.
TEST_F(ConsoleInput, WaitAnyKeyTakesAnExtendedKeyWhole) {
  ConsoleCapture console("\x1b[Ab");
  WaitAnyKey();
  EXPECT_EQ(console.Screen(), "\nPress Any Key to Continue\n");
  EXPECT_EQ(ReadKey(), 'b');
  WaitAnyKey();  // at the end of input it returns at once
  EXPECT_TRUE(InputEnded());
}

// Values above 4294967295, signs, inner spaces, decimals and blank lines are refused, while spaces
// around the digits are allowed.
TEST(ParseWholeNumber, TheWholeLineIsOneUnsignedNumber) {
  struct Case {
    const char* Line;
    std::optional<uint32_t> Value;
  } cases[] = {
      {"1", 1u},       {" 2 ", 2u},        {"0", 0u},       {"65537", 65537u},     {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},        {"99999999999999999999", std::nullopt}, {"1x", std::nullopt},
      {"x1", std::nullopt},                {"", std::nullopt}, {"  ", std::nullopt}, {"-1", std::nullopt},
      {"+1", std::nullopt},                {"1 2", std::nullopt}, {"1.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.Line), c.Value) << c.Line;
}

}  // namespace
