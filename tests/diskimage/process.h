// Running programs for flopwrite's tests: the real flopwrite and the peer tools, with standard input from
// /dev/null, from a pseudo-terminal, or with standard output into a small pipe.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace flopwrite_test {

struct ProcessResult {
  int exitCode = -1;  // 128 + the signal when killed by one
  std::string output;
};

// Runs the program (looked up in PATH, with the system directories added) and waits for it.
ProcessResult RunProgram(const std::vector<std::string>& argv);
// Runs flopwrite with these arguments.
ProcessResult RunFlopwrite(const std::vector<std::string>& args);

// Runs flopwrite on a pseudo-terminal; once its output holds prompt, answers with key, again and again
// until it ends or starts writing. key 0: send nothing.
ProcessResult RunFlopwriteOnTerminal(const std::vector<std::string>& args, const std::string& prompt, char key);

// Runs flopwrite with its standard output into a pipe of the smallest size, which it fills before it is
// done; once it is stuck there, calls whileBlocked(pid), then reads everything and waits.
ProcessResult RunFlopwriteIntoFullPipe(const std::vector<std::string>& args,
                                       const std::function<void(pid_t)>& whileBlocked, std::size_t* pipeBytes);

// The smallest pipe the system gives.
std::size_t SmallestPipeBytes();

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

}  // namespace flopwrite_test
