#include "sound_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace veltro::testing {

const std::string standard_script =
    "load-module module-null-sink sink_name=speakers rate=48000 norewinds=1\n"
    "load-module module-pipe-source source_name=mic file={dir}/mic.fifo format=s16le rate=48000 channels=1\n"
    "set-default-sink speakers\n"
    "set-default-source mic\n";

Child::~Child() { stop(); }

void Child::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  wait();
}

int Child::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result<Child> spawn(const std::vector<std::string>& argv, const std::filesystem::path& stdin_file,
                    const std::filesystem::path& stdout_file, const std::filesystem::path& stderr_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdin_file.empty()) posix_spawn_file_actions_addopen(&actions, 0, stdin_file.c_str(), O_RDONLY, 0);
  if (!stdout_file.empty())
    posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!stderr_file.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return fail("could not start " + argv[0]);
  return Child(pid);
}

namespace {

std::string with_dir(std::string text, const std::filesystem::path& dir) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
  return text;
}

}  // namespace

Result<std::unique_ptr<SoundDaemon>> SoundDaemon::start(const std::string& script) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veltro-sound-XXXXXX";
  if (!mkdtemp(pattern.data())) return fail("mkdtemp failed");
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directory(dir / "run");
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir / "config");

  if (const char* server = std::getenv("VELTRO_TEST_PULSE_SERVER"); server && *server)
    return attach(dir, server, with_dir(script, dir));

  const std::string text =
      with_dir("load-module module-native-protocol-unix auth-anonymous=1 socket={dir}/run/native\n" + script, dir);
  std::ofstream(dir / "script.pa") << text;

  // The daemon gets its own home and runtime directory; this process keeps its own.
  const std::vector<std::string> argv = {
      "env",
      "HOME=" + dir.string(),
      "XDG_RUNTIME_DIR=" + (dir / "run").string(),
      "XDG_CONFIG_HOME=" + (dir / "config").string(),
      "pulseaudio",
      "--daemonize=no",
      "--system=false",
      "-n",
      "-F",
      (dir / "script.pa").string(),
      "--exit-idle-time=-1",
      "--realtime=no",
      "--high-priority=no",
      "--log-target=file:" + (dir / "daemon.log").string()};
  auto daemon = spawn(argv);
  if (!daemon) return fail(daemon.error());
  std::unique_ptr<SoundDaemon> self(
      new SoundDaemon(dir, "unix:" + (dir / "run" / "native").string(), std::move(*daemon)));
  setenv("PULSE_SERVER", self->server().c_str(), 1);

  // The daemon accepts clients only after its whole script has run, so one answer means all is loaded.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!self->pactl("info")) {
    if (std::chrono::steady_clock::now() > deadline) return fail("sound daemon did not come up");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return self;
}

Result<std::unique_ptr<SoundDaemon>> SoundDaemon::attach(std::filesystem::path dir, std::string server,
                                                         const std::string& script) {
  std::unique_ptr<SoundDaemon> self(new SoundDaemon(std::move(dir), std::move(server), Child(-1)));
  setenv("PULSE_SERVER", self->server().c_str(), 1);
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    auto out = self->pactl(line);
    if (!out) return fail(out.error());
    if (line.starts_with("load-module ")) self->loaded_modules_.push_back(out->substr(0, out->find('\n')));
  }
  return self;
}

SoundDaemon::~SoundDaemon() {
  // Tests may have unloaded some of them already.
  for (auto module = loaded_modules_.rbegin(); module != loaded_modules_.rend(); ++module)
    (void)pactl("unload-module " + *module);
  daemon_.stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

Result<std::string> SoundDaemon::pactl(const std::string& args) const {
  std::string command = "pactl -s '" + server() + "' " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return fail("popen failed");
  std::string out;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  if (pclose(pipe) != 0) return fail("pactl " + args + " failed");
  return out;
}

bool write_fifo(const std::filesystem::path& fifo, const void* data, std::size_t bytes) {
  const int fd = open(fifo.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const auto* at = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = write(fd, at, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    bytes -= static_cast<std::size_t>(n);
  }
  close(fd);
  return bytes == 0;
}

}  // namespace veltro::testing
