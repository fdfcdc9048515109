#include "shell/access_control.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_table.h"
#include "shell/event_listeners.h"
#include "shell/new_window.h"

namespace veltro::shell {
namespace {

const BuildSettings settings{.app_host = "app.veltro.example",
                             .domain = "veltro.example",
                             .bundle_id = "example.veltro.desktop",
                             .version = "0.1.0"};

AccessControl resolved() {
  auto permissions = app::permission_sets();
  Capability capabilities[] = {desktop_capability(settings)};
  auto control = AccessControl::resolve(permissions, capabilities);
  EXPECT_TRUE(control.has_value());
  return std::move(*control);
}

struct OriginCase {
  std::string_view url;
  bool allowed;
};

class OriginTable : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginTable, EveryApplicationCommandFollowsTheOriginOfTheCallingPage) {
  auto control = resolved();
  for (const auto& permission : app::permission_sets()) {
    if (!permission.id.starts_with("allow-")) continue;
    for (auto command : permission.commands) {
      auto outcome = control.check(command, "main", GetParam().url);
      if (GetParam().allowed) {
        EXPECT_TRUE(outcome.has_value()) << command << " from " << GetParam().url;
      } else {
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
  for (auto label : {"popup", "Main", "main2", ""}) {
    auto outcome = control.check("audio_start_recording", label, "https://app.veltro.example/");
    ASSERT_FALSE(outcome.has_value()) << label;
    EXPECT_EQ(outcome.error(), "Command audio_start_recording not allowed by ACL");
  }
  EXPECT_TRUE(control.check("audio_start_recording", "main", "https://app.veltro.example/").has_value());
}

TEST(AccessControl, NamesWithoutEntriesAreRefusedWhateverTheirOrigin) {
  auto control = resolved();
  for (auto name : {"no_such_command", "Audio_Start_Recording", "audio_start_recording ", ""}) {
    auto outcome = control.check(name, "main", "veltro-app://localhost/index.html");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "Command " + std::string(name) + " not allowed by ACL");
  }
  EXPECT_EQ(command_not_found("x_y"), "Command x_y not found");
}

TEST(AccessControl, ShellOperationsShareTheScopeOfTheApplicationCommands) {
  auto control = resolved();
  for (auto op : {"shell:app.version", "shell:deep_link.get_current", "shell:window.title",
                  "shell:window.toggle_maximize", "shell:event.emit", "shell:event.listen", "shell:event.unlisten"}) {
    EXPECT_TRUE(control.check(op, "main", "http://localhost:3000/").has_value()) << op;
    EXPECT_FALSE(control.check(op, "main", "https://evilveltro.example/").has_value()) << op;
    EXPECT_FALSE(control.check(op, "other", "http://localhost:3000/").has_value()) << op;
  }
}

TEST(AccessControl, BuildSettingsDecideTheHostedOrigins) {
  BuildSettings other = settings;
  other.app_host = "Meet.Example.ORG";
  other.domain = "example.org";
  auto permissions = app::permission_sets();
  Capability capabilities[] = {desktop_capability(other)};
  auto control = AccessControl::resolve(permissions, capabilities);
  ASSERT_TRUE(control.has_value());
  EXPECT_TRUE(control->check("audio_input_levels", "main", "https://meet.example.org/").has_value());
  EXPECT_TRUE(control->check("audio_input_levels", "main", "https://x.example.org/").has_value());
  EXPECT_FALSE(control->check("audio_input_levels", "main", "https://app.veltro.example/").has_value());
}

TEST(AccessControl, UnknownPermissionFailsToResolve) {
  auto permissions = app::permission_sets();
  auto capability = desktop_capability(settings);
  capability.permissions.emplace_back("allow-everything");
  Capability capabilities[] = {capability};
  auto control = AccessControl::resolve(permissions, capabilities);
  ASSERT_FALSE(control.has_value());
  EXPECT_EQ(control.error(), "unknown permission allow-everything");
}

// Who gets an event, and where a window the page asks for opens: both follow the access table.

std::string tokens(const std::vector<platform::CallingDocument>& documents) {
  std::string out;
  for (const auto& document : documents) out += (out.empty() ? "" : " ") + document.token;
  return out;
}

struct DeliveryCase {
  const char* what;
  platform::CallingDocument listener;
  const char* listens_to;
  const char* emitted;
  std::optional<std::string_view> target;
  bool delivered;
};

TEST(EventListeners, AnEventReachesOnlyListeningDocumentsTheAccessTableAdmits) {
  const auto access = resolved();
  const DeliveryCase cases[] = {
      {"hosted page in main",
       {"main", "a", "https://app.veltro.example/meet"},
       "deep-link://new-url",
       "deep-link://new-url",
       std::nullopt,
       true},
      {"built-in page",
       {"main", "a", "veltro-app://localhost/index.html"},
       "drag-drop",
       "drag-drop",
       std::nullopt,
       true},
      {"foreign page in main",
       {"main", "a", "https://evil.test/"},
       "deep-link://new-url",
       "deep-link://new-url",
       std::nullopt,
       false},
      {"other host under the built-in scheme",
       {"main", "a", "veltro-app://evil/index.html"},
       "drag-drop",
       "drag-drop",
       std::nullopt,
       false},
      {"hosted page in a popup", {"window-1", "a", "https://app.veltro.example/"}, "e", "e", std::nullopt, false},
      {"another event", {"main", "a", "https://app.veltro.example/"}, "e", "f", std::nullopt, false},
      {"aimed at main", {"main", "a", "https://app.veltro.example/"}, "e", "e", "main", true},
      {"aimed at another window", {"main", "a", "https://app.veltro.example/"}, "e", "e", "window-1", false},
  };
  for (const auto& c : cases) {
    EventListeners listeners(access);
    listeners.listen(c.listener, c.listens_to);
    EXPECT_EQ(listeners.recipients(c.emitted, c.target).size(), c.delivered ? 1u : 0u) << c.what;
  }
}

TEST(EventListeners, DocumentsStopGettingEventsWhenTheyStopListeningOrGo) {
  const auto access = resolved();
  EventListeners listeners(access);
  const std::string url = "http://localhost:3000/";
  listeners.listen({"main", "old", url}, "e");
  listeners.listen({"main", "new", url}, "e");
  listeners.listen({"main", "new", url}, "f");
  EXPECT_EQ(tokens(listeners.recipients("e", std::nullopt)), "new old");

  listeners.forget_document("main", "old");  // its web process no longer knows it
  EXPECT_EQ(tokens(listeners.recipients("e", "main")), "new");
  listeners.unlisten("main", "new", "e");
  EXPECT_EQ(tokens(listeners.recipients("e", "main")), "");
  EXPECT_EQ(tokens(listeners.recipients("f", "main")), "new");  // still listening to its other event
  listeners.forget_view("window-1");
  EXPECT_EQ(tokens(listeners.recipients("f", std::nullopt)), "new");
  listeners.forget_view("main");
  EXPECT_EQ(tokens(listeners.recipients("f", std::nullopt)), "");
}

TEST(NewWindow, OurPagesOpenInAWindowWebPagesInTheBrowserAndNothingElse) {
  const auto access = resolved();
  const std::pair<std::string_view, NewWindow> cases[] = {
      {"http://localhost:3000/popup.html", NewWindow::in_app},
      {"https://app.veltro.example/meet", NewWindow::in_app},
      {"https://a.veltro.example/", NewWindow::in_app},
      {"veltro-app://localhost/index.html", NewWindow::in_app},
      {"https://evil.test/login", NewWindow::in_browser},
      {"HTTP://evil.test/", NewWindow::in_browser},
      {"http://localhost:3001/", NewWindow::in_browser},
      {"http://app.veltro.example/", NewWindow::in_browser},
      {"veltro-app://evil/index.html", NewWindow::refused},
      {"about:blank", NewWindow::refused},
      {"file:///etc/passwd", NewWindow::refused},
      {"javascript:alert(1)", NewWindow::refused},
      {"data:text/html,x", NewWindow::refused},
      {"httpx://evil.test/", NewWindow::refused},
      {"", NewWindow::refused},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(new_window_for(access, url), expected) << url;
}

}  // namespace
}  // namespace veltro::shell
