/*
 * Implements the kit's Display on FLTK and X. Each mapped kit window owns a Native, a borderless
 * FLTK double-buffered window. Its draw() calls the kit window's Paint, and its handle() turns
 * FLTK input into kit events, which Queue passes to the sink (the event manager). Poll and Wait
 * run FLTK's loop, which is also where watched descriptors call back. The drawing calls are only
 * valid inside a Native's draw(), since they go straight to fl_draw. Placement the desktop makes
 * comes back through Native::resize into the kit window.
 */
#include "gui/kit/fltk/fltk_display.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
// FLTK brings in the X headers, whose None would hide the kit's enumerators of that name.
#undef None

#include <unistd.h>

#include <cmath>
#include <string>

#include "gui/kit/codes.h"
#include "gui/kit/fltk/x_server.h"
#include "gui/kit/window.h"

namespace sorvane::kit {

namespace {

// The slot that Open binds to the DejaVu Sans face; every text call selects it at kFontSize.
constexpr Fl_Font kFont = FL_FREE_FONT;

Fl_Color ToFl(Colour colour) {
  // Kit colours reach FLTK as plain RGB through the kit's own table.
  const Rgb rgb = RgbOf(colour);
  return fl_rgb_color(rgb.r, rgb.g, rgb.b);
}

Fl_Cursor CursorOf(int image) {
  // Any other image, kPointerNormal among them, gets the default cursor.
  switch (image) {
    case kPointerWait: return FL_CURSOR_WAIT;
    case kPointerMove: return FL_CURSOR_MOVE;
    case kPointerSize: return FL_CURSOR_WE;
    default: return FL_CURSOR_DEFAULT;
  }
}

unsigned Modifiers() {
  // Maps FLTK's shift, control and alt state bits to the kit's modifier bits; other state bits are
  // ignored.
  const int state = Fl::event_state();
  return ((state & FL_SHIFT) ? kModShift : 0u) | ((state & FL_CTRL) ? kModCtrl : 0u) |
         ((state & FL_ALT) ? kModAlt : 0u);
}

MouseButton HeldButton() {
  const int state = Fl::event_state();
  // With both buttons held, left wins.
  if (state & FL_BUTTON1) return MouseButton::Left;
  if (state & FL_BUTTON3) return MouseButton::Right;
  return MouseButton::None;
}

// A key press as a kit event; false for keys the kit has no use for (modifiers alone, function keys).
bool TranslateKey(Event* event) {
  const int key = Fl::event_key();
  const unsigned modifiers = Modifiers();
  switch (key) {
    case FL_Tab:
    case 0xfe20:  // the X keysym of Shift+Tab
      *event = KeyEvent(Key::Tab, key == 0xfe20 ? modifiers | kModShift : modifiers);
      return true;
    case FL_Enter:
    case FL_KP_Enter: *event = KeyEvent(Key::Enter, modifiers); return true;
    case FL_Escape: *event = KeyEvent(Key::Esc, modifiers); return true;
    case FL_Left: *event = KeyEvent(Key::Left, modifiers); return true;
    case FL_Right: *event = KeyEvent(Key::Right, modifiers); return true;
    case FL_Up: *event = KeyEvent(Key::Up, modifiers); return true;
    case FL_Down: *event = KeyEvent(Key::Down, modifiers); return true;
    case FL_Home: *event = KeyEvent(Key::Home, modifiers); return true;
    case FL_End: *event = KeyEvent(Key::End, modifiers); return true;
    case FL_Page_Up: *event = KeyEvent(Key::PageUp, modifiers); return true;
    case FL_Page_Down: *event = KeyEvent(Key::PageDown, modifiers); return true;
    case FL_BackSpace: *event = KeyEvent(Key::Backspace, modifiers); return true;
    case FL_Delete: *event = KeyEvent(Key::Delete, modifiers); return true;
    case FL_F + 4: *event = KeyEvent(Key::F4, modifiers); return true;
    default: break;
  }
  // With Alt held the text may be empty: the key itself names the letter or digit.
  if ((modifiers & kModAlt) && key >= ' ' && key <= '~') {
    *event = CharEvent(static_cast<char>(key), modifiers);
    return true;
  }
  const char* text = Fl::event_text();
  // Only text of exactly one printable ASCII byte becomes a character, so multibyte or control
  // text is left untranslated. Shift is dropped because the text already shows its effect.
  if (Fl::event_length() == 1 && text[0] >= ' ' && text[0] <= '~') {
    *event = CharEvent(text[0], modifiers & ~kModShift);
    return true;
  }
  return false;
}

}  // namespace

class FltkDisplay::Native : public Fl_Double_Window {
 public:
  Native(FltkDisplay& display, Window& window)
      : Fl_Double_Window(window.ScreenPosition().x, window.ScreenPosition().y, window.Area().Width(),
                         window.Area().Height()),
        display_(display),
        window_(window) {
    // Ends the group at once so that no other widget is added as a child.
    end();
    clear_border();
    // The desktop's close (its task list, its own keys): as the system menu's Close.
    callback([](Fl_Widget*, void* data) {
      auto* self = static_cast<Native*>(data);
      Event close = TargetedEvent(kEventClose, self->window_.Self());
      close.value = kCloseFromSystem;
      self->display_.Queue(close);
    }, this);
  }

  // FLTK reports here where the window really is after the window manager placed or sized it.
  void resize(int x, int y, int w, int h) override {
    Fl_Double_Window::resize(x, y, w, h);
    // Sizes set before the window is shown are the kit's own and need no adopting.
    if (!shown()) return;
    const Point at = window_.ScreenPosition();
    const Region area = window_.Area();
    // Only a real difference is adopted, so Moved, which passes the kit's own values, does not
    // feed them back.
    if (at.x != x || at.y != y || area.Width() != w || area.Height() != h) window_.AdoptScreenArea({x, y}, w, h);
  }

  void draw() override {
    // Counts every FLTK redraw; Paints reports it.
    ++paints;
    window_.Paint(display_);
  }

  int handle(int type) override {
    Event event;
    switch (type) {
      case FL_PUSH:
        // Every button but the right one is reported as the left. Coordinates are on the screen;
        // the window manager works out the window-relative position.
        event = MouseEvent(MouseAction::Press, Fl::event_button() == FL_RIGHT_MOUSE ? MouseButton::Right : MouseButton::Left,
                           {Fl::event_x_root(), Fl::event_y_root()});
        break;
      case FL_RELEASE:
        event = MouseEvent(MouseAction::Release,
                           Fl::event_button() == FL_RIGHT_MOUSE ? MouseButton::Right : MouseButton::Left,
                           {Fl::event_x_root(), Fl::event_y_root()});
        break;
      case FL_DRAG:
      case FL_MOVE:
        event = MouseEvent(MouseAction::Move, type == FL_DRAG ? HeldButton() : MouseButton::None,
                           {Fl::event_x_root(), Fl::event_y_root()});
        break;
      case FL_KEYDOWN:
      case FL_SHORTCUT:
        // Returning 0 leaves keys the kit does not use to FLTK.
        if (!TranslateKey(&event)) return 0;
        break;
      case FL_ENTER:
      case FL_LEAVE:
      case FL_FOCUS:
      case FL_UNFOCUS:
      case FL_KEYUP:
        // Claimed without queueing anything: in FLTK a nonzero answer to FL_ENTER brings FL_MOVE
        // events, and one to FL_FOCUS takes the keyboard.
        return 1;
      default:
        return Fl_Double_Window::handle(type);
    }
    display_.Queue(event);
    return 1;
  }

  int paints = 0;

 private:
  FltkDisplay& display_;
  Window& window_;
};

std::unique_ptr<FltkDisplay> FltkDisplay::Open() {
  // Null when OpenXServer fails, before FLTK is set up any further.
  if (!OpenXServer()) return nullptr;
  Fl::set_font(kFont, " DejaVu Sans");
  // Asks FLTK for a true-colour visual for the windows.
  Fl::visual(FL_RGB);
  // The constructor is private, so Open is the only way to get a display.
  return std::unique_ptr<FltkDisplay>(new FltkDisplay());
}

FltkDisplay::~FltkDisplay() {
  // Descriptors are removed from FLTK before watches_ frees the Watch data their callbacks
  // receive.
  for (const auto& watch : watches_) Fl::remove_fd(watch->fd);
  // Destroys every native window while FLTK is still running.
  natives_.clear();
  // One more pass of FLTK's loop after the windows are gone.
  Fl::check();
}

void FltkDisplay::SetProgramClass(std::string name, std::string className) {
  programName_ = std::move(name);
  programClass_ = std::move(className);
}

std::string FltkDisplay::CaptionOf(const Window& window) const {
  // A window without a title carries the program's class as its caption.
  return window.Title().empty() ? programClass_ : window.Title();
}

Fl_Window* FltkDisplay::TaskListWindow() const {
  // The map is ordered by window address, so with several candidates the first by address is
  // chosen.
  for (const auto& [window, native] : natives_) {
    if (window->InTaskList() && native->shown()) return native.get();
  }
  return nullptr;
}

void FltkDisplay::WatchDescriptor(int fd, std::function<void()> ready) {
  // Negative descriptors are ignored.
  if (fd < 0) return;
  // Each Watch is held by pointer, so the address FLTK keeps stays valid when the vector grows.
  watches_.push_back(std::make_unique<Watch>(Watch{fd, std::move(ready)}));
  Fl::add_fd(fd, FL_READ, WatchReady, watches_.back().get());
}

void FltkDisplay::WatchReady(int fd, void* data) {
  char bytes[64];
  // Reads until read answers 0 or an error, so one readiness call empties the descriptor.
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
  auto* watch = static_cast<Watch*>(data);
  // A watch with an empty ready function is only drained.
  if (watch->ready) watch->ready();
}

int FltkDisplay::ScreenWidth() const { return Fl::w(); }
int FltkDisplay::ScreenHeight() const { return Fl::h(); }

void FltkDisplay::SetIcon(const Picture& picture) {
  // An empty picture leaves the current icon in place.
  if (picture.width <= 0 || picture.height <= 0) return;
  // Four zeroed bytes per pixel, 16x16 giving 1024, so transparent pixels keep alpha 0.
  iconPixels_.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
  // The bound stops at width*height pixels even when the picture holds more.
  for (size_t i = 0; i < picture.pixels.size() && i * 4 + 3 < iconPixels_.size(); ++i) {
    if (picture.pixels[i] == kTransparentPixel) continue;
    // Only the low four bits of a pixel choose its colour.
    const Rgb rgb = RgbOf(static_cast<Colour>(picture.pixels[i] & 0x0f));
    iconPixels_[i * 4] = rgb.r;
    iconPixels_[i * 4 + 1] = rgb.g;
    iconPixels_[i * 4 + 2] = rgb.b;
    iconPixels_[i * 4 + 3] = 255;
  }
  icon_ = std::make_unique<Fl_RGB_Image>(iconPixels_.data(), picture.width, picture.height, 4);
  // Becomes FLTK's default icon for the windows shown after this call.
  Fl_Window::default_icon(icon_.get());
}

void FltkDisplay::Map(Window& window) {
  auto& native = natives_[&window];
  // A native is created once per kit window; a repeated Map reuses it and only refreshes label and
  // class.
  if (!native) native = std::make_unique<Native>(*this, window);
  native->copy_label(CaptionOf(window).c_str());
  native->xclass(programName_.c_str());
  if (!native->shown()) {
    DesktopRole role{programName_, programClass_};
    if (window.AdvancedFlags() & kAdvancedTemporary) {
      // Override-redirect, so no window manager places or decorates a temporary window.
      native->set_override();
    } else if (!window.InTaskList()) {
      // A window of the program stands with its own window; before that is there, it stands alone.
      role.owner = TaskListWindow();
      // A window that finds no shown task-list window to stand with goes into the task list
      // itself.
      role.inTaskList = role.owner == nullptr;
    }
    ShowOnDesktop(*native, role);
  }
  // The current pointer image, so a newly mapped window matches the others.
  native->cursor(CursorOf(pointer_));
  // Raise does the showing, so a first Map also takes the keyboard.
  Raise(window);
}

void FltkDisplay::Iconify(Window& window) {
  auto it = natives_.find(&window);
  // Only a window already on the screen can be iconified.
  if (it != natives_.end() && it->second->shown()) it->second->iconize();
}

void FltkDisplay::Settle() {
  // A window mapped by the first round is exposed, and drawn again, in the second.
  for (int round = 0; round < 2; ++round) {
    Fl::check();
    SyncWithServer();
  }
}

void FltkDisplay::Unmap(Window& window) {
  auto it = natives_.find(&window);
  if (it == natives_.end()) return;
  // Hidden before the native is destroyed by the erase.
  it->second->hide();
  natives_.erase(it);
}

void FltkDisplay::Raise(Window& window) {
  auto it = natives_.find(&window);
  if (it == natives_.end()) return;
  Native& native = *it->second;
  // Maps a hidden window, or raises one already shown.
  native.show();
  // Without a window manager nobody hands out the keyboard: the front window takes it.
  native.wait_for_expose();
  if (native.shown() && native.visible()) GiveKeyboard(native);
}

void FltkDisplay::Moved(Window& window) {
  auto it = natives_.find(&window);
  if (it == natives_.end()) return;
  // The kit's place and size go to the native window; Native::resize then sees no difference.
  it->second->resize(window.ScreenPosition().x, window.ScreenPosition().y, window.Area().Width(),
                     window.Area().Height());
}

void FltkDisplay::Invalidate(Window& window) {
  auto it = natives_.find(&window);
  if (it == natives_.end()) return;
  const std::string caption = CaptionOf(window);
  // The label is copied only when the caption has changed.
  if (!it->second->label() || caption != it->second->label()) it->second->copy_label(caption.c_str());
  // Only schedules a draw; it happens in the next Poll, Wait or Settle.
  it->second->redraw();
}

int FltkDisplay::Paints(const Window& window) const {
  auto it = natives_.find(&window);
  // 0 for a window that is not mapped.
  return it == natives_.end() ? 0 : it->second->paints;
}

unsigned long FltkDisplay::NativeId(const Window& window) const {
  auto it = natives_.find(&window);
  // 0 for an unmapped or hidden window.
  return it == natives_.end() || !it->second->shown() ? 0 : XidOf(*it->second);
}

void FltkDisplay::Line(int x1, int y1, int x2, int y2, Colour colour) {
  fl_color(ToFl(colour));
  if (x1 == x2 || y1 == y2) {
    // Straight lines as filled spans: both end points included on every X server.
    fl_rectf(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
  } else {
    fl_line(x1, y1, x2, y2);
  }
}

void FltkDisplay::Fill(const Region& region, Colour colour) {
  // Empty or inverted regions draw nothing.
  if (region.Width() <= 0 || region.Height() <= 0) return;
  fl_rectf(region.left, region.top, region.Width(), region.Height(), ToFl(colour));
}

void FltkDisplay::Outline(const Region& region, Colour colour) {
  if (region.Width() <= 0 || region.Height() <= 0) return;
  fl_color(ToFl(colour));
  fl_rect(region.left, region.top, region.Width(), region.Height());
}

void FltkDisplay::FocusOutline(const Region& region) {
  if (region.Width() <= 0 || region.Height() <= 0) return;
  fl_color(FL_BLACK);
  fl_line_style(FL_DOT);
  fl_rect(region.left, region.top, region.Width(), region.Height());
  // The solid style is restored so later lines are not dotted.
  fl_line_style(FL_SOLID);
}

void FltkDisplay::Text(int x, int y, std::string_view text, Colour colour) {
  fl_font(kFont, kFontSize);
  fl_color(ToFl(colour));
  // FLTK draws at the baseline, so the kit's top y is moved down by height minus descent.
  fl_draw(text.data(), static_cast<int>(text.size()), x, y + fl_height() - fl_descent());
}

int FltkDisplay::TextWidth(std::string_view text) const {
  fl_font(kFont, kFontSize);
  // Fractional widths are rounded up, so the measured width is never narrower than the drawn text.
  return static_cast<int>(std::ceil(fl_width(text.data(), static_cast<int>(text.size()))));
}

int FltkDisplay::TextHeight() const {
  fl_font(kFont, kFontSize);
  return fl_height();
}

int FltkDisplay::TextBaseline() const {
  fl_font(kFont, kFontSize);
  return fl_height() - fl_descent();
}

void FltkDisplay::DrawPicture(int x, int y, const Picture& picture) {
  // Runs of one colour per row; transparent pixels are left as they are.
  for (int row = 0; row < picture.height; ++row) {
    // Pixels are read row by row, width bytes per row, one colour index per byte.
    const uint8_t* line = picture.pixels.data() + static_cast<size_t>(row) * picture.width;
    int start = 0;
    while (start < picture.width) {
      int end = start + 1;
      while (end < picture.width && line[end] == line[start]) ++end;
      if (line[start] != kTransparentPixel) {
        fl_rectf(x + start, y + row, end - start, 1, ToFl(static_cast<Colour>(line[start])));
      }
      start = end;
    }
  }
}

void FltkDisplay::Queue(const Event& event) {
  // Input that arrives while no sink is set is dropped.
  if (sink_) sink_->Input(event);
}

// Handles what is pending, draws included, without blocking.
void FltkDisplay::Poll() { Fl::check(); }

bool FltkDisplay::Wait(int timeoutMs) {
  if (timeoutMs < 0) {
    // Without a shown window and without a timeout no input can ever come, which answers false.
    if (!Fl::first_window()) return false;
    Fl::wait();
  } else {
    // Milliseconds become FLTK's seconds: 250 waits at most 0.25 s.
    Fl::wait(timeoutMs / 1000.0);
  }
  return true;
}

void FltkDisplay::SetPointer(int image) {
  // Remembered so windows mapped later get the same cursor.
  pointer_ = image;
  for (auto& [window, native] : natives_) native->cursor(CursorOf(image));
}

}  // namespace sorvane::kit
