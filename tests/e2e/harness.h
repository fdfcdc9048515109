#pragma once
// What the end-to-end tests share beside the processes of their stage (processes.h): a folder for each
// run, the pages' web server, a network and display sockets of their own, the application's user, and
// waiting for log lines and page reports.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

#include "processes.h"

namespace veltro::e2e {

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
    if (fakes::first_line_of(entry.path() / "comm") != name) continue;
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

// The tests' web server (`script`) on `stage`, serving `pages` at `addresses` ("HOST:PORT") and appending the pages'
// reports to `report`; returns once the first address takes connections, or -1 when it never does.
inline pid_t start_page_server(fakes::Stage& stage, const std::string& script, const std::string& pages,
                               const std::filesystem::path& report, const std::vector<std::string>& addresses) {
  std::vector<std::string> args{"/usr/bin/python3", script, pages, report.string()};
  args.insert(args.end(), addresses.begin(), addresses.end());
  pid_t pid = stage.spawn(args);
  if (pid <= 0) return -1;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < end;) {
    if (listening(addresses.front())) return pid;
    if (fakes::wait_exit(pid, std::chrono::milliseconds(20))) return -1;
  }
  stage.stop(pid);
  return -1;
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
