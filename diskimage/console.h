// Where flopwrite's messages go and where its one key comes from.
#pragma once

#include <string>
#include <string_view>

namespace flopwrite {

class Console {
 public:
  virtual ~Console() = default;
  void Print(std::string_view text);
  // Ends the output with a new line unless it already ends with one, so that the shell's prompt starts
  // on a line of its own.
  void FinishLine();
  // One key, without echo, after the keys typed before the question are dropped; -1 when there is no
  // terminal, at end of input, or when a break interrupts the wait.
  virtual int ReadKey() = 0;

 protected:
  virtual void Write(std::string_view text) = 0;

 private:
  char last_ = '\n';
};

// Standard output, and keys from standard input when it is a terminal.
class TerminalConsole : public Console {
 public:
  int ReadKey() override;

 protected:
  void Write(std::string_view text) override;
};

}  // namespace flopwrite
