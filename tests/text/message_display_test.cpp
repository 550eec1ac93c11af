// The console's display of result-code messages, of the notices from below the front end, and the
// longest text of the program through the translation hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console_capture.h"
#include "frontend/messages.h"
#include "text/console.h"
#include "text/message_display.h"
#include "text/screens.h"

namespace {

// The scripted keys "xy" answer the key wait that follows the message: the error line goes to the
// message stream, while the "Press Any Key" prompt goes to the screen.
TEST(ShowErrorMessage, PrintsToTheMessageStreamAndWaitsForAKey) {
  ConsoleCapture console("xy");
  ShowErrorMessage(7);
  EXPECT_EQ(console.Messages(), "\n\n  ERROR #7: Operation cancelled by user\n\n");
  EXPECT_EQ(console.Screen(), "\nPress Any Key to Continue\n");
}

// Code 10002 has no row in the table, so the line keeps the number, the colon and the space, with
// nothing after them.
TEST(ShowErrorMessage, CodeWithoutRowShowsItsNumberAlone) {
  ConsoleCapture console;
  ShowErrorMessage(10002);
  EXPECT_EQ(console.Messages(), "\n\n  ERROR #10002: \n\n");
}

// The second sentence of 952 starts under the first, 14 spaces in, which is the width of "  ERROR
// #952: ".
TEST(ShowErrorMessage, SecondLineOfTheUnchangedValueMessageIsIndented) {
  ConsoleCapture console;
  ShowErrorMessage(952);
  EXPECT_EQ(console.Messages(),
            "\n\n  ERROR #952: Value entered is the same as the current value.\n              No change made.\n\n");
}

// Only DiskProblem goes to the message stream, with a line end added. CheckSummary and Restart
// texts go to the screen in call order with ConPrint output. A newline is put after the unfinished
// "Reboot " prompt, so the Restart text starts a line of its own.
TEST(ShowNotice, EachKindInItsPlace) {
  ConsoleCapture console;
  ShowNotice(sorvane::Notice::DiskProblem, "/tmp/b.img: not used: smaller than one cylinder");
  ShowNotice(sorvane::Notice::CheckSummary, "\nCheckDisk finished checking drive 'C:'...\n");
  ConPrint("Press Any Key to Reboot ");
  ShowNotice(sorvane::Notice::Restart, "Restart the machine so that the running system sees the new partition "
                                       "table of:\n  /tmp/a.img\n");
  EXPECT_EQ(console.Messages(), "/tmp/b.img: not used: smaller than one cylinder\n");
  EXPECT_EQ(console.Screen(),
            "\nCheckDisk finished checking drive 'C:'...\n"
            "Press Any Key to Reboot \n"
            "Restart the machine so that the running system sees the new partition table of:\n  /tmp/a.img\n");
}

// The About text is over 212 characters, yet it must come back from TranslateText unchanged and
// reach the screen whole, directly followed by the key prompt.
TEST(AboutScreen, TheLongestTextComesThroughWhole) {
  const std::string about = AboutText();
  EXPECT_GT(about.size(), 212u);  // longer than the buffer that once cut it
  EXPECT_EQ(TranslateText(about.c_str()), about);
  ConsoleCapture console;
  ShowAbout();
  EXPECT_NE(console.Screen().find(about + "\nPress Any Key to Continue"), std::string::npos) << console.Screen();
}

}  // namespace
