#include "linux/process/sandbox_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace veltro::linux_backend {
namespace {

// A stand-in for bubblewrap: a shell script with the given body, in a private folder.
class StandIn {
 public:
  explicit StandIn(const std::string& body) {
    char pattern[] = "/tmp/veltro-probe-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(path()) << "#!/bin/sh\n" << body << "\n";
    chmod(path().c_str(), 0755);
  }
  ~StandIn() { std::filesystem::remove_all(dir_); }
  std::filesystem::path path() const { return dir_ / "bwrap"; }

 private:
  std::filesystem::path dir_;
};

TEST(SandboxProbe, ReasonSaysWhatBubblewrapSaidOrHowItEnded) {
  struct Case {
    const char* body;
    std::optional<std::string> reason;
  } cases[] = {
      {"exit 0", std::nullopt},
      {"echo 'bwrap: No permissions to create a new namespace' >&2\necho second line >&2\nexit 1",
       "bwrap: No permissions to create a new namespace"},
      {"exit 3", "bubblewrap exited with status 3"},
      {"kill -9 $$", "bubblewrap was killed by signal 9"},
      // A chatty stand-in is read to its end, so it never blocks on a full pipe.
      {"yes 'bwrap: setting up uid map: Permission denied' | head -c 200000 >&2; exit 1",
       "bwrap: setting up uid map: Permission denied"},
  };
  for (const auto& c : cases) {
    StandIn bwrap(c.body);
    EXPECT_EQ(sandbox_unavailable_reason(bwrap.path(), "/bin/sh"), c.reason) << c.body;
  }
}

TEST(SandboxProbe, AMissingToolIsNamed) {
  StandIn bwrap("exit 0");
  EXPECT_EQ(sandbox_unavailable_reason("/nonexistent/bwrap", "/bin/sh"), "/nonexistent/bwrap is missing");
  EXPECT_EQ(sandbox_unavailable_reason(bwrap.path(), "/nonexistent/xdg-dbus-proxy"),
            "/nonexistent/xdg-dbus-proxy is missing");
}

// The machines this runs on (developers', CI, as root) can start the sandbox; the real bubblewrap must
// agree, with the very arguments the probe passes.
TEST(SandboxProbe, RunsHere) { EXPECT_EQ(web_sandbox_unavailable_reason(), std::nullopt); }

}  // namespace
}  // namespace veltro::linux_backend
