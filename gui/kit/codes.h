// Numbers of the window kit: event types, logical events, answers and flag bits. The graphical front end
// puts these into the queue, compares against them in its handlers and sets them on its objects, so they
// are fixed values rather than an enumeration the kit may renumber.
#pragma once

namespace sorvane::kit {

// Raw input, as the display translates it. An object reads the logical meaning with Logical().
constexpr int kEventKey = 2;
constexpr int kEventMouse = 3;

// Events of the kit.
constexpr int kEventExit = 1000;            // ends the program's event loop
constexpr int kEventClose = -11;            // close a window: its target, or the front window without one
constexpr int kEventRedisplay = -17;        // draw an object again
constexpr int kEventRemoved = -20;          // sent to a window as the window manager takes it away
constexpr int kEventCurrent = -204;         // an object becomes current
constexpr int kEventNotCurrent = -13;       // an object stops being current
constexpr int kEventListChanged = -304;     // sent to a list after its rows or its current row changed
constexpr int kEventTimer = 70;             // a timer tick
constexpr int kEventRepeat = 71;            // an auto-repeat tick of a held button

// Logical events (Logical() maps raw input onto these).
constexpr int kLogicalPointerMove = 1001;   // pointer moved, no button held
constexpr int kLogicalSelect = 1002;        // a button pressed; also the code a user function is called with
constexpr int kLogicalLeftDown = 1003;      // left button pressed over an object
constexpr int kLogicalDrag = 1004;          // pointer moved with a button held
constexpr int kLogicalRelease = 1005;       // button released
constexpr int kLogicalRightDown = 1006;     // right button pressed over an object
constexpr int kLogicalDoubleClick = 1012;   // a quick second click on a button that asks for it
constexpr int kLogicalPrevious = 1052;      // arrow left or up
constexpr int kLogicalNext = 1053;          // arrow right or down
constexpr int kLogicalPreviousField = 1054; // Shift+Tab
constexpr int kLogicalNextField = 1055;     // Tab

// Answers of handlers and of the window manager.
constexpr int kAnswerDone = 0;
constexpr int kAnswerUnhandled = -1;        // the event is left to the parent
constexpr int kAnswerNoWindows = -3;        // the window manager holds no window

// Answers of message windows.
constexpr int kAnswerOk = -2999;
constexpr int kAnswerYes = -2998;
constexpr int kAnswerNo = -2997;
constexpr int kAnswerCancel = -2996;

// Message-window button sets.
constexpr unsigned kMessageOk = 0x01;
constexpr unsigned kMessageYes = 0x02;
constexpr unsigned kMessageNo = 0x04;
constexpr unsigned kMessageCancel = 0x40;

// Window flags of an object.
constexpr unsigned kWindowCentreText = 0x0001;  // text drawn centred in the object
constexpr unsigned kWindowBorder = 0x0004;      // the object has a border
constexpr unsigned kWindowNonSelectable = 0x0400; // never current: a disabled command, a picture

// The items of a top-level window's system menu (Window::SetSystemMenu).
constexpr unsigned kSystemMaximize = 0x02;
constexpr unsigned kSystemMinimize = 0x04;
constexpr unsigned kSystemMove = 0x08;
constexpr unsigned kSystemSize = 0x10;
constexpr unsigned kSystemRestore = 0x40;
constexpr unsigned kSystemClose = 0x80;
// The system menu of a main window, and of a dialog.
constexpr unsigned kSystemMenuMain =
    kSystemRestore | kSystemMove | kSystemSize | kSystemMinimize | kSystemMaximize | kSystemClose;
constexpr unsigned kSystemMenuDialog = kSystemMove | kSystemClose;

// The value of a kEventClose the user asked for through a window's system menu, Alt+F4 or the desktop: it
// is refused for a window whose system menu has no Close, and dropped while a modal window is in front.
constexpr int kCloseFromSystem = 1;

// Advanced flags of a top-level window.
constexpr unsigned kAdvancedTemporary = 0x0004; // leaves the screen when another window is chosen
constexpr unsigned kAdvancedNoClose = 0x0200;   // the window manager refuses to close it
constexpr unsigned kAdvancedModal = 0x8000;     // while it is in front no other window takes input
constexpr unsigned kAdvancedDialog = 0x8140;    // the flags dialogs are made with (modal among them)

// Button flags.
constexpr unsigned kButtonRepeat = 0x08;        // selected again and again while held
constexpr unsigned kButtonDoubleClick = 0x10;   // a quick second click is reported as kLogicalDoubleClick
constexpr unsigned kButtonRadio = 0x0100;       // one of a set of which only one is selected

// Number formats.
constexpr unsigned kNumberInteger = 0x108;      // no decimals, thousands grouped
constexpr unsigned kNumberOneDecimal = 0x208;   // one decimal, thousands grouped

// Number identifiers.
constexpr int kNumberIdEscIsCancel = 0x0001;    // bit on a window: Esc presses its Cancel child
constexpr int kNumberIdCancel = 11;             // the Cancel child of such a window

// Pointer images.
constexpr int kPointerNormal = -1200;
constexpr int kPointerWait = -1202;
constexpr int kPointerMove = -1203;
constexpr int kPointerSize = -1204;

}  // namespace sorvane::kit
