/*
 * Frame drawing and '&' hot-key text helpers, built only on the Display's Line, Text and text
 * metrics, so each display draws them the same way. DrawHotKeyText uses StripHotKey both for the
 * shown text and to measure where the underline starts.
 */
#include "gui/kit/display.h"

#include <cctype>
#include <string>

namespace sorvane::kit {

void DrawRaised(Display& display, const Region& r) {
  display.Line(r.left, r.top, r.right, r.top, Colour::White);
  display.Line(r.left, r.top, r.left, r.bottom, Colour::White);
  // Bottom and right are drawn last, so the two shared corners (left,bottom) and (right,top) end
  // up dark gray here and white in DrawSunken.
  display.Line(r.left, r.bottom, r.right, r.bottom, Colour::DarkGray);
  display.Line(r.right, r.top, r.right, r.bottom, Colour::DarkGray);
}

void DrawSunken(Display& display, const Region& r) {
  display.Line(r.left, r.top, r.right, r.top, Colour::DarkGray);
  display.Line(r.left, r.top, r.left, r.bottom, Colour::DarkGray);
  display.Line(r.left, r.bottom, r.right, r.bottom, Colour::White);
  display.Line(r.right, r.top, r.right, r.bottom, Colour::White);
}

std::string StripHotKey(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An '&' with a character after it is dropped and that character is copied as it is, so "&&"
    // yields one '&' and "Save &As" yields "Save As"; a trailing '&' stays.
    if (text[i] == '&' && i + 1 < text.size()) {
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

char HotKeyOf(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '&') {
      // A doubled '&' is a literal and is skipped as a pair: "R&&D &Tools" answers 't'.
      if (text[i + 1] == '&') {
        ++i;
        continue;
      }
      return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
  }
  return 0;
}

void DrawHotKeyText(Display& display, int x, int y, std::string_view text, Colour colour) {
  const std::string shown = StripHotKey(text);
  display.Text(x, y, shown, colour);
  // For "Save &As" mark is 5, so the underline starts at x plus the width of "Save " and is as
  // wide as "A".
  const size_t mark = text.find('&');
  // Without a marker, or with one as the last character, only the text is drawn.
  if (mark == std::string_view::npos || mark + 1 >= text.size()) return;
  // Stripped so any marker before mark does not add its own width.
  const std::string before = StripHotKey(text.substr(0, mark));
  const int left = x + display.TextWidth(before);
  const int width = display.TextWidth(text.substr(mark + 1, 1));
  // Under the letter, inside the line's own height: a button one cell high has its frame right below.
  const int underline = y + display.TextBaseline() + 1;
  display.Line(left, underline, left + width - 1, underline, colour);
}

}  // namespace sorvane::kit
