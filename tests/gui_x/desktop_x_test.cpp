// kvsorv as an X11 desktop program, run under Xvfb and read from outside as a desktop reads it: its windows'
// names and class through xprop, the main window in the task list and the windows it opens standing with
// it, the system menu's Minimize asked of the window manager and its Close ending the program; and a
// break signal (a kill, a closed terminal, Ctrl-C) ending the program as Exit does.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "tests/gui_kit_x/x_desktop.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"

namespace sorvane::gui::testing {
namespace {

using kit::testing::Xprop;
using kit::testing::XpropTexts;

std::string Hex(unsigned long id) {
  std::ostringstream out;
  out << "0x" << std::hex << id;
  return out.str();
}

TEST(KvsorvOnTheDesktop, ItsWindowsCarryTheirNamesAndClassAndStandWithTheMainWindow) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  BuildClassicDisk(image, false);
  kit::testing::MinimizeRequests minimizeRequests;
  RunningProgram program({"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "SYSTEM_BUTTON@"})) << program.Trace();

  const unsigned long main = kit::testing::WindowNamed("kvsorv", "Sorvane by Tandrel");
  ASSERT_NE(main, 0u) << RunShell("xdotool search --name .");
  EXPECT_EQ(XpropTexts(main, "_NET_WM_NAME"), std::vector<std::string>{"Sorvane by Tandrel"});
  EXPECT_EQ(XpropTexts(main, "WM_CLASS"), (std::vector<std::string>{"kvsorv", "Sorvane"}));
  EXPECT_NE(Xprop(main, "_NET_WM_STATE").find("not found"), std::string::npos) << "kept out of the task list";
  EXPECT_NE(Xprop(main, "WM_TRANSIENT_FOR").find("not found"), std::string::npos);

  // The credits box (whose title and text come from one shared buffer) and About stand with it.
  struct Opened {
    const char* keys;
    const char* front;
    const char* name;
  } opened[] = {{"shift+p", "^MESSAGE_WIN[", "Thanks for buying Sorvane!"},
                {"alt+a", "^ABOUT_WIN[", "About Sorvane"}};
  for (const Opened& o : opened) {
    SCOPED_TRACE(o.name);
    ASSERT_TRUE(Xdotool({"key", o.keys}));
    ASSERT_TRUE(program.WaitForTrace({o.front})) << program.Trace();
    const unsigned long id = kit::testing::WindowNamed("kvsorv", o.name);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(XpropTexts(id, "_NET_WM_NAME"), std::vector<std::string>{o.name});
    EXPECT_EQ(XpropTexts(id, "WM_CLASS"), (std::vector<std::string>{"kvsorv", "Sorvane"}));
    EXPECT_NE(Xprop(id, "WM_TRANSIENT_FOR").find(Hex(main)), std::string::npos) << Xprop(id, "WM_TRANSIENT_FOR");
    EXPECT_NE(Xprop(id, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
    ASSERT_TRUE(Xdotool({"key", "Return"}));
    ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW["})) << program.Trace();
  }

  // The system button opens the main window's system menu; its Minimize asks the window manager to
  // minimize the main window.
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("SYSTEM_BUTTON"))));
  ASSERT_TRUE(program.WaitForTrace({"^SYSTEM_MENU[SYSTEM_MOVE]", "SYSTEM_RESTORE@", "SYSTEM_SIZE@",
                                    "SYSTEM_MAXIMIZE@", "SYSTEM_CLOSE@", "SYSTEM_MINIMIZE@"}))
      << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("SYSTEM_MINIMIZE"))));
  EXPECT_TRUE(minimizeRequests.WaitFor(main));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "SYSTEM_BUTTON@"})) << program.Trace();
  // Its Close ends the program as Exit does.
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("SYSTEM_BUTTON"))));
  ASSERT_TRUE(program.WaitForTrace({"^SYSTEM_MENU[", "SYSTEM_CLOSE@"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("SYSTEM_CLOSE"))));
  EXPECT_EQ(program.WaitForExit(), 0);
}

// A kill, a closed terminal or Ctrl-C at the main window ends the program as Exit does (the engine closed,
// the disks let go, exit status 0), whatever window is in front; the disk can be opened again at once.
TEST(KvsorvOnTheDesktop, ABreakSignalEndsTheProgramAsExitDoes) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  BuildClassicDisk(image, false);
  struct Case {
    int signalNumber;
    const char* keys;   // what opens a window over the main window first, or null
    const char* front;
  } cases[] = {{SIGTERM, nullptr, "^PARTITION_WINDOW["},
               {SIGHUP, nullptr, "^PARTITION_WINDOW["},
               {SIGINT, nullptr, "^PARTITION_WINDOW["},
               {SIGTERM, "alt+a", "^ABOUT_WIN["},
               {SIGHUP, "alt+h", "^HELP_WIN["}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signalNumber)) + (c.keys ? std::string(" after ") + c.keys : ""));
    RunningProgram program({"/NSS", image}, dir.File("trace" + std::to_string(++run)));
    ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "MAIN_EXIT_BUTN@"})) << program.Trace();
    if (c.keys) {
      ASSERT_TRUE(Xdotool({"key", c.keys}));
      ASSERT_TRUE(program.WaitForTrace({c.front})) << program.Trace();
    }
    program.Signal(c.signalNumber);
    EXPECT_EQ(program.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace sorvane::gui::testing
