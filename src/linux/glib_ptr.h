#pragma once
// Ownership of GLib values: g_ptr<T> holds one reference (or allocation) and gives it back with T's own
// release function; a Connection disconnects its signal handler when it goes.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace veltro::linux_backend {

// GObject types (the primary template) and, specialised, the other GLib types we own.
template <class T>
struct g_release {
  void operator()(T* object) const noexcept { g_object_unref(object); }
};
#define VELTRO_G_RELEASE(type, release)                             \
  template <>                                                       \
  struct g_release<type> {                                          \
    void operator()(type* value) const noexcept { release(value); } \
  }
VELTRO_G_RELEASE(gchar, g_free);
VELTRO_G_RELEASE(gchar*, g_strfreev);
VELTRO_G_RELEASE(GError, g_error_free);
VELTRO_G_RELEASE(GVariant, g_variant_unref);
VELTRO_G_RELEASE(GVariantIter, g_variant_iter_free);
VELTRO_G_RELEASE(GBytes, g_bytes_unref);
VELTRO_G_RELEASE(GSource, g_source_unref);
VELTRO_G_RELEASE(GMainContext, g_main_context_unref);
VELTRO_G_RELEASE(GMainLoop, g_main_loop_unref);
#undef VELTRO_G_RELEASE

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
