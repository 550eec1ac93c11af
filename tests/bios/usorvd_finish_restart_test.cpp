// usorvd at start on a disk whose resize of its lettered active primary a crash cut off
// (interrupted_resize.h), on the headless display with the engine on the BIOS-rules layer and its data file
// beside the real executable: the letters it lists after the finish and the restart it asks for. In an
// executable of its own: a restart once noted stays noted for the process's life, as in the program, so no
// run before these may have noted one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dos/bios_platform.h"
#include "gui/front_end.h"
#include "gui/partition_list.h"
#include "tests/bios/usorvd_setup.h"
#include "tests/gui_engine/headless_kvsorv.h"
#include "tests/support/interrupted_resize.h"

namespace sorvane::usorvd {
namespace {

// Runs body in a child process, whose failures are printed as they come and fail the test: what the engine
// notes there (a restart) stays there.
void InOwnProcess(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    body();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed (see above)";
}

// The main window's rows: drive letter, label and kind.
std::vector<std::string> ListedRows() {
  std::vector<std::string> rows;
  gui::PartitionList* list = gui::FindPartitionList();
  if (!list) return rows;
  for (int i = 1; i <= list->RowCount(); ++i) {
    if (auto* row = list->Find<gui::ListRow>(gui::RowIdentifier(i))) {
      const RowInfo& r = row->Row();
      rows.push_back(std::string(1, r.DriveLetter) + ":" + r.Label + " " + r.KindName);
    }
  }
  return rows;
}

// DOS read the disk while SYSTEM was marked and lettered SMALL, the first FAT primary then, C:. Yes finishes
// the resize, a change to a lettered volume: the list shows the letters DOS gives the finished table (SYSTEM
// C:, SMALL none) and Exit brings the restart window, whose button asks the machine for its restart, with the
// notice naming the disk. No leaves the disk and DOS's letters as they are and asks for no restart: it runs
// first, before the Yes notes a restart.
TEST(UsorvdAtStart, AFinishedResizeOfTheActivePrimaryListsDosLettersAndAsksForTheRestart) {
  TempDir dir;
  const InterruptedResize r = DiskToResize(dir);
  if (::testing::Test::HasFailure()) return;
  // The resize to cut changes C: under the BIOS rules, and notes a restart.
  InOwnProcess([&r] { CutTheResize(r); });
  if (::testing::Test::HasFailure()) return;
  struct Case {
    const char* name;
    kit::Key answer;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"No", kit::Key::Esc, {"#: KV", "C:SMALL FAT", "#: Free Space"}},
      {"Yes", kit::Key::Enter, {"C:SYSTEM FAT", "#:SMALL FAT", "#: Free Space"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool yes = c.answer == kit::Key::Enter;
    const std::string image = dir.File(std::string(c.name) + ".img");
    CopyImage(r.image, image);
    const std::string digest = FileDigest(image);
    gui::testing::HeadlessOptions options;
    options.setup = Usorvd();
    options.answer = c.answer;
    ::testing::internal::CaptureStderr();
    std::vector<gui::testing::ShownMessage> messages;
    std::vector<std::string> rows;
    bool restartWindow = false;
    {
      gui::testing::HeadlessKvsorv running({image}, options);
      EXPECT_TRUE(running.Started() && running.WaitForMainWindow());
      rows = ListedRows();
      restartWindow = running.Exit();
      messages = running.messages;
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(messages.size(), 2u);
    std::string outcome;
    for (const std::string& line : messages[1].lines) outcome += (outcome.empty() ? "" : " ") + line;
    EXPECT_EQ(outcome, "The interrupted resize of Partition starting at 63 on " + image +
                           (yes ? " is finished."
                                : " was left as it is; finishing it will be offered again at the next start."));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(restartWindow, yes);
    const bios::EmulatedMachine* machine = static_cast<bios::BiosPlatform&>(DefaultPlatform()).Machine();
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->coldRestarts, yes ? 1 : 0);
    const std::string notice = "Restart the machine so that DOS sees the changes on:\n  " + image + "\n";
    EXPECT_EQ(errors.find(notice) != std::string::npos, yes) << errors;
    if (!yes) {
      EXPECT_EQ(FileDigest(image), digest) << "No wrote to the disk";
      continue;
    }
    ExpectFinished(r, image);
  }
}

}  // namespace
}  // namespace sorvane::usorvd
