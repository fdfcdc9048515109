/*
 * Carries an activation token through GApplication's platform data, using a small GtkApplication
 * subclass. The token is first taken from the environment, then stored on the application object,
 * whose add_platform_data override packs it with the launch. The instance that handles the command
 * line looks it up under the same key and gives it to the Wayland display, which must happen
 * before the window is presented.
 */
#include "linux/shell/activation.h"

#include <gdk/gdkwayland.h>

#include "linux/glib_ptr.h"

namespace veltro::linux_backend {

namespace {

constexpr const char* token_variable = "XDG_ACTIVATION_TOKEN";
constexpr const char* token_key = "activation-token";

// The parent must stay the first member, as GObject casts between the two by address. GObject
// zero-fills instances, so launch_token starts out null and the init function has nothing to do.
struct ActivatedApplication {
  GtkApplication parent;
  gchar* launch_token;
};

struct ActivatedApplicationClass {
  GtkApplicationClass parent;
};

G_DEFINE_TYPE(ActivatedApplication, activated_application, GTK_TYPE_APPLICATION)

ActivatedApplication* activated(gpointer app) {
  return G_TYPE_CHECK_INSTANCE_CAST(app, activated_application_get_type(), ActivatedApplication);
}

// In the launching process, before its command line goes to the instance that handles it.
void add_platform_data(GApplication* app, GVariantBuilder* builder) {
  // The parent goes first so that GTK's own entries still reach the handling instance.
  G_APPLICATION_CLASS(activated_application_parent_class)->add_platform_data(app, builder);
  if (const gchar* token = activated(app)->launch_token)
    g_variant_builder_add(builder, "{sv}", token_key, g_variant_new_string(token));
}

void finalize(GObject* app) {
  g_free(activated(app)->launch_token);
  G_OBJECT_CLASS(activated_application_parent_class)->finalize(app);
}

void activated_application_class_init(ActivatedApplicationClass* type) {
  G_APPLICATION_CLASS(type)->add_platform_data = add_platform_data;
  G_OBJECT_CLASS(type)->finalize = finalize;
}

void activated_application_init(ActivatedApplication*) {}

}  // namespace

std::string take_launch_token() {
  const char* token = g_getenv(token_variable);
  // g_variant_new_string() accepts only valid UTF-8, so a malformed token counts as none.
  std::string taken = token != nullptr && g_utf8_validate(token, -1, nullptr) ? token : "";
  g_unsetenv(token_variable);
  return taken;
}

GtkApplication* new_activated_application(const char* id, GApplicationFlags flags, const std::string& launch_token) {
  auto* app = g_object_new(activated_application_get_type(), "application-id", id, "flags", flags, nullptr);
  if (!launch_token.empty()) activated(app)->launch_token = g_strdup(launch_token.c_str());
  return GTK_APPLICATION(app);
}

void take_activation_token(GApplicationCommandLine* launch) {
  auto* display = gdk_display_get_default();
  // Also false for a null display, so a process without one returns here.
  if (!GDK_IS_WAYLAND_DISPLAY(display)) return;
  g_ptr<GVariant> data{g_application_command_line_get_platform_data(launch)};
  const char* token = nullptr;
  // GTK presents the window with the display's startup id, as it does with a DESKTOP_STARTUP_ID.
  if (data && g_variant_lookup(data.get(), token_key, "&s", &token))
    gdk_wayland_display_set_startup_notification_id(display, token);
}

}  // namespace veltro::linux_backend
