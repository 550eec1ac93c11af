// The program's frame on the headless display against the hand-made engine: the option rule, the data
// file's path, the start-up sequencer on the display's clock, the restart window and the failing open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/headless_display.h"
#include "gui/program.h"
#include "gui/splash_window.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/fake_engine.h"

namespace sorvane::gui::testing {
namespace {

// Only the text after an argument's first character is compared, whatever that character is. It
// matches when it is a case-insensitive start of the option name: "/N" and even "/" match, while
// "/NSSX" is too long.
TEST(ProgramOptions, AnArgumentNamesAnOptionByItsStart) {
  struct Case {
    const char* argument;
    bool matches;
  } cases[] = {{"/NSS", true}, {"-nss", true}, {"/N", true},     {"xNS", true},  {"/", true},
               {"/NSSX", false}, {"/NRB", false}, {"disk.img", false}};
  for (const Case& c : cases) {
    char program[] = "kvsorv";
    std::string argument = c.argument;
    char* argv[] = {program, argument.data(), nullptr};
    EXPECT_EQ(HasOption("NSS", 2, argv), c.matches) << c.argument;
  }
  // The program path itself is never an option.
  char nss[] = "/NSS";
  char* argv[] = {nss, nullptr};
  // argv[0] is skipped, so a program path spelled like the option does not count.
  EXPECT_FALSE(HasOption("NSS", 1, argv));
}

TEST(ProgramOptions, TheSplashIsLeftOutForNssAndForADisketteDrive) {
  struct Case {
    const char* program;
    const char* argument;
    bool shown;
  } cases[] = {{"build/gui/kvsorv", "disk.img", true}, {"/usr/bin/kvsorv", "/NSS", false},
               {"a:\\kvsorv.exe", "disk.img", false},  {"B:kvsorv", "disk.img", false},
               {"bin/kvsorv", "disk.img", true},       {"A", "disk.img", true}};
  // The splash is left out for NSS or when the program path begins with A: or B: in either case.
  // "A" without a colon still shows it.
  for (const Case& c : cases) {
    std::string program = c.program, argument = c.argument;
    char* argv[] = {program.data(), argument.data(), nullptr};
    EXPECT_EQ(SplashShown(2, argv), c.shown) << c.program << " " << c.argument;
  }
}

TEST(ProgramDataFile, LiesInTheRealDirectoryOfTheExecutable) {
  namespace fs = std::filesystem;
  // A root named after the process id keeps parallel runs apart; directory names of 200 characters
  // and a mixed-case name check long paths and preserved case.
  const fs::path root = fs::temp_directory_path() / ("sorvane-gui-" + std::to_string(getpid()));
  const fs::path real = root / std::string(200, 'd') / std::string(200, 'e') / "Mixed.Case";
  fs::create_directories(real);
  std::ofstream(real / "kvsorv") << "program";
  fs::create_directories(root / "links");
  fs::create_symlink(real / "kvsorv", root / "links" / "kvsorv");
  // The symlink is resolved, so the data file sits beside the real executable, not beside the
  // link.
  EXPECT_EQ(DataFilePath(root / "links" / "kvsorv", "KVHELP.DAT"), fs::canonical(real) / "KVHELP.DAT");
  EXPECT_EQ(DataFilePath(real / "kvsorv", "KVDPM.DAT").filename(), "KVDPM.DAT");
  // The argument is ignored and the running process's own path is returned.
  EXPECT_EQ(RunningExecutable("ignored"), fs::read_symlink("/proc/self/exe"));
  fs::remove_all(root);
}

// The program run in steps on a headless display; the test acts whenever the program would wait.
class ProgramRun : public ::testing::Test {
 protected:
  // Each run starts from a fresh fake engine with one 130 × 16 × 63 disk holding one FAT partition
  // C. The hooks keep raw pointers to the display and the error system, while the session owns
  // both.
  ProgramRun() {
    ResetFake();
    constexpr uint32_t cyl = 16 * 63;
    DiskInfo* disk = Fake().AddDisk(130, 16, 63);
    Fake().AddPi(disk, kKindFat, 63, 20 * cyl - 63, 0, 'C', "ONE", kAllOps);
    setup.openDisplay = [this]() -> std::unique_ptr<kit::Display> {
      auto owned = std::make_unique<kit::HeadlessDisplay>();
      display = owned.get();
      return owned;
    };
    setup.executable = "/nonexistent/kvsorv";
    setup.errorSystem = [this]() -> std::unique_ptr<kit::ErrorSystem> {
      auto owned = std::make_unique<RecordingErrors>();
      errors = owned.get();
      return owned;
    };
  }

  // Runs the loop to its end (bounded), with the idle hook in place.
  void RunToEnd(Session& session) {
    // Step returns false once the program has ended; 10000 steps bound a run that never ends.
    for (int steps = 0; steps < 10000; ++steps) {
      if (!session.Step(true)) return;
    }
    FAIL() << "the program did not end";
  }

  // The close is queued as a targeted event, so the program handles it like a user's close.
  void Close(kit::Window* window) { Gui().events->Put(kit::TargetedEvent(kit::kEventClose, window->Self())); }

  ProgramSetup setup;
  kit::HeadlessDisplay* display = nullptr;
  RecordingErrors* errors = nullptr;
};

TEST_F(ProgramRun, WithoutTheSplashTheMainWindowComesAfterFiveShortTicksAndExitClosesTheEngineOnce) {
  char program[] = "kvsorv", nss[] = "/NSS";
  char* argv[] = {program, nss, nullptr};
  Session session(setup);
  ASSERT_TRUE(session.Start(2, argv));
  EXPECT_EQ(CurrentDisk, 1);
  kit::Window* splash = Gui().splash.Get();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(Gui().windows->Contains(splash));
  // Under NSS the splash still exists so its hidden ticks can time start-up, but it is never
  // mapped.
  EXPECT_FALSE(display->IsMapped(*splash));  // registered for the ticks, never on the screen
  int64_t shownAt = -1;
  bool splashEverMapped = false;
  // The idle hook runs whenever the program would wait; it returns true when it queued something
  // for the program to handle.
  display->SetIdle([&] {
    if (Gui().splash && display->IsMapped(*Gui().splash)) splashEverMapped = true;
    kit::Window* main = Gui().mainWindow.Get();
    if (shownAt < 0 && main && Gui().windows->Contains(main)) {
      shownAt = display->Time().NowMs();
      EXPECT_TRUE(display->IsMapped(*main));
      EXPECT_EQ(Gui().events->Pointer(), kit::kPointerNormal);
      Close(main);
      return true;
    }
    return false;
  });
  RunToEnd(session);
  session.Finish();
  EXPECT_FALSE(splashEverMapped);
  // Five hidden ticks on the display's clock pass before the main window appears.
  EXPECT_EQ(shownAt, 5 * SplashWindow::kHiddenTickMs);
  EXPECT_EQ(Fake().CloseCalls, 1);
  EXPECT_EQ(Fake().RebootCalls, 0);
}

TEST_F(ProgramRun, TheSplashShowsCentredForFiveLongTicks) {
  char program[] = "kvsorv";
  char* argv[] = {program, nullptr};
  Session session(setup);
  ASSERT_TRUE(session.Start(1, argv));
  kit::Window* splash = Gui().splash.Get();
  ASSERT_TRUE(display->IsMapped(*splash));
  // The splash is centred across the screen width and shows the wait pointer while it stands.
  EXPECT_EQ(splash->ScreenPosition().x, (display->ScreenWidth() - splash->Area().Width()) / 2);
  EXPECT_EQ(Gui().events->Pointer(), kit::kPointerWait);
  int64_t shownAt = -1;
  display->SetIdle([&] {
    kit::Window* main = Gui().mainWindow.Get();
    if (shownAt < 0 && main && Gui().windows->Contains(main)) {
      shownAt = display->Time().NowMs();
      EXPECT_EQ(Gui().splash.Get(), nullptr);  // closed and destroyed
      Close(main);
      return true;
    }
    return false;
  });
  RunToEnd(session);
  EXPECT_EQ(shownAt, 5 * SplashWindow::kShownTickMs);
}

// With the engine's close answering 33, closing the main window brings W_REBOOT. Its stages refuse
// Alt+F4 and a close event, and then Enter presses its button.
TEST_F(ProgramRun, ARestartShowsTheRebootWindowThatOnlyItsButtonCloses) {
  Fake().CloseResult = 33;
  char program[] = "kvsorv", nss[] = "-nss";
  char* argv[] = {program, nss, nullptr};
  Session session(setup);
  ASSERT_TRUE(session.Start(2, argv));
  int stage = 0;
  display->SetIdle([&] {
    kit::WindowManager& windows = *Gui().windows;
    kit::Window* main = Gui().mainWindow.Get();
    if (stage == 0 && main && windows.Contains(main)) {
      Close(main);
      stage = 1;
      return true;
    }
    if (stage == 1 && windows.Find("W_REBOOT")) {
      display->Script(kit::KeyEvent(kit::Key::F4, kit::kModAlt));
      Close(windows.Find("W_REBOOT"));
      stage = 2;
      return true;
    }
    if (stage == 2) {
      EXPECT_NE(windows.Find("W_REBOOT"), nullptr);  // neither Alt+F4 nor a close event took it
      display->Script(kit::KeyEvent(kit::Key::Enter));
      stage = 3;
      return true;
    }
    return false;
  });
  RunToEnd(session);
  EXPECT_EQ(stage, 3);
  EXPECT_TRUE(session.RebootRequested());
  // The restart is only recorded while the loop runs; Finish closes the engine and then reboots,
  // each once.
  EXPECT_EQ(Fake().RebootCalls, 0);
  session.Finish();
  EXPECT_EQ(Fake().CloseCalls, 1);
  EXPECT_EQ(Fake().RebootCalls, 1);
}

// A break signal with no operation running ends the program as Exit does, whatever window is in front: the
// engine is closed once, and a restart it asks for is announced without a window that would wait.
TEST_F(ProgramRun, ABreakEndsTheProgramAsExitDoesFromWhateverWindowIsInFront) {
  struct Case {
    const char* name;
    char hotKey;  // Alt and this letter open a window over the main window first; 0: none
    const char* inFront;
    int closeResult;
  } cases[] = {
      {"at the main window", 0, "PARTITION_WINDOW", 0},
      {"with About open", 'a', "ABOUT_WIN", 0},
      {"with help open", 'h', "HELP_WIN", 0},
      {"when a restart is needed", 0, "PARTITION_WINDOW", 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake().CloseCalls = 0;
    Fake().RebootCalls = 0;
    Fake().CloseResult = c.closeResult;
    // A non-blocking pipe is the break source: one byte written to its write end is the break.
    // Each case makes its own pipe and closes both ends at the end.
    int wake[2];
    ASSERT_EQ(pipe2(wake, O_NONBLOCK), 0);
    setup.breakDescriptor = [&wake] { return wake[0]; };
    char program[] = "kvsorv", nss[] = "/NSS";
    char* argv[] = {program, nss, nullptr};
    Session session(setup);
    ASSERT_TRUE(session.Start(2, argv));
    // rebootWindow is checked on every idle call, so a reboot window at any moment fails the case.
    // The hook first opens the hot-key window, then checks the front window and signals once.
    bool opened = c.hotKey == 0, signalled = false, rebootWindow = false;
    display->SetIdle([&] {
      kit::WindowManager& windows = *Gui().windows;
      rebootWindow = rebootWindow || windows.Find("W_REBOOT");
      kit::Window* main = Gui().mainWindow.Get();
      if (!main || !windows.Contains(main) || signalled) return false;
      if (!opened) {
        display->Script(kit::CharEvent(c.hotKey, kit::kModAlt));
        opened = true;
        return true;
      }
      EXPECT_EQ(windows.Front()->Identifier(), c.inFront);
      signalled = true;
      return write(wake[1], "b", 1) == 1;
    });
    RunToEnd(session);
    EXPECT_TRUE(signalled);
    EXPECT_EQ(Fake().CloseCalls, 1);
    EXPECT_FALSE(rebootWindow);
    session.Finish();
    // The reboot follows the break only when the close answered 33, and only at Finish.
    EXPECT_EQ(Fake().RebootCalls, c.closeResult == 33 ? 1 : 0);
    close(wake[0]);
    close(wake[1]);
  }
}

TEST_F(ProgramRun, AFailingOpenIsShownOnceAndNothingElseRuns) {
  Fake().OpenResult = 10;
  char program[] = "kvsorv";
  char* argv[] = {program, nullptr};
  Session session(setup);
  EXPECT_FALSE(session.Start(1, argv));
  ASSERT_NE(errors, nullptr);
  ASSERT_EQ(errors->reports.size(), 1u);
  // rfind with position 0 tests that the report starts with the error text.
  EXPECT_EQ(errors->reports[0].rfind("Error: Error #10 \n", 0), 0u) << errors->reports[0];
  session.Finish();
  // A failed open closes nothing and reboots nothing.
  EXPECT_EQ(Fake().CloseCalls, 0);
  EXPECT_EQ(Fake().RebootCalls, 0);
}

TEST_F(ProgramRun, NoDisplayEndsTheProgramAtOnce) {
  setup.openDisplay = [] { return std::unique_ptr<kit::Display>(); };
  char program[] = "kvsorv";
  char* argv[] = {program, nullptr};
  // Without a display the program returns 0 before the engine is ever opened.
  EXPECT_EQ(RunProgram(1, argv, setup), 0);
  EXPECT_TRUE(Fake().OpenArguments.empty());
  EXPECT_EQ(Fake().CloseCalls, 0);
}

}  // namespace
}  // namespace sorvane::gui::testing
