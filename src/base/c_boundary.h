#pragma once
// Code that C calls back (libcurl, GLib) lets no exception through: C frames cannot unwind, so one
// escaping would end the process. Every such callback is `noexcept` and runs its body through here.
#include <utility>

namespace veltro {

// A failure inside gives `stop`: the value that tells the C caller to give up (end the transfer,
// remove the source, leave the signal unhandled).
template <class T, class Callback>
T at_c_boundary(T stop, Callback&& callback) noexcept {
  try {
    return std::forward<Callback>(callback)();
  } catch (...) {
    return stop;
  }
}

// For a callback that answers nothing: a failure inside ends the body early and is dropped.
template <class Callback>
void at_c_boundary(Callback&& callback) noexcept {
  (void)at_c_boundary(false, [&] {
    std::forward<Callback>(callback)();
    return true;
  });
}

}  // namespace veltro
