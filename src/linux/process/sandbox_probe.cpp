#include "linux/process/sandbox_probe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "base/unique_fd.h"

extern char** environ;

namespace veltro::linux_backend {

namespace {

// With this set to anything but "0", WebKit starts its web processes unsandboxed whatever it is asked.
constexpr const char* engine_sandbox_switch = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// The first line of what bubblewrap said, trimmed, or a fallback when it said nothing.
std::string first_line(const std::string& said, const std::string& fallback) {
  auto line = said.substr(0, said.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line.empty() ? fallback : line;
}

}  // namespace

// Runs bubblewrap with the namespaces a web process gets (user where it can, pid, network, ipc, uts,
// cgroup where it can) around a trivial command in a read-only view of /usr.
std::optional<std::string> sandbox_unavailable_reason(const std::filesystem::path& bubblewrap,
                                                      const std::filesystem::path& dbus_proxy) {
  for (const auto& tool : {bubblewrap, dbus_proxy}) {
    if (access(tool.c_str(), X_OK) != 0) return tool.string() + " is missing";
  }
  std::array<int, 2> pipe_fds{};
  if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) return "cannot start bubblewrap: " + os_error_text(errno);
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);
  std::vector<const char*> args{bubblewrap.c_str(),
                                "--unshare-all",
                                "--die-with-parent",
                                "--ro-bind",
                                "/usr",
                                "/usr",
                                "--symlink",
                                "usr/lib",
                                "/lib",
                                "--symlink",
                                "usr/lib64",
                                "/lib64",
                                "--symlink",
                                "usr/bin",
                                "/bin",
                                "--proc",
                                "/proc",
                                "--dev",
                                "/dev",
                                "--",
                                "/usr/bin/true",
                                nullptr};
  pid_t pid = 0;
  int spawned =
      posix_spawn(&pid, bubblewrap.c_str(), &actions, nullptr, const_cast<char* const*>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  if (spawned != 0) return "cannot start bubblewrap: " + os_error_text(spawned);

  std::string said;
  std::array<char, 512> buffer{};
  for (;;) {
    auto got = read(read_end.get(), buffer.data(), buffer.size());
    if (got > 0 && said.size() < 4096) said.append(buffer.data(), static_cast<std::size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  auto fallback = WIFSIGNALED(status) ? "bubblewrap was killed by signal " + std::to_string(WTERMSIG(status))
                                      : "bubblewrap exited with status " + std::to_string(WEXITSTATUS(status));
  return first_line(said, fallback);
}

std::optional<std::string> web_sandbox_unavailable_reason() {
  // The engine's own switch, for machines where its sandbox misbehaves.
  const char* switched_off = std::getenv(engine_sandbox_switch);
  if (switched_off != nullptr && std::string_view(switched_off) != "0") {
    return std::string(engine_sandbox_switch) + " is set";
  }
  // WebKit runs its web processes through these very binaries, not the first ones on PATH. The machine
  // does not change under a running program: one probe per process.
  static const std::optional<std::string> reason =
      sandbox_unavailable_reason("/usr/bin/bwrap", "/usr/bin/xdg-dbus-proxy");
  return reason;
}

}  // namespace veltro::linux_backend
