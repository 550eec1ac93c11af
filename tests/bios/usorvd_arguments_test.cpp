// usorvd's frame on the headless display with the engine on the BIOS-rules layer: a disk argument it refuses
// is named with the reason in a message window, before the result code's error window.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/program/data_file.h"
#include "engine/base/switches.h"
#include "gui/front_end.h"
#include "gui/kit/error_system.h"
#include "gui/kit/headless_display.h"
#include "gui/kit/prompt.h"
#include "gui/program.h"
#include "tests/support/disk_image.h"

namespace sorvane::usorvd {
namespace {

// Error windows are recorded as "title: text" in the vector the test owns, and none is shown.
class RecordingErrors : public kit::ErrorSystem {
 public:
  explicit RecordingErrors(std::vector<std::string>* reports) : reports_(reports) {}
  void Report(kit::WindowManager&, std::string_view title, std::string_view text) override {
    reports_->push_back(std::string(title) + ": " + std::string(text));
  }

 private:
  std::vector<std::string>* reports_;
};

struct Shown {
  std::vector<std::string> messages;  // each message window's title and lines
  std::vector<std::string> errors;
};

// usorvd started on the arguments; every message window is read and answered with Enter.
Shown Start(const std::vector<std::string>& images) {
  Shown shown;
  gui::ProgramSetup setup;
  kit::HeadlessDisplay* display = nullptr;
  // display is captured by reference, so the idle hook can script keys on the display it was
  // installed on.
  setup.openDisplay = [&display, &shown]() -> std::unique_ptr<kit::Display> {
    auto owned = std::make_unique<kit::HeadlessDisplay>();
    display = owned.get();
    // The idle hook returns false unless the front window is a message window. For a message
    // window it records the window and answers it with Enter.
    display->SetIdle([&display, &shown] {
      kit::Window* front = gui::Gui().windows ? gui::Gui().windows->Front() : nullptr;
      if (!front || front->Identifier() != "MESSAGE_WIN") return false;
      std::string text = front->Title() + ":";
      for (const auto& child : front->Children()) {
        // Only prompt children add text, each after a space, giving lines such as "Sorvane:
        // <path>: not used: ...".
        if (auto* prompt = dynamic_cast<kit::Prompt*>(child.get())) text += " " + prompt->Text();
      }
      shown.messages.push_back(text);
      display->Script(kit::KeyEvent(kit::Key::Enter));
      return true;
    });
    return owned;
  };
  setup.executable = USORVD_PATH;
  setup.dataFile = kDataFileName;
  setup.requireDataFile = true;
  setup.variant = DosVariant();
  setup.programName = "usorvd";
  setup.errorSystem = [&shown]() -> std::unique_ptr<kit::ErrorSystem> {
    return std::make_unique<RecordingErrors>(&shown.errors);
  };
  // The switch is registered before the argument list that carries /NSS is parsed.
  AddProgramSwitch("NSS");
  std::vector<std::string> arguments = {"usorvd", "/NSS"};
  arguments.insert(arguments.end(), images.begin(), images.end());
  std::vector<char*> argv;
  // argv points into the strings of arguments, so arguments must outlive session.Start.
  for (std::string& a : arguments) argv.push_back(a.data());
  // As with a C argv, the list ends with a null pointer.
  argv.push_back(nullptr);
  gui::Session session(setup);
  (void)session.Start(static_cast<int>(arguments.size()), argv.data());  // what it showed is the result
  session.Finish();
  return shown;
}

TEST(UsorvdArguments, ARefusedDiskIsNamedWithTheReasonBeforeTheErrorWindow) {
  TempDir dir;
  const std::string empty = dir.File("empty.img"), good = dir.File("good.img"), directory = dir.File("directory"),
                    loop = dir.File("loop");
  MakeSparseImage(empty, 0);
  MakeSparseImage(good, 10 << 20);
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  // RecordingErrors joins the title "Error" and the text with ": ", which gives this form.
  const std::string noDisk = "Error: Error #950 \nUnable to detect any disk drives";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> messages, errors;
  };
  // These are the refusals that disk_arguments_test expects from kvsorvt-bios, here shown in
  // windows. The symbolic link loop's code 10040 has no message text.
  const Case cases[] = {
      {"empty file", {empty}, {"Sorvane: " + empty + ": not used: smaller than one cylinder"}, {noDisk}},
      {"one head", {good + ":1/63"},
       {"Sorvane: " + good + ": not used: a single head; the BIOS rules need two or more"}, {noDisk}},
      {"smaller than one cylinder, a disk after it", {empty, good},
       {"Sorvane: " + empty + ": not used: smaller than one cylinder",
        "Sorvane: " + good + ": not used: a disk named before it is left out"},
       {noDisk}},
      {"directory", {directory}, {"Sorvane: " + directory + ": not used: the BIOS rules work on disk image files only"},
       {"Error: Error #43 \nUnknown unit"}},
      {"symbolic link loop", {loop}, {"Sorvane: " + loop + ": Too many levels of symbolic links"},
       {"Error: Error #10040 \n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown shown = Start(c.arguments);
    // Both lists are compared whole and in order, so each refusal must come in its own window and
    // every refusal must come before the error window.
    EXPECT_EQ(shown.messages, c.messages);
    EXPECT_EQ(shown.errors, c.errors);
  }
}

}  // namespace
}  // namespace sorvane::usorvd
