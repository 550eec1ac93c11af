#include "gui/program.h"

#include <cctype>
#include <cstdio>

#include "engine/api/engine.h"
#include "engine/api/notices.h"
#include "engine/base/progress_keep_alive.h"
#include "frontend/interrupted_changes.h"
#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "gui/break_signal.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/error_system.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/help_system.h"
#include "gui/kit/window_manager.h"
#include "gui/message_windows.h"
#include "gui/picture_objects.h"
#include "gui/progress_windows.h"
#include "gui/splash_window.h"
#include "gui/trace.h"

namespace sorvane::gui {

bool HasOption(std::string_view option, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg || !*arg) continue;
    const std::string_view text(arg + 1);
    if (text.size() > option.size()) continue;
    bool same = true;
    for (size_t k = 0; k < text.size() && same; ++k) {
      same = std::toupper(static_cast<unsigned char>(text[k])) == std::toupper(static_cast<unsigned char>(option[k]));
    }
    if (same) return true;
  }
  return false;
}

bool SplashShown(int argc, char** argv) {
  if (HasOption("NSS", argc, argv)) return false;
  const char* path = argc > 0 ? argv[0] : nullptr;
  const bool fromDiskette = path && (std::toupper(static_cast<unsigned char>(path[0])) == 'A' ||
                                     std::toupper(static_cast<unsigned char>(path[0])) == 'B') &&
                            path[1] == ':';
  return !fromDiskette;
}

std::filesystem::path DataFilePath(const std::filesystem::path& executable, std::string_view file) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::weakly_canonical(executable, error);
  if (error) real = std::filesystem::absolute(executable, error);
  return real.parent_path() / file;
}

std::filesystem::path RunningExecutable(const char* programPath) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
  return programPath ? std::filesystem::path(programPath) : std::filesystem::path();
}

bool DifferentDirectory(const std::filesystem::path& executable, const std::filesystem::path& file) {
  auto resolved = [](const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path.lexically_normal() : real;
  };
  return resolved(executable).parent_path() != resolved(file).parent_path();
}

namespace {

// Result codes through the error system, as "Error #N" under the title "Error"; while the program ends
// on a break no window waits for the user, and the report goes to the standard error stream.
void ShowMessageInWindow(int code, const char* text) {
  if (code == 0 || !Gui().errors || !Gui().windows) return;
  const std::string report = "Error #" + std::to_string(code) + " \n" + text;
  if (Gui().events && Gui().events->ExitRequested()) {
    std::fprintf(stderr, "Error #%d: %s\n", code, text);
    return;
  }
  Gui().errors->Report(*Gui().windows, TranslateText("Error"), report);
}

void ShowNotice(Notice kind, const std::string& text) {
  switch (kind) {
    case Notice::DiskProblem:
      if (Gui().windows) {
        ShowMessage(TranslateText("Sorvane"), text);
      } else {
        std::fprintf(stderr, "%s\n", text.c_str());
      }
      break;
    case Notice::Restart: std::fprintf(stderr, "%s\n", text.c_str()); break;
    case Notice::CheckSummary: break;
  }
}

// What became of an interrupted change the program offered to finish at start.
void ShowFinishOutcome(const char* outcome) {
  const std::string title = TranslateText("Sorvane");
  ShowMessage(title, TranslateText(outcome));
}

int OnReboot(kit::Object& object, const kit::Event&, int code) {
  if (code != kit::kLogicalSelect) return code;
  if (kit::Window* window = object.TopLevel()) {
    window->ClearAdvancedFlags(kit::kAdvancedNoClose);
    if (Gui().events) Gui().events->Put(kit::TargetedEvent(kit::kEventClose, window->Self()));
  }
  return code;
}

}  // namespace

void OpenRebootWindow() {
  if (!Gui().windows) return;
  auto window = std::make_unique<kit::Window>(kit::Cells(20, 5, 57, 10), 0, 0x8340);
  window->SetIdentifier("W_REBOOT");
  window->SetTitle(TranslateText("Reboot Machine"));
  window->SetSystemMenu(kit::kSystemMove);
  const char* lines[] = {"Sorvane needs to reboot your machine", "to complete the changes made to your partitions.",
                         "Please close all applications, including DOS",
                         "sessions, and then return to this dialog box", "and choose the \"Reboot\" button."};
  int line = 1;
  for (const char* text : lines) window->Add(std::make_unique<ColourPrompt>(kit::Cells(6, line++, 50, 1), TranslateText(text)));
  auto button = std::make_unique<kit::Button>(kit::Cells(22, 7, 12, 1), TranslateText("&Reboot"), 0x21,
                                              kit::kWindowCentreText, OnReboot);
  button->SetIdentifier("REBOOT_BUTN");
  kit::Button& added = window->Add(std::move(button));
  window->SetCurrent(&added);
  Gui().windows->Centre(*window);
  Gui().windows->Add(std::move(window));
}

Session::~Session() { Finish(); }

bool Session::Start(int argc, char** argv) {
  display_ = setup_.openDisplay ? setup_.openDisplay() : nullptr;
  if (!display_) return false;
  display_->SetProgramClass(setup_.programName, kProgramClass);
  events_ = std::make_unique<kit::EventManager>(*display_);
  events_->SetPointer(kit::kPointerWait);
  windows_ = std::make_unique<kit::WindowManager>(*display_, *events_);
  windows_->SetDispatchObserver(TraceState);
  const std::filesystem::path executable =
      setup_.executable.empty() ? RunningExecutable(argc > 0 ? argv[0] : nullptr) : setup_.executable;
  const std::filesystem::path dataFile = DataFilePath(executable, setup_.dataFile);
  auto storage = std::make_shared<const kit::Storage>(dataFile.string());
  help_ = std::make_unique<kit::HelpSystem>(storage);
  errors_ = setup_.errorSystem ? setup_.errorSystem() : std::make_unique<kit::ErrorSystem>();

  FrontEnd& gui = Gui();
  gui = FrontEnd{};
  gui.display = display_.get();
  gui.events = events_.get();
  gui.windows = windows_.get();
  gui.help = help_.get();
  gui.errors = errors_.get();
  gui.storage = storage;
  gui.variant = setup_.variant;
  SetMessageDisplay(ShowMessageInWindow, MessageForm::Window);
  SetNoticeSink(ShowNotice);
  SetKeepAlive(KeepOperationAlive);
  if (setup_.requireDataFile && (!storage->Ok() || DifferentDirectory(executable, dataFile))) {
    // The message window returns once the user has closed it; the engine is never opened.
    ShowErrorMessage(26);
    exitCode_ = -1;
    return false;
  }
  if (auto icon = LoadPicture(setup_.variant.icon)) display_->SetIcon(*icon);
  CurrentDisk = 1;
  CurrentPartition = 1;

  // The engine takes the break signals as it opens, and may already ask the user something then.
  if (setup_.breakDescriptor) display_->WatchDescriptor(setup_.breakDescriptor(), OnBreakSignal);
  int pending = 0;
  const int opened = enOpen(kArgVector, nullptr, argc, argv, &pending, 2);
  if (opened != 0) {
    ShowErrorMessage(opened);
    return false;
  }
  // Counting shows 950 when there is no disk; nothing asks the lists again then.
  gui.diskCount = CountDisks();
  // Before the splash and the main window: the list the main window reads is the one the finishes left.
  if (gui.diskCount > 0) OfferToFinishInterruptedChanges(ShowFinishOutcome);

  auto splash = std::make_unique<SplashWindow>(SplashShown(argc, argv));
  if (splash->Visible()) windows_->Centre(*splash);
  SplashWindow& added = *splash;
  gui.splash = splash->SelfAs<kit::Window>();
  windows_->Add(std::move(splash));
  added.StartTicks();
  running_ = true;
  TraceState();
  return true;
}

bool Session::Step(bool wait) {
  if (!running_) return false;
  kit::Event event;
  const int got = events_->Get(&event, wait);
  if (got == kit::EventManager::kEmpty) return true;
  int answer = got == kit::EventManager::kNoInput ? kit::kAnswerNoWindows : windows_->Dispatch(event);
  if (answer != kit::kEventExit && answer != kit::kAnswerNoWindows) return true;
  if (!reboot_) {
    const int closed = enClose();
    if (closed == 33) {
      reboot_ = true;
      // A program ended by a break waits for nobody: the restart notice goes out at once.
      if (!events_->ExitRequested()) {
        OpenRebootWindow();
        TraceState();
        return true;
      }
    } else if (closed != 0) {
      ShowErrorMessage(closed);
    }
  }
  running_ = false;
  return false;
}

void Session::Finish() {
  if (finished_ || !display_) return;
  finished_ = true;
  if (running_) {
    // The loop was left without the exit path (a test ends early): the engine is still closed.
    (void)enClose();  // a test ended early: no one is left to tell
    running_ = false;
  }
  FrontEnd& gui = Gui();
  gui.mainWindow = {};
  gui.bar = {};
  gui.splash = {};
  SetMessageDisplay(nullptr, MessageForm::Window);
  SetKeepAlive(nullptr);
  errors_.reset();
  help_.reset();
  windows_.reset();
  events_.reset();
  gui = FrontEnd{};
  display_.reset();
  // The restart notice of enReboot goes to the standard error stream now that no window is left.
  if (reboot_) (void)enReboot();  // the notice is all it does
  SetNoticeSink({});
}

int RunProgram(int argc, char** argv, const ProgramSetup& setup) {
  Session session(setup);
  if (session.Start(argc, argv)) {
    while (session.Step(true)) {
    }
  }
  session.Finish();
  return session.ExitCode();
}

}  // namespace sorvane::gui
