#pragma once
// Ownership of GLib values: g_ptr<T> holds one reference (or allocation) and gives it back with T's own
// release function; a Connection disconnects its signal handler when it goes.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace veltro::linux_backend {

template <auto release>
struct g_releaser {
  template <class T>
  void operator()(T* value) const noexcept {
    release(value);
  }
};

// GObject types (the primary template) and, specialised, the other GLib types we own.
template <class T>
struct g_release : g_releaser<g_object_unref> {};
template <>
struct g_release<gchar> : g_releaser<g_free> {};
template <>
struct g_release<gchar*> : g_releaser<g_strfreev> {};
template <>
struct g_release<GError> : g_releaser<g_error_free> {};
template <>
struct g_release<GVariant> : g_releaser<g_variant_unref> {};
template <>
struct g_release<GVariantIter> : g_releaser<g_variant_iter_free> {};
template <>
struct g_release<GBytes> : g_releaser<g_bytes_unref> {};
template <>
struct g_release<GSource> : g_releaser<g_source_unref> {};
template <>
struct g_release<GMainContext> : g_releaser<g_main_context_unref> {};
template <>
struct g_release<GMainLoop> : g_releaser<g_main_loop_unref> {};

// Takes over a reference the caller owns (transfer full); a floating reference must be sunk first.
template <class T>
using g_ptr = std::unique_ptr<T, g_release<T>>;

// A signal handler, disconnected when its handle goes. The object must still be alive then: reset the
// handle when the object is disposed first.
class Connection {
 public:
  Connection() = default;
  Connection(gpointer object, gulong id) : object_(object), id_(id) {}
  Connection(Connection&& other) noexcept : object_(std::exchange(other.object_, nullptr)), id_(other.id_) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
      id_ = other.id_;
    }
    return *this;
  }
  ~Connection() { reset(); }

  void reset() noexcept {
    if (object_ != nullptr) g_signal_handler_disconnect(object_, id_);
    object_ = nullptr;
  }

 private:
  gpointer object_ = nullptr;
  gulong id_ = 0;
};

[[nodiscard]] inline Connection connect(gpointer object, const char* signal, GCallback handler, gpointer data) {
  return Connection(object, g_signal_connect(object, signal, handler, data));
}

}  // namespace veltro::linux_backend
