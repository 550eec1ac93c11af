#include "gui/kit/fltk/x_server.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace sorvane::kit {

bool OpenXServer() {
  // FLTK's own opening ends the program when there is no X server; ask first.
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
  return true;
}

void GiveKeyboard(Fl_Window& window) {
  XSetInputFocus(fl_display, fl_xid(&window), RevertToParent, CurrentTime);
}

}  // namespace sorvane::kit
