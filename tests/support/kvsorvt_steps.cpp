/*
 * Drives kvsorvt through its resize dialogue and through the end of a changing operation by
 * waiting for prompts and typing keys; a wait that fails ends the step with the screen in the
 * message.
 */
#include "tests/support/kvsorvt_steps.h"

#include <gtest/gtest.h>

#include <string>

void ResizeToEndOfRange(TerminalRun& run, bool highest) {
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  ASSERT_NE(run.Screen().find("R - Resize"), std::string::npos) << run.Screen();
  run.Type("r\r");
  ASSERT_TRUE(run.WaitFor("Enter a new partition size or 'C' to Cancel: ")) << run.Screen();
  const std::string screen = run.Screen();
  const size_t at = screen.rfind("Valid range: ");
  ASSERT_NE(at, std::string::npos) << screen;
  // Takes the text between the last "Valid range: " (13 characters) and " (MB)", such as "12 -
  // 340", and types back the side of the dash asked for.
  const std::string range = screen.substr(at + 13, screen.find(" (MB)", at) - at - 13);
  const size_t dash = range.find(" - ");
  ASSERT_NE(dash, std::string::npos) << range;
  run.Type((highest ? range.substr(dash + 3) : range.substr(0, dash)) + "\r");
  ASSERT_TRUE(run.WaitFor("(R/C): ")) << run.Screen();
  run.Type("R\r");
}

void CompleteOperationAndExit(TerminalRun& run) {
  ASSERT_TRUE(run.WaitFor("Entire Process: Complete\n\nPress Any Key to Continue")) << run.Screen();
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Screen().find("ERROR #"), std::string::npos) << run.Screen();
}
