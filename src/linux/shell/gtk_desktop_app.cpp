// The windowed shell on GTK 3 + WebKitGTK: a GtkApplication (single instance over the session bus,
// command lines and "open" for veltro: links), the configured window with its web view, the built-in
// files on a secure custom scheme, and the page bridge.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>

#include "base/ascii.h"
#include "base/bundle_id.h"
#include "base/c_boundary.h"
#include "base/json_out.h"
#include "base/log.h"
#include "base/user_dirs.h"
#include "linux/glib_ptr.h"
#include "linux/process/sandbox_probe.h"
#include "linux/shell/activation.h"
#include "linux/shell/downloads.h"
#include "linux/shell/gtk_desktop_app.h"
#include "linux/shell/gtk_shell.h"
#include "linux/shell/launcher.h"
#include "linux/shell/load_failure_controller.h"
#include "linux/shell/page_bridge.h"
#include "linux/shell/profile_context.h"
#include "linux/shell/quit_guard.h"
#include "linux/shell/termination_signals.h"
#include "linux/shell/web_view_policies.h"
#include "linux/shell/window_keys.h"
#include "linux/shell/window_memory.h"
#include "shell/policy/new_window.h"

namespace veltro::linux_backend {

namespace {

using veltro::shell::ShellContext;

// The process's own command line, handed to GApplication so a second launch can forward it.
std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (args.empty()) args.emplace_back("veltro-desktop");
  return args;
}

bool is_deep_link(std::string_view arg) {
  auto scheme = veltro::shell::deep_link_scheme;
  return arg.size() > scheme.size() && arg[scheme.size()] == ':' && starts_with_ignoring_ascii_case(arg, scheme);
}

// Extension modules live beside the executable (build tree) or in the installed private library folder,
// which the installation names relative to the prefix.
std::string web_extension_directory(platform::Shell& shell) {
  auto exe = shell.executable_path();
  if (!exe) return {};
  auto dir = exe->parent_path();
  for (const auto& candidate : {dir / "veltro-webext", dir.parent_path() / VELTRO_EXTENSION_DIR}) {
    if (std::filesystem::exists(candidate / "libveltro_webext.so")) return candidate.string();
  }
  return {};
}

// Main thread, before the context's first web process. Web content runs in WebKit's bubblewrap sandbox,
// seeing of ours only the extension folder, read-only. Where the sandbox cannot start, the engine would
// end the whole application when its first web process fails to come up, so they run without it.
void sandbox_web_content(WebKitWebContext* web, const std::string& extensions) {
  if (auto reason = web_sandbox_unavailable_reason()) {
    veltro::log_line("web content runs without its sandbox: " + *reason);
    return;
  }
  webkit_web_context_set_sandbox_enabled(web, TRUE);
  if (!extensions.empty()) webkit_web_context_add_path_to_sandbox(web, extensions.c_str(), TRUE);
}

// Before the shell's threads start. WebKit's sandbox gives web processes the folder of GStreamer's
// registry read-write, so its plugin scanner can write it; without GST_REGISTRY it takes the folder
// above GStreamer's default one, which is the user's whole cache folder. A registry of the
// application's own keeps that to one folder of ours. A registry the user chose stays.
void keep_media_registry_apart() {
  if (g_getenv("GST_REGISTRY") != nullptr || web_sandbox_unavailable_reason()) return;
  auto cache = user_dir(UserDir::cache);
  if (!cache) return;
  auto folder = *cache / std::string(bundle_id) / "gstreamer-1.0";
  if (!make_private_directories(folder)) return;
  g_setenv("GST_REGISTRY", (folder / "registry.bin").c_str(), TRUE);
}

class GtkDesktopApp final : public veltro::shell::DesktopApp {
 public:
  explicit GtkDesktopApp(std::string launch_token) : launch_token_(std::move(launch_token)) {}
  void add_single_instance(veltro::shell::SecondLaunch on_second_launch) override {
    second_launch_ = std::move(on_second_launch);
  }
  void add_deep_links() override { deep_links_ = true; }
  void set_setup(veltro::shell::SetupHook hook) override { setup_ = std::move(hook); }
  void set_command_handler(veltro::shell::CommandHandler handler) override { handler_ = std::move(handler); }
  void set_recording_query(veltro::shell::RecordingQuery recording) override {
    quit_guard_.set_recording_query(std::move(recording));
  }
  void set_page_namespaces(std::string namespaces_json) override { page_namespaces_ = std::move(namespaces_json); }
  platform::Shell& shell() override { return shell_; }
  Result<int> run(ShellContext context) override;

 private:
  void start(GApplication* app);
  void create_main_window(GtkApplication* app);
  GtkWindow* create_window(GtkApplication* app, std::string label, WebKitWebView* view);
  void take_links(const std::vector<std::string>& args);
  static gint on_command_line(GApplication* app, GApplicationCommandLine* command_line, GtkDesktopApp* self) noexcept;
  static void on_open(GApplication* app, GFile** files, gint count, gchar*, GtkDesktopApp* self) noexcept;
  static void on_activate(GApplication* app, GtkDesktopApp* self) noexcept;
  static void serve_builtin(WebKitURISchemeRequest* request, GtkDesktopApp* self) noexcept;
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction*, GtkDesktopApp* self) noexcept;
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   GtkDesktopApp* self) noexcept;

  GtkShell shell_;
  std::string launch_token_;
  veltro::shell::SecondLaunch second_launch_;
  bool deep_links_ = false;
  std::string page_namespaces_ = "{}";
  veltro::shell::SetupHook setup_;
  veltro::shell::CommandHandler handler_ = [](std::string_view name, std::string_view, const platform::CallingDocument&,
                                              veltro::shell::Reply reply) {
    reply(fail(veltro::shell::command_not_found(name)));
  };
  std::optional<ShellContext> context_;
  std::unique_ptr<PageBridge> bridge_;
  std::unique_ptr<ProfileContext> web_;
  GtkWindow* main_window_ = nullptr;
  std::unique_ptr<LoadFailureController> load_failures_;
  std::optional<WebViewPolicies> policies_;
  QuitGuard quit_guard_;
  std::unique_ptr<WindowMemory> window_memory_;
  std::optional<std::string> setup_error_;
  int next_window_ = 1;
};

Result<int> GtkDesktopApp::run(ShellContext context) {
  context_.emplace(std::move(context));
  shell_.set_access(context_->access);
  bridge_ = std::make_unique<PageBridge>(shell_, *context_, handler_);
  policies_.emplace(context_->access, context_->window.developer_tools);
  std::string app_id(context_->identity.bundle_id);
  // The installed desktop entry is named after the bundle id, and docks match a window to its entry by
  // the program name GTK announces: the application id on Wayland, the WM_CLASS instance on X11.
  g_set_prgname(app_id.c_str());
  // What people read: the downloads' notices name the application with it, not with the program name.
  g_set_application_name(std::string(context_->identity.product_name).c_str());
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_HANDLES_OPEN |
                                              (second_launch_ ? 0 : G_APPLICATION_NON_UNIQUE));
  g_ptr<GtkApplication> app{new_activated_application(app_id.c_str(), flags, launch_token_)};
  connect_unowned(
      app.get(), "startup",
      +[](GApplication* a, GtkDesktopApp* self) noexcept { at_c_boundary([&] { self->start(a); }); }, this);
  connect_unowned(app.get(), "command-line", on_command_line, this);
  connect_unowned(app.get(), "open", on_open, this);
  connect_unowned(app.get(), "activate", on_activate, this);

  GError* failure = nullptr;
  g_application_register(G_APPLICATION(app.get()), nullptr, &failure);
  if (g_ptr<GError> error{failure}) return fail(error->message);
  auto args = own_command_line();
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  quit_on_termination_signals(G_APPLICATION(app.get()));
  int status = g_application_run(G_APPLICATION(app.get()), static_cast<int>(args.size()), argv.data());
  window_memory_.reset();
  shell_.end_loop();
  if (setup_error_) return fail(*setup_error_);
  return status;
}

void GtkDesktopApp::start(GApplication* app) {
  g_application_hold(app);
  web_ = std::make_unique<ProfileContext>();
  WebKitWebContext* web = web_->get();
  // One page at a time and no back-forward browsing: small memory caches are enough.
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  auto extensions = web_extension_directory(shell_);
  if (!extensions.empty()) webkit_web_context_set_web_extensions_directory(web, extensions.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(web, g_variant_new_string(page_namespaces_.c_str()));
  sandbox_web_content(web, extensions);
  std::string scheme(veltro::shell::builtin_scheme);
  webkit_web_context_register_uri_scheme(
      web, scheme.c_str(), reinterpret_cast<WebKitURISchemeRequestCallback>(serve_builtin), this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web), scheme.c_str());
  handle_downloads(web, app);
  enable_spell_checking(web);
  shell_.watch_theme(g_application_get_dbus_connection(app));
}

// Built-in files by exact path under the application's own origin; anything else is absent. The query
// and fragment are for the page itself.
void GtkDesktopApp::serve_builtin(WebKitURISchemeRequest* request, GtkDesktopApp* self) noexcept {
  at_c_boundary([&] {
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view origin = veltro::shell::builtin_origin;
    const veltro::shell::BuiltinFile* file = nullptr;
    if (uri.starts_with(origin) && uri.size() > origin.size() && uri[origin.size()] == '/') {
      auto path = uri.substr(origin.size());
      file = self->context_->files.find(path.substr(0, path.find_first_of("?#")));
    }
    if (file == nullptr) {
      g_ptr<GError> error{g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", std::string(uri).c_str())};
      return webkit_uri_scheme_request_finish_error(request, error.get());
    }
    g_ptr<GInputStream> stream{g_memory_input_stream_new_from_data(file->bytes.data(), file->bytes.size(), nullptr)};
    std::string mime(file->mime_type);
    webkit_uri_scheme_request_finish(request, stream.get(), file->bytes.size(), mime.c_str());
  });
}

GtkWindow* GtkDesktopApp::create_window(GtkApplication* app, std::string label, WebKitWebView* view) {
  const auto& config = context_->window;
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, std::string(config.title).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorated);
  const auto& icon = veltro::shell::default_icon_rgba();
  int side = veltro::shell::default_icon_size;
  g_ptr<GdkPixbuf> pixbuf{
      gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4, nullptr, nullptr)};
  gtk_window_set_icon(window, pixbuf.get());

  const auto& bg = config.background;
  GdkRGBA background{bg.red / 255.0, bg.green / 255.0, bg.blue / 255.0, bg.alpha / 255.0};
  webkit_web_view_set_background_color(view, &background);
  connect_unowned(view, "create", on_create, this);
  if (config.file_drop) connect_unowned(view, "decide-policy", on_decide_policy, this);
  policies_->attach(view);
  // In a box, so that a menu bar the page sets can go above the view.
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(content), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), content);
  add_window_keys(window, view, quit_guard_);
  bridge_->attach(view, label);
  shell_.add_window(std::move(label), window, view);
  return window;
}

void GtkDesktopApp::create_main_window(GtkApplication* app) {
  g_ptr<WebKitSettings> settings{webkit_settings_new()};
  webkit_settings_set_enable_developer_extras(settings.get(), context_->window.developer_tools);
  // The hosted application is documents and forms; software compositing saves the web process about
  // a third of its memory.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // One content manager per view: the bridge knows the calling window from the view.
  g_ptr<WebKitUserContentManager> content{webkit_user_content_manager_new()};
  // Floating until the window takes it.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_->get(), "settings",
                                            settings.get(), "user-content-manager", content.get(), nullptr));
  const auto& config = context_->window;
  main_window_ = create_window(app, std::string(config.label), view);
  // Closing the main window ends the application.
  connect_unowned(
      main_window_, "destroy",
      +[](GtkWidget*, GtkDesktopApp* self) noexcept {
        at_c_boundary([self] {
          self->main_window_ = nullptr;
          g_application_quit(g_application_get_default());
        });
      },
      this);
  quit_guard_.watch(main_window_);
  window_memory_ = WindowMemory::remember(main_window_, view, config);
  load_failures_ = std::make_unique<LoadFailureController>(view);
  webkit_web_view_load_uri(view, config.url.c_str());
  if (config.visible) gtk_widget_show_all(GTK_WIDGET(main_window_));
  if (config.focused) gtk_window_present(main_window_);
  // The window is there: the setup hook runs once, before any page command.
  if (setup_) {
    auto outcome = setup_();
    setup_ = nullptr;
    if (!outcome) {
      setup_error_ = outcome.error();
      g_application_quit(G_APPLICATION(app));
    }
  }
}

// A window the page opens (window.open, a link with a new-window target): one of our own pages gets a
// window of ours with its own label (the access table admits "main" only); a web page elsewhere goes to
// the user's default browser; anything else is refused.
GtkWidget* GtkDesktopApp::on_create(WebKitWebView* view, WebKitNavigationAction* action, GtkDesktopApp* self) noexcept {
  return at_c_boundary<GtkWidget*>(nullptr, [&]() -> GtkWidget* {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    switch (veltro::shell::new_window_for(self->context_->access, uri != nullptr ? uri : "")) {
      case veltro::shell::NewWindow::in_app: break;
      case veltro::shell::NewWindow::in_browser: open_in_browser(uri); return nullptr;
      case veltro::shell::NewWindow::refused:
        veltro::log_line("new window refused: " + std::string(uri != nullptr ? uri : ""));
        return nullptr;
    }
    auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
    std::string label = "window-" + std::to_string(self->next_window_++);
    GtkWindow* window = self->create_window(GTK_APPLICATION(g_application_get_default()), label, popup);
    g_signal_connect_swapped(popup, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
    return GTK_WIDGET(popup);
  });
}

// A file dropped on the view would replace the page; the shell takes it and tells the page instead.
gboolean GtkDesktopApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         GtkDesktopApp* self) noexcept {
  return at_c_boundary(FALSE, [&]() -> gboolean {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!g_str_has_prefix(uri, "file:")) return FALSE;
    webkit_policy_decision_ignore(decision);
    if (g_ptr<gchar> path{g_filename_from_uri(uri, nullptr, nullptr)})
      self->shell_.emit("drag-drop", json::object({{"paths", json::raw(json::string_array({path.get()}))}}));
    return TRUE;
  });
}

void GtkDesktopApp::take_links(const std::vector<std::string>& args) {
  if (!deep_links_) return;
  std::vector<std::string> links;
  for (const auto& arg : args) {
    if (is_deep_link(arg)) links.push_back(arg);
  }
  if (!links.empty()) shell_.open_links(std::move(links));
}

gint GtkDesktopApp::on_command_line(GApplication* app, GApplicationCommandLine* command_line,
                                    GtkDesktopApp* self) noexcept {
  return at_c_boundary(0, [&]() -> gint {
    int argc = 0;
    g_ptr<gchar*> argv{g_application_command_line_get_arguments(command_line, &argc)};
    std::vector<std::string> args(argv.get() + std::min(argc, 1), argv.get() + argc);
    bool later_launch = self->main_window_ != nullptr || g_application_command_line_get_is_remote(command_line);
    take_activation_token(command_line);
    if (!later_launch) self->create_main_window(GTK_APPLICATION(app));
    self->take_links(args);
    if (later_launch && self->second_launch_) {
      const char* cwd = g_application_command_line_get_cwd(command_line);
      self->second_launch_(args, cwd != nullptr ? cwd : "");
    }
    return 0;
  });
}

void GtkDesktopApp::on_open(GApplication* app, GFile** files, gint count, gchar*, GtkDesktopApp* self) noexcept {
  at_c_boundary([&] {
    std::vector<std::string> uris;
    for (gint i = 0; i < count; ++i) {
      g_ptr<gchar> uri{g_file_get_uri(files[i])};
      uris.emplace_back(uri.get());
    }
    if (self->main_window_ == nullptr) self->create_main_window(GTK_APPLICATION(app));
    self->take_links(uris);
  });
}

void GtkDesktopApp::on_activate(GApplication* app, GtkDesktopApp* self) noexcept {
  at_c_boundary([&] {
    if (self->main_window_ == nullptr) {
      self->create_main_window(GTK_APPLICATION(app));
    } else if (self->second_launch_) {
      self->second_launch_({}, "");
    }
  });
}

}  // namespace

std::unique_ptr<veltro::shell::DesktopApp> make_desktop_app() {
  // The web view paints in software (hardware acceleration policy never), yet at start GDK's display setup
  // and WebKit's web context both probe GL, which loads Mesa's software renderer and its compiler library
  // before the first page request. Both toolkits read their opt-out from the environment only; it is set
  // here, before the shell's runtime starts its threads, and a value already set is kept. WebKit's own
  // processes inherit it.
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  keep_media_registry_apart();
  return std::make_unique<GtkDesktopApp>(take_launch_token());
}

}  // namespace veltro::linux_backend
