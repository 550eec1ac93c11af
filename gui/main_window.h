// The main window PARTITION_WINDOW: the drive buttons, the legend, the partition bar with the column header
// and the list, the five command buttons, and About, Help and Exit. Also the About window.
#pragma once

#include <memory>
#include <string>

#include "gui/kit/group.h"
#include "gui/kit/window.h"

namespace sorvane::gui {

class MainWindow : public kit::Window {
 public:
  MainWindow();
  int HandleEvent(const kit::Event& event) override;
};

// The "&Partitions" group: Tab and Shift+Tab leave it for the options and the drives; the list, never the
// bar, is its current object.
class PartitionsGroup : public kit::Group {
 public:
  PartitionsGroup();
  int HandleEvent(const kit::Event& event) override;
};

// Builds the main window, centred and not yet added to the window manager. Without disks it has no
// drives group, and the program shows 950 once.
std::unique_ptr<MainWindow> BuildMainWindow();
// The drives group with one button per disk (at most four); 950 and no group when there is no disk.
int BuildDrivesGroup(kit::Window& main);
void BuildPartitionsGroup(kit::Window& main);
void BuildOptionsGroup(kit::Window& main);

int OnAbout(kit::Object& object, const kit::Event& event, int code);
int OnHelp(kit::Object& object, const kit::Event& event, int code);
// Closes the main window, which ends the program.
int OnExit(kit::Object& object, const kit::Event& event, int code);
std::unique_ptr<kit::Window> OpenAboutWindow();
void ShowCredits();
// The credits box's text: the heading, then each line's two roles, with " / " between them, or (the
// BIOS-rules program) the second column aligned with blanks.
std::string CreditsText(bool alignedWithBlanks);

// The product's version, as About shows it.
inline constexpr const char* kVersion = "1.0";

}  // namespace sorvane::gui
