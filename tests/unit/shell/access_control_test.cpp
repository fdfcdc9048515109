/*
 * Checks the rule for who may call a command: window label, page URL and command name go into
 * check(), which returns success or an error text naming the command. An AccessControl must first
 * be resolved from permission sets and capabilities, and that step can fail by itself. The origin
 * table tries its URLs against the commands of the "allow-" sets. The other tests mostly hold two
 * of the three inputs at permitted values and vary the third, so a refusal has one possible cause.
 */
#include "shell/access_control.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_table.h"
#include "print_result.h"
#include "resolved_access.h"

namespace veltro::shell {
namespace {

// The URL is a string_view because one case contains a NUL character, at which a plain C string
// would end.
struct OriginCase {
  std::string_view url;
  bool allowed;
};

class OriginTable : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginTable, EveryApplicationCommandFollowsTheOriginOfTheCallingPage) {
  auto control = resolved();
  for (const auto& permission : app::permission_sets()) {
    // Only sets with this prefix are expected to follow the origin, so commands of other sets are
    // not asserted here.
    if (!permission.id.starts_with("allow-")) continue;
    for (auto command : permission.commands) {
      auto outcome = control.check(command, "main", GetParam().url);
      if (GetParam().allowed) {
        EXPECT_EQ(outcome, Status{}) << command << " from " << GetParam().url;
      } else {
        // This has to be a fatal check, since the error may be read only when there is no value.
        ASSERT_FALSE(outcome.has_value()) << command << " from " << GetParam().url;
        EXPECT_EQ(outcome.error(), "Command " + std::string(command) + " not allowed by ACL");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Origins, OriginTable,
    testing::Values(
        // Local pages: the built-in files.
        OriginCase{"veltro-app://localhost/index.html", true},
        OriginCase{"veltro-app://localhost/logos/logo-dark.png?x#y", true},
        // Only the built-in files' own host is local.
        OriginCase{"veltro-app://evil.test/index.html", false}, OriginCase{"veltro-app://localhost.evil/", false},
        OriginCase{"veltro-app://localhost:1/index.html", false}, OriginCase{"veltro-app:///index.html", false},
        // The development server, by name and by IPv4 address, http, port 3000 only.
        OriginCase{"http://localhost:3000/", true}, OriginCase{"http://127.0.0.1:3000/deep/path?q=1#f", true},
        OriginCase{"http://localhost:3001/", false}, OriginCase{"http://127.0.0.1:3001/", false},
        OriginCase{"http://localhost/", false}, OriginCase{"https://localhost:3000/", false},
        OriginCase{"https://127.0.0.1:3000/", false}, OriginCase{"http://[::1]:3000/", false},
        // The hosted application, the apex domain and its subdomains, https only.
        OriginCase{"https://app.veltro.example/", true}, OriginCase{"https://app.veltro.example/meet?id=4#x", true},
        OriginCase{"http://app.veltro.example/", false}, OriginCase{"https://app.veltro.example:8443/", false},
        OriginCase{"https://veltro.example/", true}, OriginCase{"https://a.b.veltro.example/", true},
        OriginCase{"https://www.veltro.example/", true}, OriginCase{"http://veltro.example/", false},
        // Lookalikes and unrelated hosts.
        OriginCase{"https://evilveltro.example/", false}, OriginCase{"https://veltro.example.evil.test/", false},
        OriginCase{"https://app.veltro.example.evil.test/", false},
        OriginCase{"https://evil.test/?https://app.veltro.example/", false},
        OriginCase{"https://app.veltro.example@evil.test/", false}, OriginCase{"https://unrelated.test/", false},
        OriginCase{"about:blank", false}, OriginCase{"file:///tmp/page.html", false},
        OriginCase{"data:text/html,x", false}, OriginCase{"", false},
        // Text no browser reports as a document's URL, whose host a lenient reading would take as allowed.
        OriginCase{"https://evil.test\\.veltro.example/", false},
        OriginCase{"https://evil.test\\@veltro.example/", false},
        OriginCase{std::string_view("https://evil.test\0.veltro.example/", 34), false},
        OriginCase{"https://evil.test%2F.veltro.example/", false},
        OriginCase{"https://[::1]\\@veltro.example/", false}));

TEST(AccessControl, AnyWindowButMainIsRefused) {
  auto control = resolved();
  // Labels are compared whole and with case: neither "Main" nor the longer "main2" passes for
  // "main".
  for (auto label : {"popup", "Main", "main2", ""}) {
    auto outcome = control.check("audio_start_recording", label, "https://app.veltro.example/");
    ASSERT_FALSE(outcome.has_value()) << label;
    EXPECT_EQ(outcome.error(), "Command audio_start_recording not allowed by ACL");
  }
  // The same command and page succeed from "main", which proves that the label alone caused the
  // refusals above.
  EXPECT_EQ(control.check("audio_start_recording", "main", "https://app.veltro.example/"), Status{});
}

TEST(AccessControl, NamesWithoutEntriesAreRefusedWhateverTheirOrigin) {
  auto control = resolved();
  // The page is a local one that may call commands, so the name decides. Names are taken as they
  // are: other case, a trailing space or an empty string find no entry.
  for (auto name : {"no_such_command", "Audio_Start_Recording", "audio_start_recording ", ""}) {
    auto outcome = control.check(name, "main", "veltro-app://localhost/index.html");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "Command " + std::string(name) + " not allowed by ACL");
  }
  // This is a separate message. check() answers an unknown name with the "not allowed by ACL"
  // text, just as it does a forbidden one.
  EXPECT_EQ(command_not_found("x_y"), "Command x_y not found");
}

TEST(AccessControl, ShellOperationsShareTheScopeOfTheApplicationCommands) {
  auto control = resolved();
  // These names carry the "shell:" prefix and pass through the same check. Each is tried once with
  // permitted values, then with a lookalike host, then with another window.
  for (auto op : {"shell:app.version", "shell:deep_link.get_current", "shell:window.title",
                  "shell:window.toggle_maximize", "shell:event.emit", "shell:event.listen", "shell:event.unlisten"}) {
    EXPECT_EQ(control.check(op, "main", "http://localhost:3000/"), Status{}) << op;
    EXPECT_FALSE(control.check(op, "main", "https://evilveltro.example/").has_value()) << op;
    EXPECT_FALSE(control.check(op, "other", "http://localhost:3000/").has_value()) << op;
  }
}

TEST(AccessControl, BuildSettingsDecideTheHostedOrigins) {
  BuildSettings other = settings;
  // The mixed case is deliberate: the URLs below have the host in lower case, as browsers report
  // it, and must still match the setting.
  other.app_host = "Meet.Example.ORG";
  other.domain = "example.org";
  auto permissions = app::permission_sets();
  Capability capabilities[] = {desktop_capability(other)};
  auto control = AccessControl::resolve(permissions, capabilities);
  ASSERT_TRUE(control.has_value());
  EXPECT_EQ(control->check("audio_input_levels", "main", "https://meet.example.org/"), Status{});
  EXPECT_EQ(control->check("audio_input_levels", "main", "https://x.example.org/"), Status{});
  // The usual host is refused once the settings name another, so the hosted origins come from the
  // settings and are not fixed in the code.
  EXPECT_FALSE(control->check("audio_input_levels", "main", "https://app.veltro.example/").has_value());
}

TEST(AccessControl, UnknownPermissionFailsToResolve) {
  auto permissions = app::permission_sets();
  auto capability = desktop_capability(settings);
  // One unknown id among valid ones makes the whole resolve fail and is named in the error, so a
  // misspelt permission cannot go unnoticed.
  capability.permissions.emplace_back("allow-everything");
  Capability capabilities[] = {capability};
  auto control = AccessControl::resolve(permissions, capabilities);
  ASSERT_FALSE(control.has_value());
  EXPECT_EQ(control.error(), "unknown permission allow-everything");
}

}  // namespace
}  // namespace veltro::shell
