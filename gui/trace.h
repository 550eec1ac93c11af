// A trace of the window manager's state for end-to-end tests: when the environment names a file in
// SORVANE_TRACE, every change of the windows, their current objects or the selection is appended to it as
// one line, and with it the screen centres of the main window's objects, so that a test driving the real
// program from outside knows where to click and when the program got there.
#pragma once

namespace sorvane::gui {

// Appends the state when it differs from the last one written; does nothing without SORVANE_TRACE.
void TraceState();

}  // namespace sorvane::gui
