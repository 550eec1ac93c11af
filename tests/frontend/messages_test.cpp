/*
 * Tests the message table's lookup by code, its console form and its row count, the handing of
 * messages to a registered display, and the one buffer that text translation answers in.
 * ShownMessages registers a capturing display for its lifetime, so anything shown outside its
 * scope is dropped rather than recorded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/messages.h"
#include "tests/frontend/shown_messages.h"

namespace {

// Two codes may share one text (27 and 31), and codes between rows, below zero or past the last
// row answer the empty string, not null, since EXPECT_STREQ would fail on null.
TEST(MessageTable, CodesAndTexts) {
  struct Case {
    int Code;
    const char* Text;
  } cases[] = {
      {0, "Routine returned successfully"},
      {1, "Not supported"},
      {7, "Operation cancelled by user"},
      {27, "Cannot lock drive"},
      {31, "Cannot lock drive"},
      {57, "Cylinder number is too large for BIOS"},
      {116, "Partition table Begin and Start inconsistant"},
      {508, "As specified, the operation does not change the partition"},
      {800, "HPFS volume > 4GB: Call Tandrel!!"},
      {950, "Unable to detect any disk drives"},
      {952, "Value entered is the same as the current value. No change made."},
      {953, "The granularity of this drive requires that\n              you enter a greater change to have any "
            "effect.\n              No change made."},
      {1043, "Parent of dirblk is not fnode"},
      {2015, "The size of a cluster cannot change"},
      // Codes without a row.
      {5, ""}, {34, ""}, {700, ""}, {714, ""}, {3000, ""}, {2016, ""}, {10005, ""}, {-1, ""},
  };
  // The code is streamed into each failure so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_STREQ(MessageText(c.Code), c.Text) << c.Code;
  // The console breaks 952 before its second sentence, like 953; every other text is the same there.
  EXPECT_STREQ(MessageText(952, MessageForm::Console),
               "Value entered is the same as the current value.\n              No change made.");
  // 952 is left out here because its console text differs, as checked just above.
  for (const Case& c : cases) {
    if (c.Code != 952) {
      EXPECT_STREQ(MessageText(c.Code, MessageForm::Console), c.Text) << c.Code;
    }
  }
}

TEST(MessageTable, HasARowForEveryDocumentedRange) {
  int rows = 0;
  for (int code = -10; code <= 20000; ++code) {
    // Dereferencing the answer relies on MessageText never returning null, even for codes like
    // -10.
    if (*MessageText(code) != '\0') ++rows;
  }
  // The count of non-empty rows over the whole scanned range pins the table's size, so an added or
  // dropped row fails here.
  EXPECT_EQ(rows, 135);
  EXPECT_STREQ(MessageText(117), "the partition table changed on the disk; the list was read again");
}

TEST(ShowErrorMessage, HandsTheCodeAndItsTextToTheFrontEndsDisplay) {
  {
    // The display is registered here and removed at the closing brace, which is why the call after
    // the block has no display.
    ShownMessages shown;
    ShowErrorMessage(7);
    ShowErrorMessage(10002);  // no row: the number alone
    // The display gets the Window form, so 952 arrives on one line, unlike its console form.
    ShowErrorMessage(952);
    EXPECT_EQ(shown.Text(),
              "7: Operation cancelled by user\n"
              "10002: \n"
              "952: Value entered is the same as the current value. No change made.\n");
  }
  ShowErrorMessage(7);  // without a display nothing is shown, and nothing fails
}

TEST(TranslateText, AnswersTheSameTextWholeInOneSharedBuffer) {
  const char* a = TranslateText("Free Space");
  EXPECT_STREQ(a, "Free Space");
  const char* b = TranslateText("Extended");
  // One buffer is reused by every call, so b is a and the second call overwrote the first text.
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "Extended");
  EXPECT_STREQ(TranslateText(""), "");
  // However long a text, it comes back whole.
  for (const size_t length : {211u, 212u, 213u, 4000u}) {
    const std::string text(length, 'x');
    // Comparing with std::string checks the whole length, so an answer cut short at any length
    // fails.
    EXPECT_EQ(TranslateText(text.c_str()), text) << length;
  }
}

}  // namespace
