/*
 * Checks the table that maps result codes to texts, the error display built on it, and
 * TranslateText. MessageText answers an empty string, never null, for a code without a row.
 * ShowErrorMessage writes "ERROR #code: text" to the message stream and then waits for a key on
 * the screen. TranslateText answers in one shared buffer that each call overwrites.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console_capture.h"
#include "text/messages.h"

namespace {

// Codes may share a text, as 27 and 31 do. Codes without a row, including a negative one, answer
// "".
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
      // The console breaks 952 before its second sentence, like 953.
      {952, "Value entered is the same as the current value.\n              No change made."},
      {953, "The granularity of this drive requires that\n              you enter a greater change to have any "
            "effect.\n              No change made."},
      {1043, "Parent of dirblk is not fnode"},
      {2015, "The size of a cluster cannot change"},
      // Codes without a row.
      {5, ""}, {34, ""}, {700, ""}, {714, ""}, {3000, ""}, {2016, ""}, {10005, ""}, {-1, ""},
  };
  // EXPECT_STREQ compares contents, so a row must match exactly, including the newlines and
  // indentation inside it.
  for (const Case& c : cases) EXPECT_STREQ(MessageText(c.Code), c.Text) << c.Code;
}

TEST(MessageTable, HasARowForEveryDocumentedRange) {
  int rows = 0;
  // The whole scan from -10 to 20000 counts non-empty rows, so adding or dropping any row in that
  // range changes the total of 134.
  for (int code = -10; code <= 20000; ++code) {
    if (*MessageText(code) != '\0') ++rows;
  }
  EXPECT_EQ(rows, 134);
}

TEST(ShowErrorMessage, PrintsToTheMessageStreamAndWaitsForAKey) {
  ConsoleCapture console("xy");
  ShowErrorMessage(7);
  EXPECT_EQ(console.Messages(), "\n\n  ERROR #7: Operation cancelled by user\n\n");
  EXPECT_EQ(console.Screen(), "\nPress Any Key to Continue\n");
}

TEST(ShowErrorMessage, CodeWithoutRowShowsItsNumberAlone) {
  ConsoleCapture console;
  ShowErrorMessage(10002);
  EXPECT_EQ(console.Messages(), "\n\n  ERROR #10002: \n\n");
}

TEST(ShowErrorMessage, SecondLineOfTheUnchangedValueMessageIsIndented) {
  ConsoleCapture console;
  ShowErrorMessage(952);
  EXPECT_EQ(console.Messages(),
            "\n\n  ERROR #952: Value entered is the same as the current value.\n              No change made.\n\n");
}

TEST(TranslateText, AnswersTheSameTextInOneSharedBuffer) {
  const char* a = TranslateText("Free Space");
  EXPECT_STREQ(a, "Free Space");
  const char* b = TranslateText("Extended");
  // Both calls answer the same pointer: the second call overwrote the first result, so a now reads
  // "Extended". A caller must copy the text before translating again.
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "Extended");
  // The buffer holds what it can and stays terminated.
  std::string longText(400, 'x');
  // A 400-character input comes back cut to 211 characters and still terminated.
  EXPECT_EQ(std::strlen(TranslateText(longText.c_str())), 211u);
  // An empty input gives an empty result, not the "Extended" left in the buffer from before.
  EXPECT_STREQ(TranslateText(""), "");
}

}  // namespace
