#include "engine/host/diagnostics_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/host/host_test_support.h"
#include "tests/support/disk_image.h"
#include "tests/support/wait_until.h"

namespace sorvane::host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A budget that only a hung writer waits out.
const PipeWait kHungBudget{milliseconds(50), kHungAfter};

// Whether the thread sleeps between two tries at a full pipe: the writer's only sleep. A thread that runs
// or waits for a core shows no system call.
bool SleepsBetweenTries(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  return in >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

// Sets an environment variable for one test; unset when value is null.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class DiagnosticsPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fifo_ = dir_.File("KVPIPE");
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (reader_ >= 0) close(reader_);
  }
  void OpenReader() { reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
  std::string Drain() {
    std::string got;
    char chunk[65536];
    ssize_t n;
    while ((n = read(reader_, chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<std::size_t>(n));
    return got;
  }
  // Fills the pipe from a writer of the test's own; answers how many bytes it took.
  std::size_t Fill() {
    const int writer = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    fcntl(writer, F_SETPIPE_SZ, 4096);
    const std::string block(512, 'x');
    std::size_t filled = 0;
    ssize_t n;
    while ((n = write(writer, block.data(), block.size())) > 0) filled += static_cast<std::size_t>(n);
    close(writer);
    return filled;
  }

  TempDir dir_;
  std::string fifo_;
  int reader_ = -1;
};

TEST_F(DiagnosticsPipeTest, AReaderReceivesEachLineExactly) {
  OpenReader();
  ASSERT_GE(reader_, 0);
  const std::string first = "LibOpenMem: QueryCorePhys    = 1048576\n";
  const std::string longest(1023, 'L');
  ASSERT_TRUE(WriteToDiagnosticsPipe(fifo_, first));
  ASSERT_TRUE(WriteToDiagnosticsPipe(fifo_, longest));
  EXPECT_EQ(Drain(), first + longest);
}

TEST_F(DiagnosticsPipeTest, WithoutAFifoOrAReaderTheLineIsDroppedAtOnce) {
  const std::string regular = dir_.File("regular");
  MakeSparseImage(regular, 0);
  const std::string link = dir_.File("link");
  ASSERT_EQ(symlink(fifo_.c_str(), link.c_str()), 0);

  // None waits: with a budget that only a hang would wait out, none reaches it.
  const auto start = Clock::now();
  EXPECT_FALSE(WriteToDiagnosticsPipe(fifo_, "no reader\n", kHungBudget));
  EXPECT_FALSE(WriteToDiagnosticsPipe(dir_.File("missing"), "no pipe\n", kHungBudget));
  EXPECT_FALSE(WriteToDiagnosticsPipe(regular, "not a pipe\n", kHungBudget));
  EXPECT_FALSE(WriteToDiagnosticsPipe("", "no name\n", kHungBudget));
  OpenReader();
  EXPECT_FALSE(WriteToDiagnosticsPipe(link, "through a link\n", kHungBudget));
  EXPECT_LT(Clock::now() - start, kHungAfter);
  EXPECT_EQ(FileSize(regular), 0u);
  EXPECT_EQ(Drain(), "");
}

// A FIFO that another user owns or may write to (one planted at the pipe's path) never gets a line, even
// with a reader waiting on it.
TEST_F(DiagnosticsPipeTest, AFifoOfAnotherUserOrWritableByOthersGetsNothing) {
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
  };
  for (const Case& c : {Case{"owned by another user", 0600, true}, Case{"writable by the group", 0620, false},
                        Case{"writable by everyone", 0602, false}, Case{"another user's, open to all", 0666, true}}) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && geteuid() != 0) continue;  // only root can give a FIFO to another user
    const std::string planted = dir_.File("planted-" + std::to_string(c.mode) + (c.otherOwner ? "-other" : ""));
    ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
    ASSERT_EQ(chmod(planted.c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(chown(planted.c_str(), geteuid() + 1, static_cast<gid_t>(-1)), 0);
    }
    const int reader = open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(WriteToDiagnosticsPipe(planted, "a secret line\n"));
    char got[64];
    EXPECT_LE(read(reader, got, sizeof got), 0) << "the line reached the planted FIFO";
    close(reader);
  }
  // The user's own FIFO, readable by others, still gets it.
  ASSERT_EQ(chmod(fifo_.c_str(), 0644), 0);
  OpenReader();
  EXPECT_TRUE(WriteToDiagnosticsPipe(fifo_, "own\n"));
  EXPECT_EQ(Drain(), "own\n");
}

TEST_F(DiagnosticsPipeTest, AFullPipeIsWaitedOnForABoundedTimeThenTheLineIsDropped) {
  OpenReader();
  const std::size_t filled = Fill();
  const auto start = Clock::now();
  EXPECT_FALSE(WriteToDiagnosticsPipe(fifo_, "dropped\n"));
  const auto waited = Clock::now() - start;
  // The whole of the default budget; then the line is given up, long before a hung writer would.
  EXPECT_GE(waited, PipeWait{}.Limit);
  EXPECT_LT(waited, PipeWait{}.Limit + kHungAfter);
  const std::string got = Drain();
  EXPECT_EQ(got.size(), filled);
  EXPECT_EQ(got.find("dropped"), std::string::npos);
}

TEST_F(DiagnosticsPipeTest, AFullPipeThatDrainsInTimeGetsTheLine) {
  OpenReader();
  const std::size_t filled = Fill();
  // The monitor drains the pipe once the writer found it full and waits for the next try.
  const pid_t writer = gettid();
  std::string drained;
  bool drainedWhileWaiting = false;
  std::thread monitor([&] {
    drainedWhileWaiting = WaitUntil([&] { return SleepsBetweenTries(writer); });
    drained = Drain();
  });
  const bool written = WriteToDiagnosticsPipe(fifo_, "late line\n", kHungBudget);
  monitor.join();
  EXPECT_TRUE(drainedWhileWaiting);
  EXPECT_TRUE(written);
  EXPECT_EQ(drained.size() + Drain().size(), filled + 10);
}

TEST_F(DiagnosticsPipeTest, AReaderThatLeavesEndsTheWaitWithoutKillingTheProgram) {
  OpenReader();
  Fill();
  // The monitor leaves while the writer waits for the next try; the wait ends then, not at the budget.
  const pid_t writer = gettid();
  bool leftWhileWaiting = false;
  std::thread monitor([&] {
    leftWhileWaiting = WaitUntil([&] { return SleepsBetweenTries(writer); });
    close(reader_);
    reader_ = -1;
  });
  const auto start = Clock::now();
  EXPECT_FALSE(WriteToDiagnosticsPipe(fifo_, "reader gone\n", kHungBudget));
  const auto waited = Clock::now() - start;
  monitor.join();
  EXPECT_TRUE(leftWhileWaiting);
  EXPECT_LT(waited, kHungAfter);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // none left waiting to strike later
}

TEST(DiagnosticsPipePathTest, KvpipeElseTheRuntimeDirectory) {
  {
    ScopedEnv named("KVPIPE", "/run/monitor/pipe");
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(DiagnosticsPipePath(), "/run/monitor/pipe");
  }
  {
    ScopedEnv named("KVPIPE", "");
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(DiagnosticsPipePath(), "/run/user/1000/KVPIPE");
  }
  {
    ScopedEnv named("KVPIPE", nullptr);
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(DiagnosticsPipePath(), "");
  }
}

}  // namespace
}  // namespace sorvane::host
