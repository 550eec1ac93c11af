/*
 * Console remembers the last character it printed, so FinishLine adds a new line only when one is
 * missing. TerminalConsole writes to standard output, retrying partial and interrupted writes, and
 * reads one key in non-canonical, no-echo mode before putting the terminal back as it was.
 */
#include "diskimage/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "diskimage/messages.h"

namespace flopwrite {

void Console::Print(std::string_view text) {
  // Empty text leaves last_ as it was, so FinishLine still judges by the text printed before.
  if (text.empty()) return;
  Write(text);
  last_ = text.back();
}

void Console::FinishLine() {
  if (last_ != '\n') Print(text::kNewLine);
}

void TerminalConsole::Write(std::string_view text) {
  while (!text.empty()) {
    // write may take only part of the text; the loop goes on from the first byte not written.
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;  // a break is handled between tracks; the text still goes out
      // Any other error drops the rest of the text without a word.
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

int TerminalConsole::ReadKey() {
  if (!isatty(STDIN_FILENO)) return -1;
  termios saved {};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C is a break, not a key
  // VMIN 1 with VTIME 0 makes read wait for exactly one byte, with no timeout.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  // Keys typed before the question are thrown away, so they cannot answer it.
  tcflush(STDIN_FILENO, TCIFLUSH);
  unsigned char key = 0;
  const ssize_t n = ::read(STDIN_FILENO, &key, 1);
  // The saved settings go back whether or not the read got a key.
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return n == 1 ? key : -1;
}

}  // namespace flopwrite
