/*
 * Builds the main window from several parts: a drives group with one button per disk, a legend, a
 * partitions group with the bar, column header and list, an options group of five command buttons,
 * and About, Help and Exit buttons. It also builds the About window and the credits text.
 * MainWindow and PartitionsGroup take over Tab and Shift+Tab: Tab runs from drives to partitions
 * to options, Tab from Exit wraps to the drives, and Shift+Tab steps back from partitions to
 * drives and from drives to Exit. The three On functions here act only on kLogicalSelect and
 * answer the code they were given. The builders store handles to the main window and the bar in
 * the shared Gui() state.
 */
#include "gui/main_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "gui/commands.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/event_manager.h"
#include "gui/message_windows.h"
#include "gui/partition_bar.h"
#include "gui/partition_list.h"
#include "gui/picture_objects.h"

namespace sorvane::gui {

using kit::Cells;
using kit::Pixels;
using kit::Tenths;

namespace {

// Shared by the command buttons and the drive buttons.
constexpr unsigned kCommandButtonFlags = 0x21;

// The label is translated, while the identifier stays as given for lookups. The value goes to the
// button together with the function; About's OK passes no function and kEventClose as its value.
std::unique_ptr<kit::Button> CommandButton(kit::Placement at, const char* label, const char* identifier,
                                           kit::UserFunction function, int value = 0) {
  auto button = std::make_unique<kit::Button>(at, TranslateText(label), kCommandButtonFlags,
                                              kit::kWindowCentreText, std::move(function), value);
  button->SetIdentifier(identifier);
  return button;
}

// Null when no child has that identifier or the child found is not a window.
kit::Window* Child(kit::Window& window, const char* identifier) { return window.Find<kit::Window>(identifier); }

// Makes a child of the main window current, or moves on in the window's own order when it cannot be.
void MakeCurrentOr(kit::Window& main, kit::Object* child, bool forward) {
  if (child && child->CanBeCurrent()) {
    main.SetCurrent(child);
  } else {
    // With no disks there is no drives group, so Tab from Exit ends up here.
    main.MoveCurrent(forward);
  }
}

}  // namespace

MainWindow::MainWindow() : Window(Cells(0, 0, 80, 18)) {
  SetIdentifier("PARTITION_WINDOW");
  SetTitle(TranslateText("Sorvane by Tandrel"));
  SetSystemMenu(kit::kSystemMenuMain);
  SetInTaskList(true);
}

int MainWindow::HandleEvent(const kit::Event& event) {
  // An unmodified P opens the credits box but is not consumed: the key still reaches the handling
  // below.
  if (event.type == kit::kEventKey && event.key == kit::Key::Char && event.ch == 'P' &&
      (event.modifiers & kit::kModAlt) == 0) {
    ShowCredits();
  }
  const int logical = kit::Logical(event);
  if (event.type == kit::kEventKey && (logical == kit::kLogicalNextField || logical == kit::kLogicalPreviousField)) {
    kit::Object* drives = FindObject("G_DRIVES");
    kit::Object* exit = FindObject("MAIN_EXIT_BUTN");
    // Only the drives group and the Exit button get special handling here; PartitionsGroup handles
    // its own Tab, and every other case keeps the default order.
    if (drives && Current() == drives) {
      if (logical == kit::kLogicalPreviousField) {
        MakeCurrentOr(*this, exit, false);
      } else if (kit::Window* partitions = Child(*this, "G_PARTITIONS")) {
        SetCurrent(partitions);
        if (PartitionList* list = FindPartitionList()) partitions->SetCurrent(list);
      }
      return kit::kAnswerDone;
    }
    // Tab from Exit wraps round to the drives group; Shift+Tab from Exit keeps the default order.
    if (exit && Current() == exit && logical == kit::kLogicalNextField) {
      MakeCurrentOr(*this, drives, true);
      return kit::kAnswerDone;
    }
  }
  return Window::HandleEvent(event);
}

PartitionsGroup::PartitionsGroup() : Group(Tenths(30, 38, 730, 72), TranslateText("&Partitions")) {
  SetIdentifier("G_PARTITIONS");
}

int PartitionsGroup::HandleEvent(const kit::Event& event) {
  const int logical = kit::Logical(event);
  if (event.type == kit::kEventKey && (logical == kit::kLogicalNextField || logical == kit::kLogicalPreviousField)) {
    // Without a parent, the group falls back to its default handling.
    if (kit::Window* main = Parent()) {
      const bool forward = logical == kit::kLogicalNextField;
      // Tab goes to the options group and Shift+Tab to the drives group, each falling back to the
      // main window's own order when that group is absent.
      MakeCurrentOr(*main, main->FindObject(forward ? "G_OPTIONS" : "G_DRIVES"), forward);
      return kit::kAnswerDone;
    }
  }
  return Group::HandleEvent(event);
}

int BuildDrivesGroup(kit::Window& main) {
  const int disks = Gui().diskCount;
  // With no disks, no group is built and 950 is answered for the caller to report.
  if (disks <= 0) return 950;
  auto group = std::make_unique<kit::Group>(Tenths(30, 6, 417, 30), TranslateText("Physical Drives"));
  group->SetIdentifier("G_DRIVES");
  // At most four drive buttons are built, whatever the disk count.
  for (int k = 1; k <= std::min(disks, 4); ++k) {
    // Positions are in tenths, and each disk's pair sits 100 further right. For k = 2, left is
    // 130, so the prompt spans 120 to 170 and the button starts at 170.
    const int left = 30 + 100 * (k - 1);
    auto prompt = std::make_unique<ColourPrompt>(Tenths(left - 10, 12, 50, 10),
                                                 TranslateText(("Drive &" + std::to_string(k)).c_str()));
    prompt->SetIdentifier("P_DRIVE_" + std::to_string(k));
    auto button = std::make_unique<kit::Button>(Tenths(left + 40, 10, 45, 14), "", kCommandButtonFlags, 0,
                                                OnDriveButton, k);
    button->SetIdentifier("B_DRIVE_" + std::to_string(k));
    // The digit of the disk number presses the button, the same digit the prompt's "&" marks.
    button->SetHotKey(static_cast<char>('0' + k));
    // k counts from 1, so CurrentDisk is compared on that same scale.
    const bool selected = k == CurrentDisk;
    button->SetPicture(LoadPicture(selected ? Gui().variant.driveSelected : Gui().variant.driveNotSelected));
    button->SetSelected(selected);
    // Disk 1 adds its button before its prompt and the other disks their prompt first, so the
    // group's children run in that order.
    if (k == 1) {
      group->Add(std::move(button));
      group->Add(std::move(prompt));
    } else {
      group->Add(std::move(prompt));
      group->Add(std::move(button));
    }
  }
  // The first drive button becomes the group's current object, whichever disk is selected.
  if (kit::Object* first = group->FindObject("B_DRIVE_1")) group->SetCurrent(first);
  main.Add(std::move(group));
  return 0;
}

void BuildPartitionsGroup(kit::Window& main) {
  auto group = std::make_unique<PartitionsGroup>();
  auto bar = std::make_unique<PartitionBar>(Cells(3, 1, 67, 2));
  // The handle is taken before the bar moves into the group; the move does not change the object
  // it refers to.
  Gui().bar = bar->SelfAs<PartitionBar>();
  group->Add(std::move(bar));
  group->Add(std::make_unique<ColumnHeader>(Cells(3, 3, 67, 1)));
  const int cw = kit::kCellWidth;
  const int ch = kit::kCellHeight;
  // Sized in pixels from cells: left 3 cells, top 4 rows plus 3, width 67 cells plus 1, and a
  // height of three times (kCellHeight minus kLineSpacing) plus 2.
  auto list = std::make_unique<PartitionList>(Pixels(3 * cw, 4 * ch + 3, 67 * cw + 1, 3 * (ch - kit::kLineSpacing) + 2));
  list->SetScrollBar(true);
  // Add answers a reference to the added list, which is filled once it sits in the group.
  PartitionList& added = group->Add(std::move(list));
  FillPartitionList(added);
  main.Add(std::move(group));
}

void BuildOptionsGroup(kit::Window& main) {
  auto group = std::make_unique<kit::Group>(Tenths(30, 112, 460, 46), TranslateText("Options"));
  group->SetIdentifier("G_OPTIONS");
  // Two rows at 12 and 28 tenths with columns at 30, 170 and 310; Convert alone takes the third
  // column.
  group->Add(CommandButton(Tenths(30, 12, 120, 14), "&Check", "CHECK_BUTN", OnCheck));
  group->Add(CommandButton(Tenths(170, 12, 120, 14), "&Info", "INFO_BUTN", OnInfo));
  group->Add(CommandButton(Tenths(30, 28, 120, 14), "&Move", "MOVE_BUTN", OnMove));
  group->Add(CommandButton(Tenths(170, 28, 120, 14), "&Resize", "RESIZE_BUTN", OnResize));
  group->Add(CommandButton(Tenths(310, 28, 120, 14), "Con&vert", "CONVERT_BUTN", OnConvert));
  main.Add(std::move(group));
}

std::unique_ptr<MainWindow> BuildMainWindow() {
  auto main = std::make_unique<MainWindow>();
  Gui().mainWindow = main->SelfAs<kit::Window>();
  Gui().lastExtended = false;
  // The 950 this answers without disks is not used here.
  BuildDrivesGroup(*main);
  const int cw = kit::kCellWidth;
  const int ch = kit::kCellHeight;
  // The legend needs a display; without one the window has no legend.
  if (Gui().display) {
    main->Add(std::make_unique<LegendWindow>(Pixels(49 * cw, ch / 2 + 2, 27 * cw, 3 * ch), *Gui().display));
  }
  BuildPartitionsGroup(*main);
  BuildOptionsGroup(*main);
  main->Add(CommandButton(Tenths(640, 122, 120, 14), "&About", "MAIN_ABOUT_BUTN", OnAbout));
  main->Add(CommandButton(Tenths(640, 140, 120, 14), "&Help", "MAIN_HELP_BUTN", OnHelp));
  main->Add(CommandButton(Tenths(640, 158, 120, 14), "E&xit", "MAIN_EXIT_BUTN", OnExit));
  // The drives group holds the focus first; without disks there is none, and the window starts at the
  // first object that can take it.
  if (kit::Object* drives = main->FindObject("G_DRIVES")) main->SetCurrent(drives);
  // Centred only when a window manager exists; the caller still has to add the window.
  if (Gui().windows) Gui().windows->Centre(*main);
  return main;
}

int OnAbout(kit::Object&, const kit::Event&, int code) {
  // The manager takes ownership of the About window and puts it in front.
  if (code == kit::kLogicalSelect && Gui().windows) Gui().windows->Add(OpenAboutWindow());
  return code;
}

int OnHelp(kit::Object&, const kit::Event&, int code) {
  // Shown only when both a help object and a window manager exist.
  if (code == kit::kLogicalSelect && Gui().help && Gui().windows) Gui().help->Show(*Gui().windows, 13);
  return code;
}

int OnExit(kit::Object& object, const kit::Event&, int code) {
  if (code == kit::kLogicalSelect && Gui().events) {
    // The close is queued as an event aimed at the button's top-level window rather than done
    // here. It therefore passes through the manager's close rules when it is dispatched, after
    // this callback has returned.
    if (kit::Window* window = object.TopLevel()) Gui().events->Put(kit::TargetedEvent(kit::kEventClose, window->Self()));
  }
  return code;
}

std::unique_ptr<kit::Window> OpenAboutWindow() {
  auto about = std::make_unique<kit::Window>(Cells(15, 4, 71, 17), 0, kit::kAdvancedDialog);
  about->SetIdentifier("ABOUT_WIN");
  about->SetTitle(TranslateText("About Sorvane"));
  about->SetSystemMenu(kit::kSystemMenuDialog);
  // The picture at its own size, at least 40 by 40; the text beside it.
  const int cw = kit::kCellWidth;
  const int ch = kit::kCellHeight;
  std::shared_ptr<const kit::Picture> picture = LoadPicture(Gui().variant.about);
  const int pictureLeft = 9 * cw;
  // A missing picture still reserves 40 by 40 pixels, and a smaller picture is given that much
  // room.
  const int pictureWidth = std::max(40, picture ? picture->width : 0);
  const int pictureHeight = std::max(40, picture ? picture->height : 0);
  auto& shownPicture = about->Add(
      std::make_unique<PictureObject>(Pixels(pictureLeft, ch + 8, pictureWidth, pictureHeight), picture, false));
  shownPicture.SetIdentifier("ABOUT_BITMAP");
  // The text starts at cell 16 or one cell right of the picture, whichever is further. With a cell
  // width of 8 and a 100-pixel picture that is max(128, 72 + 100 + 8) = 180, leaving 568 - 180 - 8
  // = 380 pixels of text width.
  const int textLeft = std::max(16 * cw, pictureLeft + pictureWidth + cw);
  const int textWidth = 71 * cw - textLeft - cw;
  const std::string version = std::string(TranslateText("Version ")) + kVersion;
  // The null entry is replaced by the version line in the loop below.
  const char* lines[] = {"Sorvane",
                         nullptr,
                         Gui().variant.aboutPlatformLine,
                         "A partition manager for MBR disks and disk images",
                         "holding FAT12, FAT16 and HPFS volumes: check, information,",
                         "move, resize, and conversion of FAT to HPFS.",
                         "",
                         "Made by the Sorvane team: engine and file systems,",
                         "platform layers, front ends and window kit, testing,",
                         "documentation and help texts."};
  // One prompt per line, starting at row 1 and one row apart, so the tenth line sits in row 10.
  int line = 1;
  for (const char* text : lines) {
    const std::string shown = text ? TranslateText(text) : version;
    about->Add(std::make_unique<ColourPrompt>(Pixels(textLeft, line++ * ch, textWidth, ch), shown));
  }
  about->Add(CommandButton(Cells(29, 14, 13, 1), "&OK", "ABOUT_OK_BUTN", {}, kit::kEventClose));
  // The window starts at its OK, which Esc presses too.
  if (kit::Object* ok = about->FindObject("ABOUT_OK_BUTN")) {
    about->SetCurrent(ok);
    // The cancel number and the window's Esc-is-cancel bit let the window manager turn Esc into a
    // press of OK.
    ok->SetNumberId(kit::kNumberIdCancel);
    about->SetNumberId(about->NumberId() | kit::kNumberIdEscIsCancel);
  }
  if (Gui().windows) Gui().windows->Centre(*about);
  return about;
}

std::string CreditsText(bool alignedWithBlanks) {
  static const std::pair<const char*, const char*> kLines[] = {
      {"Engine", "File systems"},         {"Partition tables", "Conversion"},
      {"Platform layers", "Diskette writer"}, {"Text front end", "Graphical front end"},
      {"Window kit", "Pictures"},         {"Help texts", "Documentation"},
      {"Testing", "Benchmarks"},          {"Builds", "Releases"},
  };
  size_t widest = 0;
  // Pads every line to the widest left role plus two blanks: "Partition tables" is 16 characters,
  // so "Engine" gets 12 blanks.
  for (const auto& [left, right] : kLines) widest = std::max(widest, std::strlen(left));
  std::string text = "Sorvane was made by a small team:";
  for (const auto& [left, right] : kLines) {
    text += '\n';
    text += left;
    text += alignedWithBlanks ? std::string(widest + 2 - std::strlen(left), ' ') : std::string(" / ");
    text += right;
  }
  return text;
}

void ShowCredits() {
  // The translation hook answers in one shared buffer: the title is copied before the text is asked for.
  const std::string title = TranslateText("Thanks for buying Sorvane!");
  ShowMessage(title, TranslateText(CreditsText(Gui().variant.creditsAlignedWithBlanks).c_str()));
}

}  // namespace sorvane::gui
