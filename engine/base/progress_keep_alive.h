// Keeping the front end alive between two progress reports. A front end that runs an operation inside its
// only thread (the graphical one, inside a button handler) sees nothing of the user while the engine works
// through a stretch that reports no progress; it installs a keep-alive, which the engine calls from every
// sector transfer at most once in kKeepAliveInterval, so that its windows are still drawn, moved and
// cancelled meanwhile. A front end without one (the text program) loses nothing. Header-only, so that a
// front end installs it without linking the engine's insides.
#pragma once

#include <chrono>

namespace sorvane {

using KeepAlive = void (*)();

// Often enough that a window dragged meanwhile follows the pointer; the clock costs little beside a
// transfer.
inline constexpr std::chrono::milliseconds kKeepAliveInterval{40};

namespace keep_alive_detail {
struct State {
  KeepAlive call = nullptr;
  std::chrono::steady_clock::time_point last{};
};
inline State& Current() {
  static State state;
  return state;
}
}  // namespace keep_alive_detail

// Installed by the front end before it opens the engine; null: none.
inline void SetKeepAlive(KeepAlive keepAlive) { keep_alive_detail::Current() = {keepAlive, {}}; }

// Where the engine may work for long without a report: calls the keep-alive when the interval has passed
// since it last did.
inline void KeepAliveTick() {
  keep_alive_detail::State& state = keep_alive_detail::Current();
  if (state.call == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - state.last < kKeepAliveInterval) return;
  state.last = now;
  state.call();
}

}  // namespace sorvane
