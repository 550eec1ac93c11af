/*
 * Splits text at newlines and breaks each long paragraph at its last space within the width, or
 * cuts it at the width when there is no such space.
 */
#include "gui/kit/text_wrap.h"

namespace sorvane::kit {

std::vector<std::string> WrapText(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph(text.data() + start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    // Empty text gives one empty line, and "a\n" gives two lines.
    if (paragraph.empty()) lines.emplace_back();
    while (!paragraph.empty()) {
      if (paragraph.size() <= width) {
        lines.emplace_back(paragraph);
        break;
      }
      // Example with width 10: "hello world again" gives "hello", "world" and "again".
      size_t cut = paragraph.rfind(' ', width);
      if (cut == std::string_view::npos || cut == 0) cut = width;
      lines.emplace_back(paragraph.substr(0, cut));
      paragraph.remove_prefix(cut);
      while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace sorvane::kit
