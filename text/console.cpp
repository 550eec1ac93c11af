#include "text/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

int inputFd = 0;
// The terminal read without blocking, through an opening of its own (-1: not yet opened, -2: input that is
// no terminal, or one that could not be opened so): Ctrl-C flushes what the terminal holds, so input that
// poll saw may be gone when it is read, and a read that blocked there would wait for ever.
int keysFd = -1;
std::FILE* screen = nullptr;       // null: stdout
std::FILE* messageStream = nullptr;  // null: stderr
bool inputEnded = false;
bool endRequested = false;  // the input was ended by EndInput
BreakHook breakHook = nullptr;
std::deque<int> pendingKeys;    // second codes of extended keys, and bytes read ahead
std::deque<unsigned char> pendingBytes;

// How long a lone Esc waits for the rest of an escape sequence.
constexpr int kEscapeWaitMs = 40;
// How often a waiting read looks at the break hook.
constexpr int kBreakPollMs = 250;

std::FILE* Screen() { return screen ? screen : stdout; }
std::FILE* MessageStream() { return messageStream ? messageStream : stderr; }

// The terminal's modes. A single-key read leaves the terminal in key mode, so keys typed while the
// program works are neither echoed by the terminal nor held back in its line buffer; a whole-line read
// puts back line mode. The mode the program found is restored when it ends.
enum class TerminalMode { Unknown, Line, Key };
TerminalMode currentMode = TerminalMode::Unknown;
termios originalMode{};
bool haveOriginalMode = false;

void RestoreTerminal() {
  if (haveOriginalMode && currentMode != TerminalMode::Unknown) tcsetattr(inputFd, TCSANOW, &originalMode);
  currentMode = TerminalMode::Unknown;
}

void UseTerminalMode(TerminalMode wanted) {
  if (currentMode == wanted) return;
  if (!haveOriginalMode) {
    if (tcgetattr(inputFd, &originalMode) != 0) return;  // not a terminal
    haveOriginalMode = true;
    static bool restoreAtExit = false;
    if (!restoreAtExit) restoreAtExit = std::atexit(RestoreTerminal) == 0;
  }
  termios mode = originalMode;
  if (wanted == TerminalMode::Key) {
    mode.c_lflag &= ~(ICANON | ECHO);
    mode.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
  } else {
    mode.c_lflag |= ICANON | ECHO;
    mode.c_iflag |= ICRNL;
  }
  mode.c_lflag |= ISIG;  // Ctrl-C stays a signal: the engine's break handler takes it
  if (tcsetattr(inputFd, TCSANOW, &mode) == 0) currentMode = wanted;
}

enum : int { kByteEnd = -1, kByteBreak = -2, kByteTimeout = -3 };

// The descriptor bytes are read from: the terminal's own without blocking, else the input as given.
int ReadFd() {
  if (keysFd == -1) {
    keysFd = -2;
    if (isatty(inputFd)) {
      const std::string self = "/proc/self/fd/" + std::to_string(inputFd);
      const int fd = open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) keysFd = fd;
    }
  }
  return keysFd >= 0 ? keysFd : inputFd;
}

// One byte of input. waitMs < 0 waits for ever (looking at the break hook now and then); otherwise
// kByteTimeout when nothing came in time.
int ReadByte(int waitMs) {
  if (!pendingBytes.empty()) {
    int b = pendingBytes.front();
    pendingBytes.pop_front();
    return b;
  }
  if (inputEnded) return kByteEnd;
  int waited = 0;
  for (;;) {
    if (waitMs < 0 && breakHook && breakHook()) return inputEnded ? kByteEnd : kByteBreak;
    pollfd p{inputFd, POLLIN, 0};
    int slice = waitMs < 0 ? kBreakPollMs : waitMs - waited;
    int ready = poll(&p, 1, slice);
    if (ready < 0) {
      if (errno == EINTR) continue;  // a signal: the hook decides at the top of the loop
      inputEnded = true;
      return kByteEnd;
    }
    if (ready == 0) {
      if (waitMs >= 0) {
        waited += slice;
        if (waited >= waitMs) return kByteTimeout;
      }
      continue;
    }
    unsigned char b = 0;
    ssize_t n = read(ReadFd(), &b, 1);
    if (n == 1) return b;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    inputEnded = true;  // end of file, hang-up or a read error
    return kByteEnd;
  }
}

// Second code of a CSI sequence "ESC [ params final".
int CsiKey(const std::string& params, int final) {
  switch (final) {
    case 'A': return kExtUp;
    case 'B': return kExtDown;
    case 'C': return kExtRight;
    case 'D': return kExtLeft;
    case 'H': return kExtHome;
    case 'F': return kExtEnd;
    case 'P': return kExtF1;
    case 'Q': return kExtF1 + 1;
    case 'R': return kExtF1 + 2;
    case 'S': return kExtF1 + 3;
    case '~': break;
    default: return 0;
  }
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 100) break;
  }
  switch (n) {
    case 1: case 7: return kExtHome;
    case 2: return kExtInsert;
    case 3: return kExtDelete;
    case 4: case 8: return kExtEnd;
    case 5: return kExtPageUp;
    case 6: return kExtPageDown;
    case 11: case 12: case 13: case 14: return kExtF1 + (n - 11);
    case 15: return kExtF1 + 4;
    case 17: case 18: case 19: case 20: case 21: return kExtF1 + 5 + (n - 17);
    default: return 0;
  }
}

// After an Esc byte: an escape sequence becomes 0 and its second code; a lone Esc stays 27.
int ReadAfterEscape() {
  int b = ReadByte(kEscapeWaitMs);
  if (b == '[' || b == 'O') {
    std::string params;
    int final = 0;
    for (int i = 0; i < 16; ++i) {
      int c = ReadByte(kEscapeWaitMs);
      if (c < 0) break;
      if (b == 'O' || (c >= 0x40 && c <= 0x7E)) {
        final = c;
        break;
      }
      params.push_back(static_cast<char>(c));
    }
    int code = b == 'O' ? CsiKey("", final) : CsiKey(params, final);
    pendingKeys.push_back(code ? code : 0xFF);  // an unknown sequence is still one extended key
    return kKeyExtended;
  }
  if (b >= 0) pendingBytes.push_back(static_cast<unsigned char>(b));  // Esc then another key
  return kKeyEsc;
}

}  // namespace

int ReadKey() {
  if (!pendingKeys.empty()) {
    int k = pendingKeys.front();
    pendingKeys.pop_front();
    return k;
  }
  UseTerminalMode(TerminalMode::Key);
  int b = ReadByte(-1);
  if (b == kByteEnd) return kKeyEnd;
  if (b == kByteBreak) return kKeyBreak;
  if (b == 0x1B) return ReadAfterEscape();
  if (b == '\n') return kKeyEnter;
  if (b == 0x7F) return kKeyBackspace;
  return b;
}

LineEnd ReadWholeLine(std::string* line) {
  line->clear();
  pendingKeys.clear();
  UseTerminalMode(TerminalMode::Line);
  const int endOfFileKey = haveOriginalMode ? originalMode.c_cc[VEOF] : -1;  // none on a pipe
  bool escaped = false;
  for (;;) {
    int b = ReadByte(-1);
    // Keys typed while the terminal was still in key mode reach a line read as plain bytes, so the
    // end-of-file key comes as a byte instead of ending the input; line mode never passes it on itself.
    if (b == endOfFileKey && endOfFileKey > 0) {
      if (line->empty() && !escaped) return LineEnd::InputEnded;
      continue;
    }
    if (b == kByteBreak) return LineEnd::GivenUp;
    if (b == kByteEnd) return (line->empty() && !escaped) || endRequested ? LineEnd::InputEnded : LineEnd::Entered;
    if (b == '\n' || b == '\r') break;
    if (b == 0x1B) escaped = true;
    line->push_back(static_cast<char>(b));
  }
  return escaped ? LineEnd::GivenUp : LineEnd::Entered;
}

bool InputEnded() { return inputEnded && pendingBytes.empty() && pendingKeys.empty(); }

void EndInput() {
  inputEnded = true;
  endRequested = true;
  pendingKeys.clear();
  pendingBytes.clear();
}

void SetBreakHook(BreakHook hook) { breakHook = hook; }

void ConPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(Screen(), format, args);
  va_end(args);
}

void ConPrintError(const char* format, ...) {
  std::fflush(Screen());
  va_list args;
  va_start(args, format);
  std::vfprintf(MessageStream(), format, args);
  va_end(args);
  std::fflush(MessageStream());
}

void ConFlush() { std::fflush(Screen()); }

void SetConsole(int fd, std::FILE* out, std::FILE* err) {
  RestoreTerminal();
  haveOriginalMode = false;
  if (keysFd >= 0) close(keysFd);
  keysFd = -1;
  inputFd = fd;
  screen = out;
  messageStream = err;
  inputEnded = false;
  endRequested = false;
  pendingKeys.clear();
  pendingBytes.clear();
}
