// The few calls that need X itself. Kept apart because the X headers define names (None, Status ...)
// that clash with ordinary C++ names.
#pragma once

class Fl_Window;

namespace sorvane::kit {

// Connects FLTK to the X server of $DISPLAY; false when there is none.
bool OpenXServer();
// Hands the keyboard to the shown window.
void GiveKeyboard(Fl_Window& window);

}  // namespace sorvane::kit
