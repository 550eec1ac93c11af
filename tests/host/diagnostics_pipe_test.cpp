#include "engine/host/diagnostics_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/host/host_test_support.h"
#include "tests/support/disk_image.h"

namespace sorvane::host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

  const auto start = Clock::now();
  EXPECT_FALSE(WriteToDiagnosticsPipe(fifo_, "no reader\n"));
  EXPECT_FALSE(WriteToDiagnosticsPipe(dir_.File("missing"), "no pipe\n"));
  EXPECT_FALSE(WriteToDiagnosticsPipe(regular, "not a pipe\n"));
  EXPECT_FALSE(WriteToDiagnosticsPipe("", "no name\n"));
  OpenReader();
  EXPECT_FALSE(WriteToDiagnosticsPipe(link, "through a link\n"));
  EXPECT_LT(Clock::now() - start, milliseconds(200));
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
  EXPECT_GE(waited, milliseconds(1900));
  EXPECT_LE(waited, milliseconds(2600));
  const std::string got = Drain();
  EXPECT_EQ(got.size(), filled);
  EXPECT_EQ(got.find("dropped"), std::string::npos);
}

TEST_F(DiagnosticsPipeTest, AFullPipeThatDrainsInTimeGetsTheLine) {
  OpenReader();
  const std::size_t filled = Fill();
  std::string drained;
  std::thread monitor([&] {
    std::this_thread::sleep_for(milliseconds(600));
    drained = Drain();
  });
  const auto start = Clock::now();
  const bool written = WriteToDiagnosticsPipe(fifo_, "late line\n", {milliseconds(50), milliseconds(2000)});
  monitor.join();
  EXPECT_TRUE(written);
  EXPECT_LT(Clock::now() - start, milliseconds(1500));
  EXPECT_EQ(drained.size() + Drain().size(), filled + 10);
}

TEST_F(DiagnosticsPipeTest, AReaderThatLeavesEndsTheWaitWithoutKillingTheProgram) {
  OpenReader();
  Fill();
  std::thread monitor([&] {
    std::this_thread::sleep_for(milliseconds(300));
    close(reader_);
    reader_ = -1;
  });
  const auto start = Clock::now();
  EXPECT_FALSE(WriteToDiagnosticsPipe(fifo_, "reader gone\n", {milliseconds(50), milliseconds(2000)}));
  monitor.join();
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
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
