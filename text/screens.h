// Fixed screens of the text-mode program and the pieces every screen is built from.
#pragma once

#include <string>

// A line of n underscores (no line break).
void PrintRule(int n);
// "\n", a rule, "  --- title ---", a rule: the head of every dialogue step.
void PrintTitleBlock(const char* title);
// The same frame around a line of the caller's own ("  --- Resize Confirmation ---\n").
void PrintFramedLine(const std::string& line);

void PrintBanner();
// What the About screen says: what this program does, as far as it is built. The longest text the program
// passes through TranslateText.
const char* AboutText();
void ShowAbout();
// Tells the user that the machine must restart and waits for a key.
void RebootScreen();
