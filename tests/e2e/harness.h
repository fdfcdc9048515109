#pragma once
// What the end-to-end tests share: starting and stopping programs by PID, reading their first line, a
// folder for each run, the virtual display and session bus the application runs on, the pages' web server
// and the notification server, a network and display sockets of their own, and waiting for log lines and
// page reports.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace veltro::e2e {

// Starts a program with extra environment, and `input` as its standard input when given. Pipes made
// with pipe() stay open in the child.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {},
                   const std::string& output = "/dev/null", int input = -1) {
  // A variable in `extra_env` replaces the inherited one: with both, a program reads the first.
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view inherited = *entry;
    auto name = inherited.substr(0, inherited.find('=') + 1);
    if (std::ranges::none_of(extra_env, [&](const std::string& e) { return e.starts_with(name); }))
      env.emplace_back(inherited);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Exit status of a process, waiting up to `limit` (the test's own patience, not a measured bar).
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

inline std::string first_line_of(const std::filesystem::path& file) {
  std::string line;
  std::ifstream in(file);
  std::getline(in, line);
  return line;
}

// The first line a program writes to a pipe (Xvfb's display number, the bus address).
inline std::string first_line_from(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  return line;
}

struct Started {
  pid_t pid = -1;
  std::string line;  // what the program announced: the display number, the bus address
};

// Xvfb on a free display; `line` is the DISPLAY value.
inline Started start_virtual_display() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    return {};
  }
  return {pid, ":" + first_line_from(fds[0])};
}

// A private session bus; `line` is its address.
inline Started start_session_bus() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])});
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    return {};
  }
  return {pid, first_line_from(fds[0])};
}

// The parent of a process, or -1 once it is gone.
inline pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto after_name = stat.rfind(')');
  if (after_name == std::string::npos) return -1;
  std::istringstream fields(stat.substr(after_name + 1));
  std::string state;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

// The processes descending from `ancestor` whose name is `name` (as /proc/<pid>/comm has it, cut at 15
// characters).
inline std::vector<pid_t> descendants_named(pid_t ancestor, std::string_view name) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    auto text = entry.path().filename().string();
    if (text.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(text);
    if (first_line_of(entry.path() / "comm") != name) continue;
    for (pid_t at = parent_of(pid); at > 1; at = parent_of(at)) {
      if (at == ancestor) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

inline void write_text(const char* path, const std::string& text) { std::ofstream(path) << text; }

// Moves this process (before it starts any thread) and all it starts into a network of their own with
// loopback only: port 3000 is this test's alone, whatever else runs on the machine. The display sockets
// in /tmp/.X11-unix become the test's own too: Xvfb, seeing no display in this network, takes :0 and
// would replace another server's socket file, which sandboxed web processes (in a network of their own)
// connect through. False when the system allows no such thing.
inline bool enter_private_network() {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    auto uid = std::to_string(getuid());
    auto gid = std::to_string(getgid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
    write_text("/proc/self/setgroups", "deny");
    write_text("/proc/self/uid_map", uid + " " + uid + " 1");
    write_text("/proc/self/gid_map", gid + " " + gid + " 1");
  }
  // Without them the tests still run, as they would alone on the machine.
  mkdir("/tmp/.X11-unix", 01777);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
    mount("tmpfs", "/tmp/.X11-unix", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq loopback{};
  std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
  loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
  close(fd);
  return up;
}

// Whether something takes connections at `address`, an IPv4 "HOST:PORT".
inline bool listening(const std::string& address) {
  auto colon = address.rfind(':');
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
  if (inet_pton(AF_INET, address.substr(0, colon).c_str(), &socket_address.sin_addr) != 1) return false;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address) == 0;
  close(fd);
  return accepted;
}

// Whether 127.0.0.1:3000, where the development build loads its page, is the test's own: in a network of
// its own, or else because nothing else listens there.
inline bool page_address_is_ours() { return enter_private_network() || !listening("127.0.0.1:3000"); }

// A new empty folder for one run of a suite, named after it and this process.
inline std::filesystem::path fresh_test_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The tests' web server (`script`) serving `pages` at `addresses` ("HOST:PORT") and appending the pages'
// reports to `report`; returns once the first address takes connections, or -1 when it never does.
inline pid_t start_page_server(const std::string& script, const std::string& pages, const std::filesystem::path& report,
                               const std::vector<std::string>& addresses) {
  std::vector<std::string> args{"/usr/bin/python3", script, pages, report.string()};
  args.insert(args.end(), addresses.begin(), addresses.end());
  pid_t pid = spawn(args);
  if (pid <= 0) return -1;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < end;) {
    if (listening(addresses.front())) return pid;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop(pid);
  return -1;
}

// The tests' notification server, serving on a session bus until its standard input closes.
struct NotificationServer {
  pid_t pid = -1;
  int input = -1;  // the write end of its standard input
};

// Starts the notification server `script` on the bus at `bus_address`, logging each call it gets to `log`
// and its output to `output`; returns once it owns its name (it then prints the bus address).
inline NotificationServer start_notification_server(const std::string& script, const std::filesystem::path& log,
                                                    const std::string& bus_address,
                                                    const std::filesystem::path& output) {
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) return {};
  pid_t pid = spawn({"/usr/bin/python3", script, "--log", log.string()}, {"DBUS_SESSION_BUS_ADDRESS=" + bus_address},
                    output.string(), input[0]);
  close(input[0]);
  if (pid <= 0) {
    close(input[1]);
    return {};
  }
  for (int tries = 0; tries < 200 && first_line_of(output).empty(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return {pid, input[1]};
}

inline void stop(const NotificationServer& server) {
  if (server.input >= 0) close(server.input);
  stop(server.pid);
}

// `extra` (the display, the bus, ...) and a user of the test's own, whose home and XDG base folders all lie
// in `dir`: what the application keeps of the user's, and reads of the user's settings, stay there.
inline std::vector<std::string> private_user_environment(const std::filesystem::path& dir,
                                                         std::vector<std::string> extra) {
  constexpr std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                             {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_STATE_HOME", "state"},
                                                             {"XDG_CONFIG_HOME", "config"}};
  for (auto [variable, folder] : folders) extra.push_back(std::string(variable) + "=" + (dir / folder).string());
  return extra;
}

// The lines of a file that start with `prefix`, once there are `count` of them, waiting up to `limit`.
inline std::vector<std::string> lines_of(const std::filesystem::path& file, std::string_view prefix, std::size_t count,
                                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  std::vector<std::string> lines;
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    lines.clear();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(prefix)) lines.push_back(line);
    }
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return lines;
}

// The outcome (compact JSON) the pages reported under `name` in the report file, waiting for it to arrive.
inline std::optional<std::string> reported(const std::filesystem::path& report, const std::string& name,
                                           std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    std::ifstream in(report);
    simdjson::dom::parser parser;
    for (std::string line; std::getline(in, line);) {
      simdjson::dom::element entry;
      if (parser.parse(line).get(entry)) continue;
      std::string_view got;
      if (entry["name"].get_string().get(got) || got != name) continue;
      return simdjson::minify(entry["outcome"].value_unsafe());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

}  // namespace veltro::e2e
