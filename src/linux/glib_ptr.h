#pragma once
// Ownership of GLib values: g_ptr<T> holds one reference (or allocation) and gives it back with T's own
// release function; a Connection disconnects its signal handler when it goes. Signal handlers whose
// data is checked against the handler's type, owned by the handler or borrowed, and jobs run once
// from the main loop.
#include <glib-object.h>

#include <concepts>
#include <memory>
#include <utility>

#include "base/c_boundary.h"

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

namespace detail {

template <class... Parameters>
struct last_parameter {
  using type = void;
};
template <class Last>
struct last_parameter<Last> {
  using type = Last;
};
template <class First, class Second, class... Rest>
struct last_parameter<First, Second, Rest...> : last_parameter<Second, Rest...> {};

template <class Handler>
struct handler_data {};
template <class R, class... Args>
struct handler_data<R (*)(Args...) noexcept> {
  using type = typename last_parameter<Args...>::type;
};

template <class Job>
gboolean run_once(gpointer job) noexcept {
  at_c_boundary([job] { (*static_cast<Job*>(job))(); });
  return G_SOURCE_REMOVE;
}

}  // namespace detail

// The GDestroyNotify of data handed to C as `std::unique_ptr<T>::release()`.
template <class T>
void delete_owned(gpointer data) noexcept {
  delete static_cast<T*>(data);
}

// A signal handler as C calls it: a `noexcept` function (its body runs through at_c_boundary) whose last
// parameter is its data, `T*`. G_CALLBACK's cast forgets the handler's type, so the helpers below check
// here that the data given is what the handler takes.
template <class Handler, class T>
concept handler_taking = std::same_as<typename detail::handler_data<Handler>::type, T*>;

// The handler owns `data`: it goes when the handler does, with its object or disconnected.
template <class T, handler_taking<T> Handler>
void connect_owned(gpointer object, const char* signal, Handler handler, std::unique_ptr<T> data) {
  g_signal_connect_data(
      object, signal, reinterpret_cast<GCallback>(handler), data.release(),
      +[](gpointer owned, GClosure*) noexcept { delete static_cast<T*>(owned); }, GConnectFlags{});
}

// The handler holds a share of `data`, for data that several handlers, maybe of several objects, use.
template <class T, handler_taking<T> Handler>
void connect_owned(gpointer object, const char* signal, Handler handler, std::shared_ptr<T> data) {
  GClosure* closure = g_cclosure_new(reinterpret_cast<GCallback>(handler), data.get(), nullptr);
  g_closure_add_finalize_notifier(
      closure, std::make_unique<std::shared_ptr<T>>(std::move(data)).release(),
      +[](gpointer share, GClosure*) noexcept { delete static_cast<std::shared_ptr<T>*>(share); });
  g_signal_connect_closure(object, signal, closure, FALSE);
}

// `data` is borrowed: it must outlive the handler, which stays as long as `object` does.
template <class T, handler_taking<T> Handler>
void connect_unowned(gpointer object, const char* signal, Handler handler, T* data) {
  g_signal_connect(object, signal, reinterpret_cast<GCallback>(handler), data);
}

// A handler that takes no data (its last parameter a bare gpointer).
template <handler_taking<void> Handler>
void connect_unowned(gpointer object, const char* signal, Handler handler) {
  g_signal_connect(object, signal, reinterpret_cast<GCallback>(handler), nullptr);
}

// `data` is borrowed until the handle goes.
template <class T, handler_taking<T> Handler>
[[nodiscard]] Connection connect(gpointer object, const char* signal, Handler handler, T* data) {
  return Connection(object, g_signal_connect(object, signal, reinterpret_cast<GCallback>(handler), data));
}

// Runs `job` once from the default main context's loop, at `priority`. A job whose source is removed
// before it runs is destroyed unrun. A failure inside the job is dropped (base/c_boundary.h).
template <std::invocable Job>
guint idle_once(Job job, int priority = G_PRIORITY_DEFAULT_IDLE) {
  return g_idle_add_full(priority, &detail::run_once<Job>, std::make_unique<Job>(std::move(job)).release(),
                         &delete_owned<Job>);
}

// The same after `millis` milliseconds.
template <std::invocable Job>
guint timeout_once(guint millis, Job job, int priority = G_PRIORITY_DEFAULT) {
  return g_timeout_add_full(priority, millis, &detail::run_once<Job>, std::make_unique<Job>(std::move(job)).release(),
                            &delete_owned<Job>);
}

}  // namespace veltro::linux_backend
