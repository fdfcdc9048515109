// Prints "bar record_cpu_ratio_to_parec": the CPU time (user + system) of a `veltro-cli record` of the
// microphone and the system audio, divided by that of two parec processes recording the same two
// sources for the same time. Also prints each side's CPU milliseconds and wakeups (voluntary context
// switches) per second. Needs PULSE_SERVER, the FIFO of the daemon's pipe-source microphone, the
// veltro-cli binary and the seconds to record.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Usage {
  double cpu_s = 0;
  long wakeups = 0;
};

// Starts `args` with its standard output going nowhere.
pid_t start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

Usage wait_for(pid_t pid) {
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw};
}

// Feeds the FIFO microphone like a real one: 20 ms of samples every 20 ms.
void feed(const char* fifo, const std::atomic<bool>& running) {
  const int fd = open(fifo, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<std::int16_t> block(960);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>((i * 131) % 6000 - 3000);
  auto next = std::chrono::steady_clock::now();
  while (running) {
    if (write(fd, block.data(), block.size() * 2) < 0) break;
    next += 20ms;
    std::this_thread::sleep_until(next);
  }
  close(fd);
}

void report(const char* who, const Usage& usage, double seconds) {
  std::printf("  %s: %.2f ms of CPU per second, %.1f wakeups per second\n", who, usage.cpu_s * 1000 / seconds,
              static_cast<double>(usage.wakeups) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: record_cpu MIC-FIFO VELTRO-CLI SECONDS\n");
    return 2;
  }
  const std::string seconds_text = argv[3];
  const double seconds = std::stod(seconds_text);
  std::atomic<bool> feeding{true};
  std::thread feeder(feed, argv[1], std::cref(feeding));

  const Usage veltro = wait_for(start({argv[2], "record", "--seconds", seconds_text, "--system-audio"}));

  const pid_t mic = start({"parec", "-d", "mic", "--raw", "--fix-format", "--fix-rate", "--fix-channels"});
  const pid_t system =
      start({"parec", "-d", "speakers.monitor", "--raw", "--fix-format", "--fix-rate", "--fix-channels"});
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  kill(mic, SIGINT);
  kill(system, SIGINT);
  const Usage mic_usage = wait_for(mic);
  const Usage system_usage = wait_for(system);
  const Usage parec{mic_usage.cpu_s + system_usage.cpu_s, mic_usage.wakeups + system_usage.wakeups};
  feeding = false;
  feeder.join();

  report("veltro-cli record", veltro, seconds);
  report("two parec", parec, seconds);
  if (parec.cpu_s <= 0) return 1;
  std::printf("bar record_cpu_ratio_to_parec %.2f x\n", veltro.cpu_s / parec.cpu_s);
  return 0;
}
