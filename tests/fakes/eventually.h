#pragma once
// Waiting for something another thread or process brings about.
#include <chrono>
#include <thread>

namespace veltro::fakes {

// Polls `done` until it holds, for at most `limit` (the test's patience, not a measured bar), so that a
// fault fails the test instead of hanging it.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace veltro::fakes
