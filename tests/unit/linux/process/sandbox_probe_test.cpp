#include "linux/process/sandbox_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "scoped_env.h"

namespace veltro::linux_backend {
namespace {

// A stand-in for bubblewrap: a shell script with the given body, in a private folder.
class StandIn {
 public:
  explicit StandIn(const std::string& body) : dir_("veltro-probe") {
    std::ofstream(path()) << "#!/bin/sh\n" << body << "\n";
    chmod(path().c_str(), 0755);
  }
  std::filesystem::path path() const { return dir_.path() / "bwrap"; }

 private:
  fakes::TempDir dir_;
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
// agree, with the very arguments the probe passes, unless WebKit's own switch turns the sandbox off.
TEST(SandboxProbe, RunsHereUnlessTheEnginesSwitchIsSet) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<std::string> reason;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"0", std::nullopt},
      {"1", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"},
      {"", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"},
  };
  for (const auto& c : cases) {
    fakes::ScopedEnv engine_switch("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", c.value);
    EXPECT_EQ(web_sandbox_unavailable_reason(), c.reason) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace veltro::linux_backend
