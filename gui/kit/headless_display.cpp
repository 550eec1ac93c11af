/*
 * Implements the display without a screen. Mapping keeps a set and a bottom-to-top stacking list,
 * and Invalidate queues a mapped window once for painting. Each drawing call appends a DrawCall
 * tagged with the window being painted. Poll serves descriptor watches, then scripted input, then
 * the paint queue, in that order. Wait never blocks; it moves the manual clock instead.
 */
#include "gui/kit/headless_display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "gui/kit/window.h"

namespace sorvane::kit {

HeadlessDisplay::HeadlessDisplay(int screenWidth, int screenHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight) {}

void HeadlessDisplay::Map(Window& window) {
  // Mapping a window that is already mapped leaves its place in the stacking list alone but still
  // asks for a paint.
  if (mapped_.insert(&window).second) stacking_.push_back(&window);
  Invalidate(window);
}

void HeadlessDisplay::Unmap(Window& window) {
  mapped_.erase(&window);
  std::erase(stacking_, &window);
  // An unmapped window is also dropped from the paint queue, so Poll never paints it.
  std::erase(invalid_, &window);
}

void HeadlessDisplay::Raise(Window& window) {
  if (!mapped_.count(&window)) return;
  std::erase(stacking_, &window);
  stacking_.push_back(&window);
}

void HeadlessDisplay::Invalidate(Window& window) {
  // Only mapped windows are queued, each at most once, so invalidating a window several times
  // paints it once.
  if (mapped_.count(&window) && std::find(invalid_.begin(), invalid_.end(), &window) == invalid_.end()) {
    invalid_.push_back(&window);
  }
}

void HeadlessDisplay::Line(int x1, int y1, int x2, int y2, Colour colour) {
  calls.push_back({DrawCall::Kind::Line, painting_, {x1, y1, x2, y2}, colour, {}});
}

void HeadlessDisplay::Fill(const Region& region, Colour colour) {
  calls.push_back({DrawCall::Kind::Fill, painting_, region, colour, {}});
}

void HeadlessDisplay::Outline(const Region& region, Colour colour) {
  calls.push_back({DrawCall::Kind::Outline, painting_, region, colour, {}});
}

void HeadlessDisplay::FocusOutline(const Region& region) {
  calls.push_back({DrawCall::Kind::Focus, painting_, region, Colour::Black, {}});
}

void HeadlessDisplay::Text(int x, int y, std::string_view text, Colour colour) {
  // Text is recorded as the box it covers, at 7 pixels per character: "abc" at (10, 5) gives left
  // 10, right 30, top 5, bottom 18.
  calls.push_back({DrawCall::Kind::Text, painting_, RegionOf(x, y, TextWidth(text), kTextHeight), colour,
                   std::string(text)});
}

void HeadlessDisplay::DrawPicture(int x, int y, const Picture& picture) {
  calls.push_back({DrawCall::Kind::Picture, painting_, RegionOf(x, y, picture.width, picture.height),
                   Colour::Black, {}});
}

int HeadlessDisplay::TextWidth(std::string_view text) const {
  return static_cast<int>(text.size()) * kCharWidth;
}

void HeadlessDisplay::PaintNow(Window& window) {
  // Every call made during Paint is tagged with this window; outside a paint the tag is null
  // again.
  painting_ = &window;
  window.Paint(*this);
  painting_ = nullptr;
}

void HeadlessDisplay::WatchDescriptor(int fd, std::function<void()> ready) {
  if (fd >= 0) watches_.push_back({fd, std::move(ready)});
}

bool HeadlessDisplay::ServeWatches() {
  bool served = false;
  for (const Watch& watch : watches_) {
    pollfd readable{watch.fd, POLLIN, 0};
    if (poll(&readable, 1, 0) != 1 || (readable.revents & POLLIN) == 0) continue;
    char bytes[64];
    // The descriptor is read until read returns no bytes, so one serve calls its function once
    // however many bytes arrived.
    while (read(watch.fd, bytes, sizeof bytes) > 0) {
    }
    served = true;
    if (watch.ready) watch.ready();
  }
  return served;
}

void HeadlessDisplay::Poll() {
  ServeWatches();
  // Without a sink the scripted input stays queued.
  while (!input_.empty() && sink_) {
    Event event = input_.front();
    input_.pop_front();
    sink_->Input(event);
  }
  while (!invalid_.empty()) {
    Window* window = invalid_.front();
    // The window is taken off the queue before it is painted, so a Paint that invalidates it again
    // queues it anew and this same loop paints it again.
    invalid_.erase(invalid_.begin());
    PaintNow(*window);
  }
}

bool HeadlessDisplay::Wait(int timeoutMs) {
  if (!input_.empty() || ServeWatches()) return true;
  if (idle_ && idle_()) return true;
  // A negative timeout means no time limit, and nothing can arrive, so the answer is false.
  // Otherwise the clock jumps by the whole timeout (Wait(500) moves it 500 ms), as if the time had
  // run out.
  if (timeoutMs < 0) return false;
  clock_.Advance(timeoutMs);
  return true;
}

}  // namespace sorvane::kit
