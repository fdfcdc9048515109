/*
 * Follows the desktop's light or dark preference from two sources, the settings portal on D-Bus
 * and GTK's own settings. The constructor takes a first theme from GTK alone, then subscribes to
 * portal changes and asks for the portal's current value. Each later piece of news ends in
 * recheck, which calls the listener only when the resulting theme differs from the last one.
 */
#include "linux/shell/theme_watch.h"

#include "base/c_boundary.h"
#include "shell/policy/desktop_theme.h"

namespace veltro::linux_backend {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* color_scheme_key = "color-scheme";

// Older portals answer Read with the value wrapped in one more variant.
GVariant* unwrap(GVariant* value) {
  // Each round takes a new reference to the inner value and releases the outer one, so the caller
  // ends up owning just the result. A Read answer of type v holding uint32 1 takes one round; a
  // plain uint32 takes none.
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

}  // namespace

platform::Theme current_theme(std::optional<std::uint32_t> color_scheme) {
  veltro::shell::ThemeSettings settings{.color_scheme = color_scheme};
  g_ptr<gchar> name;
  if (GtkSettings* gtk = gtk_settings_get_default(); gtk != nullptr) {
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    // g_object_get returns a copy of the theme name, which the smart pointer frees. It is declared
    // outside this block so that the text still exists when desktop_theme reads the settings.
    g_object_get(gtk, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    name.reset(theme_name);
    settings.prefer_dark = prefer_dark != FALSE;
    if (name) settings.theme_name = name.get();
  }
  return veltro::shell::desktop_theme(settings);
}

ThemeWatch::ThemeWatch(GDBusConnection* bus, std::function<void(platform::Theme)> changed)
    : changed_(std::move(changed)), last_(current_theme()) {
  if (GtkSettings* gtk = gtk_settings_get_default(); gtk != nullptr) {
    for (const char* property : {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"})
      settings_signals_.push_back(connect(gtk, property, on_gtk_setting, this));
  }
  if (bus == nullptr) return;
  // Keeps a reference of its own, because the destructor needs the connection to unsubscribe.
  bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
  // Subscribing before asking means that a change made while the Read call is under way is still
  // signalled.
  subscription_ =
      g_dbus_connection_signal_subscribe(bus, portal_name, settings_interface, "SettingChanged", portal_path,
                                         appearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, this, nullptr);
  // Asked without starting a portal that is not running: a desktop without one answers at once.
  g_dbus_connection_call(bus, portal_name, portal_path, settings_interface, "Read",
                         g_variant_new("(ss)", appearance, color_scheme_key), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancel_.get(), on_read, this);
}

ThemeWatch::~ThemeWatch() {
  // The pending Read still completes after this, with a cancelled error, when the main loop gets
  // to it.
  g_cancellable_cancel(cancel_.get());
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void ThemeWatch::on_read(GObject* bus, GAsyncResult* result, gpointer self) noexcept {
  at_c_boundary([&] {
    GError* failure = nullptr;
    g_ptr<GVariant> answer{g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &failure)};
    g_ptr<GError> error{failure};
    // Cancelled: the watch has gone.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    // Other failures, such as no portal running, leave the theme to the GTK settings.
    if (!answer) return;
    GVariant* value = nullptr;
    g_variant_get(answer.get(), "(v)", &value);
    static_cast<ThemeWatch*>(self)->take_color_scheme(value);
  });
}

void ThemeWatch::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* parameters, gpointer self) noexcept {
  at_c_boundary([&] {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The two strings are borrowed from the parameters, but the value is a new reference, so the
    // early return below has to release it.
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    if (g_strcmp0(ns, appearance) != 0 || g_strcmp0(key, color_scheme_key) != 0) {
      g_variant_unref(value);
      return;
    }
    static_cast<ThemeWatch*>(self)->take_color_scheme(value);
  });
}

void ThemeWatch::on_gtk_setting(GtkSettings*, GParamSpec*, ThemeWatch* self) noexcept {
  at_c_boundary([self] { self->recheck(); });
}

// Takes the value (transfer full).
void ThemeWatch::take_color_scheme(GVariant* value) {
  g_ptr<GVariant> scheme{unwrap(value)};
  // A value of another type is dropped and the previous scheme stays in force.
  if (scheme && g_variant_is_of_type(scheme.get(), G_VARIANT_TYPE_UINT32))
    color_scheme_ = g_variant_get_uint32(scheme.get());
  recheck();
}

void ThemeWatch::recheck() {
  auto now = theme();
  if (now == last_) return;
  // Stored before the listener is called, so a recheck started from inside the listener does not
  // report the same theme again.
  last_ = now;
  changed_(now);
}

}  // namespace veltro::linux_backend
