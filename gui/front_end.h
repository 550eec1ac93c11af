// The graphical front end's state: the kit objects the program made at start-up and the windows it keeps
// track of. One instance, reached through Gui(); the program fills it in order and empties it at the end.
#pragma once

#include <memory>
#include <vector>

#include "gui/kit/display.h"
#include "gui/kit/error_system.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/handle.h"
#include "gui/kit/help_system.h"
#include "gui/kit/picture.h"
#include "gui/kit/storage.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"

namespace sorvane::gui {

class PartitionBar;

// Event types of the program's own, put into the kit's queue.
constexpr int kPartitionMenuEvent = 17500;  // opens the bar's pop-up menu at the event's screen point
constexpr int kProgressMarkerEvent = 17502;

// What differs between the programs built on this front end: the names of their pictures in the data file
// and the few texts in which the BIOS-rules program differs.
struct ProgramVariant {
  const char* driveSelected = "DRIVE_ON";
  const char* driveNotSelected = "DRIVE_OFF";
  // The splash picture, or its strips stacked from the top, each kSplashStripRows below the one before; a
  // strip that cannot be read leaves its gap.
  std::vector<const char*> splash = {"SPLASH"};
  const char* about = "ABOUT";
  // The minimized windows' icon.
  const char* icon = "ICON";
  // The About window's third line.
  const char* aboutPlatformLine = "";
  // The arrow buttons of the Move and Resize dialogs: their pictures, and whether they repeat while held
  // (else a quick second click counts as one more step).
  const char* arrowLeft = "ARROW_LEFT";
  const char* arrowRight = "ARROW_RIGHT";
  bool arrowsRepeat = false;
  // The credits box aligns its second column with blanks instead of separating the columns with " / ".
  bool creditsAlignedWithBlanks = false;
};
inline constexpr int kSplashStripRows = 74;

struct FrontEnd {
  kit::Display* display = nullptr;
  kit::EventManager* events = nullptr;
  kit::WindowManager* windows = nullptr;
  kit::HelpSystem* help = nullptr;
  kit::ErrorSystem* errors = nullptr;
  // The data file: help texts and pictures.
  std::shared_ptr<const kit::Storage> storage;
  ProgramVariant variant;

  kit::Handle<kit::Window> mainWindow;
  kit::Handle<kit::Window> splash;
  kit::Handle<PartitionBar> bar;
  // The disks the engine found (at most four), counted once at start-up: without any, the list functions
  // are never called, so that their message 950 is shown once.
  int diskCount = 0;
  // Whether Move and Resize are labelled for an extended partition.
  bool lastExtended = false;
  // Set while an engine operation runs inside a handler: commands and drive buttons do nothing then.
  bool operationRunning = false;
};

FrontEnd& Gui();

// A picture of the data file, or null when the file does not hold it.
std::shared_ptr<const kit::Picture> LoadPicture(const char* name);


// Makes a command (a button, a menu item) selectable or not, and shows the change.
void SetSelectable(kit::Object* object, bool on);

// At the end of an operation, drops a break it did not take (break_signal.h).
void DropLateBreak();

// Marks an operation as running for as long as it lives; a second one while one runs is refused.
class OperationGuard {
 public:
  OperationGuard() : acquired_(!Gui().operationRunning) { Gui().operationRunning = true; }
  ~OperationGuard() {
    if (!acquired_) return;
    Gui().operationRunning = false;
    DropLateBreak();
  }
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
  // False when another operation was already running: the caller must not go on.
  bool Acquired() const { return acquired_; }

 private:
  bool acquired_;
};

}  // namespace sorvane::gui
