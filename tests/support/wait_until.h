// Waits in the tests: each ends when what it waits for has come, and its bound is one that only a hung
// program reaches, however loaded the machine. No test counts on the machine being quick.
#pragma once

#include <chrono>
#include <thread>

// How long something that must come may take before a test gives the wait up as hung.
inline constexpr std::chrono::seconds kHungAfter{120};
inline constexpr int kHungAfterMs = static_cast<int>(std::chrono::milliseconds(kHungAfter).count());

// Looks at the condition every step until it holds or the limit has passed; answers whether it held.
template <typename Condition>
bool WaitUntil(Condition&& holds, std::chrono::milliseconds limit = kHungAfter,
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}
