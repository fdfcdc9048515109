#pragma once
// The display server an end-to-end test runs the application on, started on its fixture's stage and
// stopped with it: a virtual X display (Xvfb), or, when the test runs with VELTRO_E2E_DISPLAY=wayland, a headless
// Wayland compositor (sway). Both answer the same questions, each the way its display server can.
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "processes.h"

namespace veltro::e2e {

class TestDisplay {
 public:
  virtual ~TestDisplay() = default;
  virtual std::string_view name() const = 0;
  // What a program's environment needs to reach the display: the application's and the tools'.
  virtual std::vector<std::string> environment() const = 0;
  // What a launcher on this display adds for the program it starts: on Wayland, a fresh activation
  // token, the launcher's permission to bring a window forward.
  virtual std::vector<std::string> launch_environment() const = 0;
  // The windows titled exactly `title` that are on screen.
  virtual int windows_on_screen(std::string_view title) const = 0;
  // Whether the window titled `title` has the focus.
  virtual bool has_focus(std::string_view title) const = 0;
  // The name the display server knows the window titled `title` by, which docks match to the desktop
  // entry: the application id on Wayland, the WM_CLASS instance on X11.
  virtual std::string application_id(std::string_view title) const = 0;
  // Takes the windows titled `title` off the screen: unmapped on X11; on Wayland, where only a client
  // can hide its own window, by showing another workspace.
  virtual void take_off_screen(std::string_view title) const = 0;
  // Whether there is a pointer to click with: the headless compositor runs without input devices.
  virtual bool has_pointer() const = 0;
  virtual void click(int x, int y) const = 0;
};

namespace display_detail {

using namespace std::chrono_literals;
using fakes::spawn;
using fakes::wait_exit;

// What a tool wrote to standard output.
inline std::string output_of(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::filesystem::path& scratch) {
  std::filesystem::remove(scratch);
  wait_exit(spawn(args, env, scratch.string()), 10s);
  std::ifstream in(scratch);
  std::ostringstream out;
  out << in.rdbuf();
  std::filesystem::remove(scratch);
  return out.str();
}

class XDisplay final : public TestDisplay {
 public:
  XDisplay(std::string display, std::filesystem::path dir) : display_(std::move(display)), dir_(std::move(dir)) {}

  std::string_view name() const override { return "X11"; }
  // GDK prefers Wayland when the tests themselves run in a Wayland session.
  std::vector<std::string> environment() const override { return {"DISPLAY=" + display_, "GDK_BACKEND=x11"}; }
  std::vector<std::string> launch_environment() const override { return {}; }

  int windows_on_screen(std::string_view title) const override { return static_cast<int>(windows(title, true).size()); }

  bool has_focus(std::string_view title) const override {
    auto focused = output_of({"xdotool", "getwindowfocus"}, environment(), dir_ / "x-focus");
    auto ids = windows(title, false);
    return std::ranges::find(ids, focused.substr(0, focused.find('\n'))) != ids.end();
  }

  // WM_CLASS(STRING) = "instance", "class"
  std::string application_id(std::string_view title) const override {
    auto ids = windows(title, false);
    if (ids.empty()) return {};
    auto line = output_of({"xprop", "-id", ids.front(), "WM_CLASS"}, environment(), dir_ / "x-class");
    auto open = line.find('"');
    auto close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
  }

  void take_off_screen(std::string_view title) const override {
    wait_exit(spawn({"xdotool", "search", "--name", pattern(title), "windowunmap", "%@"}, environment()), 10s);
  }

  bool has_pointer() const override { return true; }

  void click(int x, int y) const override {
    wait_exit(spawn({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, environment()), 10s);
  }

 private:
  static std::string pattern(std::string_view title) { return "^" + std::string(title) + "$"; }

  std::vector<std::string> windows(std::string_view title, bool only_visible) const {
    std::vector<std::string> args{"xdotool", "search"};
    if (only_visible) args.emplace_back("--onlyvisible");
    args.insert(args.end(), {"--name", pattern(title)});
    std::istringstream lines(output_of(args, environment(), dir_ / "x-windows"));
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) ids.push_back(line);
    return ids;
  }

  std::string display_;
  std::filesystem::path dir_;
};

// A window as the compositor's tree has it.
struct View {
  std::string title;
  std::string app_id;
  bool visible = false;
  bool focused = false;
};

// The compositor's own folder (XDG_RUNTIME_DIR), where it puts its sockets.
inline std::filesystem::path runtime_folder(const std::filesystem::path& dir) { return dir / "wayland-runtime"; }

class WaylandDisplay final : public TestDisplay {
 public:
  WaylandDisplay(std::filesystem::path dir, std::string socket, std::string ipc, std::string token_tool)
      : dir_(std::move(dir)), socket_(std::move(socket)), ipc_(std::move(ipc)), token_tool_(std::move(token_tool)) {}

  std::string_view name() const override { return "Wayland"; }

  std::vector<std::string> environment() const override {
    return {"XDG_RUNTIME_DIR=" + runtime_folder(dir_).string(), "WAYLAND_DISPLAY=" + socket_, "GDK_BACKEND=wayland",
            "SWAYSOCK=" + ipc_};
  }

  std::vector<std::string> launch_environment() const override {
    auto token = output_of({token_tool_}, environment(), dir_ / "wayland-token");
    return {"XDG_ACTIVATION_TOKEN=" + token.substr(0, token.find('\n'))};
  }

  int windows_on_screen(std::string_view title) const override {
    return static_cast<int>(
        std::ranges::count_if(views(), [&](const View& v) { return v.title == title && v.visible; }));
  }

  bool has_focus(std::string_view title) const override {
    return std::ranges::any_of(views(), [&](const View& v) { return v.title == title && v.focused; });
  }

  std::string application_id(std::string_view title) const override {
    for (const auto& view : views())
      if (view.title == title) return view.app_id;
    return {};
  }

  void take_off_screen(std::string_view) const override {
    wait_exit(spawn({"swaymsg", "workspace", "elsewhere"}, environment()), 10s);
  }

  bool has_pointer() const override { return false; }
  void click(int, int) const override {}

 private:
  std::vector<View> views() const {
    auto tree = output_of({"swaymsg", "-r", "-t", "get_tree"}, environment(), dir_ / "wayland-tree");
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    std::vector<View> found;
    if (!parser.parse(tree).get(root)) collect(root, found);
    return found;
  }

  static bool is_true(simdjson::dom::element node, const char* key) {
    bool value = false;
    return !node[key].get_bool().get(value) && value;
  }

  // Windows are the nodes with an application id; workspaces and outputs hold them, tiled or floating.
  static void collect(simdjson::dom::element node, std::vector<View>& found) {
    std::string_view app_id;
    if (!node["app_id"].get_string().get(app_id)) {
      View view;
      view.app_id = app_id;
      std::string_view title;
      if (!node["name"].get_string().get(title)) view.title = title;
      view.visible = is_true(node, "visible");
      view.focused = is_true(node, "focused");
      found.push_back(std::move(view));
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
      simdjson::dom::array list;
      if (node[children].get_array().get(list)) continue;
      for (simdjson::dom::element child : list) collect(child, found);
    }
  }

  std::filesystem::path dir_;
  std::string socket_;
  std::string ipc_;
  std::string token_tool_;
};

// The compositor's files in its runtime folder once it serves: the display socket and the IPC socket.
inline std::optional<std::pair<std::string, std::string>> compositor_sockets(const std::filesystem::path& runtime) {
  std::string socket, ipc;
  for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
    auto name = entry.path().filename().string();
    if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket = name;
    if (name.starts_with("sway-ipc.")) ipc = entry.path().string();
  }
  if (socket.empty() || ipc.empty()) return std::nullopt;
  return std::pair{socket, ipc};
}

inline TestDisplay* start_wayland(fakes::Stage& stage, const std::filesystem::path& dir,
                                  const std::string& token_tool) {
  auto runtime = runtime_folder(dir);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  auto config = dir / "sway.config";
  // Windows float at the size they ask for, as under a stacking window manager; a window that asks to
  // come forward with a valid token gets the focus.
  std::ofstream(config) << "output HEADLESS-1 resolution 1600x1000\n"
                        << "xwayland disable\n"
                        << "focus_on_window_activation focus\n"
                        << "for_window [app_id=\".*\"] floating enable\n";
  std::vector<std::string> args{"sway", "--config", config.string()};
  // sway refuses to run as root; in a user namespace of its own this user is someone else to it.
  if (geteuid() == 0) args.insert(args.begin(), {"unshare", "--user", "--map-user=1000", "--map-group=1000"});
  pid_t pid = stage.spawn(args,
                          {"XDG_RUNTIME_DIR=" + runtime.string(), "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                           "WLR_RENDERER=pixman"},
                          (dir / "sway.log").string());
  if (pid <= 0) return nullptr;
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (auto sockets = compositor_sockets(runtime))
      return stage.keep(std::make_unique<WaylandDisplay>(dir, sockets->first, sockets->second, token_tool));
    if (wait_exit(pid, 50ms)) return nullptr;
  }
  stage.stop(pid);
  return nullptr;
}

}  // namespace display_detail

// The display the environment's VELTRO_E2E_DISPLAY names ("wayland"; X11 otherwise) on `stage`, its working
// files in `dir`; null when it could not start. `token_tool` prints an activation token of a Wayland display.
inline TestDisplay* start_test_display(fakes::Stage& stage, const std::filesystem::path& dir,
                                       const std::string& token_tool) {
  const char* chosen = std::getenv("VELTRO_E2E_DISPLAY");
  if (chosen != nullptr && std::string_view(chosen) == "wayland")
    return display_detail::start_wayland(stage, dir, token_tool);
  auto display = fakes::start_virtual_display(stage);
  if (display.empty()) return nullptr;
  return stage.keep(std::make_unique<display_detail::XDisplay>(std::move(display), dir));
}

}  // namespace veltro::e2e
