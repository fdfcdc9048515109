/*
 * Runs a private PulseAudio or PipeWire server in a temporary directory and lets tests play sound
 * into it and query it. SoundDaemon::start launches the server through spawn, points PULSE_SERVER
 * at it, and returns once it answers and the script's devices are loaded. PulseAudio reads the
 * script as its standard input; PipeWire gets it line by line through pactl once it is up. Child
 * owns a started process and ends it on destruction, so the server stops before its directory is
 * removed.
 */
#include "sound_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "eventually.h"

// Passed to each child as it stands at that moment, so variables a test has set, such as
// PULSE_SERVER and TMPDIR, reach the programs it starts.
extern char** environ;

namespace veltro::testing {

// Sound played into mic_feed comes out of the source mic, through the sink's monitor. Both servers
// run these lines, so each must be valid in a PulseAudio script and as pactl arguments. Order
// matters: the remapped source needs its sink first, and the defaults need the devices they name.
const std::string standard_script =
    "load-module module-null-sink sink_name=speakers rate=48000 norewinds=1\n"
    "load-module module-null-sink sink_name=mic_feed rate=48000 format=s16le channels=1 norewinds=1\n"
    "load-module module-remap-source source_name=mic master=mic_feed.monitor channels=1 "
    "source_properties=device.description=Microphone\n"
    "set-default-sink speakers\n"
    "set-default-source mic\n";

// A microphone with no sink beside it; with_dir fills in {dir}.
const std::string pipe_microphone =
    "load-module module-pipe-source source_name=mic file={dir}/mic.fifo format=s16le rate=48000 channels=1\n";

// Also used as the suffix of parameterized test names, which may hold only letters, digits and
// underscores.
std::string server_name(ServerKind kind) { return kind == ServerKind::pulseaudio ? "PulseAudio" : "PipeWire"; }

Child::~Child() { stop(); }

void Child::stop() {
  // Makes a second stop harmless, and must come before the kill: a pid of -1 would send the signal
  // to every process this user may signal.
  if (pid_ <= 0) return;
  // A negative pid addresses the whole process group. Only its leader is waited for afterwards.
  kill(group_ ? -pid_ : pid_, SIGTERM);
  wait();
}

// Returns the exit code, or -1 if the child was ended by a signal or has already been waited for.
// Clearing pid_ keeps a later stop() from signalling a pid the system may have reused.
int Child::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty path leaves that stream inherited from the test process. argv must hold at least the
// program, which is looked up in PATH if it has no slash.
Result<Child> spawn(const std::vector<std::string>& argv, const std::filesystem::path& stdin_file,
                    const std::filesystem::path& stdout_file, const std::filesystem::path& stderr_file,
                    bool own_group) {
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
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Zero makes the child the leader of a new group whose id is its own pid, which is what lets
    // stop() signal -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  // The error is the return value, not errno.
  const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return fail("could not start " + argv[0]);
  return Child(pid, own_group);
}

namespace {

// Each search starts again from the beginning, so dir must not itself contain "{dir}".
std::string with_dir(std::string text, const std::filesystem::path& dir) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
  return text;
}

}  // namespace

// On any failure the early return destroys self, which stops a server already launched and removes
// the directory.
Result<std::unique_ptr<SoundDaemon>> SoundDaemon::start(ServerKind kind, const std::string& script) {
  std::unique_ptr<SoundDaemon> self(new SoundDaemon);
  const std::filesystem::path& dir = self->dir();
  if (dir.empty()) return fail("mkdtemp failed");
  std::filesystem::create_directory(dir / "run");
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir / "config");

  const std::string lines = with_dir(script, dir);
  auto daemon = kind == ServerKind::pulseaudio ? launch_pulseaudio(dir, lines) : launch_pipewire(dir);
  if (!daemon) return fail(daemon.error());
  self->daemon_.emplace(std::move(*daemon));
  // Set before the first query and for the whole process, so that pacat, parec and the code under
  // test all reach this server.
  self->pulse_server_.emplace("PULSE_SERVER", self->server());

  // PulseAudio accepts clients only after its whole script has run, so one answer means all is loaded.
  // PipeWire answers as soon as its protocol server is up; its session manager, which links streams and
  // keeps the defaults, is a client of its own and ready once it shows among the clients.
  const auto ready = [&] {
    auto clients = self->pactl("list short clients");
    return clients && (kind == ServerKind::pulseaudio || clients->find("wireplumber") != std::string::npos);
  };
  if (!fakes::eventually(ready, std::chrono::seconds(20))) return fail(server_name(kind) + " did not come up");
  if (kind == ServerKind::pipewire)
    if (auto ran = self->run_script(lines); !ran) return fail(ran.error());
  return self;
}

Result<Child> SoundDaemon::launch_pulseaudio(const std::filesystem::path& dir, const std::string& script) {
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before the server reads it.
  std::ofstream(dir / "script.pa") << script;
  return spawn({VELTRO_PRIVATE_PULSEAUDIO, dir.string()}, dir / "script.pa");
}

Result<Child> SoundDaemon::launch_pipewire(const std::filesystem::path& dir) {
  // Started in its own group, so that stopping it reaches the processes it starts as well.
  return spawn({VELTRO_PRIVATE_PIPEWIRE, dir.string()}, {}, dir / "daemon.log", dir / "daemon.log", true);
}

// Each line through pactl; a default is in force once the server reports it, which on PipeWire happens
// when the session manager has taken it up.
Status SoundDaemon::run_script(const std::string& script) const {
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (auto out = pactl(line); !out) return fail(out.error());
    for (const std::string kind : {"sink", "source"}) {
      const std::string setter = "set-default-" + kind + " ";
      if (!line.starts_with(setter)) continue;
      // pactl prints the name with a newline: for "set-default-sink speakers" the answer awaited
      // is "speakers\n".
      const std::string wanted = line.substr(setter.size()) + "\n";
      if (!fakes::eventually([&] { return pactl("get-default-" + kind).value_or("") == wanted; },
                             std::chrono::seconds(20)))
        return fail("the default " + kind + " did not become " + wanted);
    }
  }
  return {};
}

SoundDaemon::~SoundDaemon() {
  if (daemon_) daemon_->stop();
  // PipeWire's other processes end a moment after the group's leader and may still be taking their
  // sockets out of the directory: removing it can then fail once.
  (void)fakes::eventually([this] { return dir_.remove(); }, std::chrono::seconds(2));
}

// Blocks until pacat has exited, which does not mean a recorder has heard it all. Every call
// rewrites the same play.raw, so calls on one daemon must not overlap.
Status SoundDaemon::play(const std::string& sink, const std::string& format, int channels, const void* data,
                         std::size_t bytes) const {
  const auto raw = dir() / "play.raw";
  std::ofstream(raw, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  auto pacat = spawn({"pacat", "--playback", "-d", sink, "--format=" + format, "--rate=48000",
                      "--channels=" + std::to_string(channels), "--raw", raw.string()});
  if (!pacat) return fail(pacat.error());
  if (pacat->wait() != 0) return fail("pacat could not play into " + sink);
  return {};
}

Result<std::string> SoundDaemon::pactl(const std::string& args) const {
  // The shell splits args into words, so one string can carry a whole script line. Standard error
  // is dropped; failure shows only in the exit status.
  std::string command = "pactl -s '" + server() + "' " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return fail("popen failed");
  std::string out;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  if (pclose(pipe) != 0) return fail("pactl " + args + " failed");
  return out;
}

}  // namespace veltro::testing
