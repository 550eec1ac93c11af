#include "gui/kit/fltk/x_server.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <vector>

namespace sorvane::kit {

bool OpenXServer() {
  // FLTK keeps one connection for the process: its fonts belong to it, so a display opened again (a test's
  // second session) goes on using it.
  if (fl_display) return true;
  // FLTK's own opening ends the program when there is no X server; ask first.
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
  return true;
}

void GiveKeyboard(Fl_Window& window) {
  XSetInputFocus(fl_display, fl_xid(&window), RevertToParent, CurrentTime);
}

void ShowOnDesktop(Fl_Window& window, const DesktopRole& role) {
  // FLTK maps the window as it creates it and marks a borderless one as kept out of the task list; the
  // grab keeps a window manager from seeing it before the properties below replace FLTK's.
  XGrabServer(fl_display);
  window.show();
  if (!window.override()) {
    const ::Window xid = fl_xid(&window);
    std::vector<char> name(role.name.begin(), role.name.end()), className(role.className.begin(), role.className.end());
    name.push_back('\0');
    className.push_back('\0');
    XClassHint hint{name.data(), className.data()};
    XSetClassHint(fl_display, xid, &hint);
    if (role.owner && role.owner->shown()) XSetTransientForHint(fl_display, xid, fl_xid(role.owner));
    const Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
    if (role.inTaskList) {
      XDeleteProperty(fl_display, xid, state);
    } else {
      Atom skip = XInternAtom(fl_display, "_NET_WM_STATE_SKIP_TASKBAR", False);
      XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&skip),
                      1);
    }
  }
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

void SyncWithServer() { XSync(fl_display, False); }

unsigned long XidOf(Fl_Window& window) { return fl_xid(&window); }

}  // namespace sorvane::kit
