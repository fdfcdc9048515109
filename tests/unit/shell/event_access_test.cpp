// Who gets an event, and where a window the page asks for opens: both follow the access table.
#include <gtest/gtest.h>

#include <string>

#include "shell/access_control.h"
#include "shell/event_listeners.h"
#include "shell/new_window.h"

namespace veltro::shell {
namespace {

// The URLs the tests below expect to be admitted follow from these hosts: app_host itself over
// https, and a name under domain such as a.veltro.example.
const BuildSettings settings{.app_host = "app.veltro.example", .domain = "veltro.example",
                             .bundle_id = "example.veltro.desktop", .version = "0.1.0"};

// Resolves the permission sets together with the one capability made from settings, then moves the
// table out of the result, so each test holds a table of its own.
AccessControl resolved() {
  auto permissions = permission_sets();
  Capability capabilities[] = {desktop_capability(settings)};
  return std::move(*AccessControl::resolve(permissions, capabilities));
}

// Joins the tokens with single spaces in the order given, so one string comparison checks both who
// is in the list and in which order. An empty list gives an empty string.
std::string tokens(const std::vector<ListeningDocument>& documents) {
  std::string out;
  for (const auto& document : documents) out += (out.empty() ? "" : " ") + document.token;
  return out;
}

// One listener and one emitted event. The listener is written as window label, document token and
// page URL.
struct DeliveryCase {
  const char* what;
  ListeningDocument listener;
  const char* listens_to;
  const char* emitted;
  // nullopt aims the event at no window in particular; a label limits it to listeners in that
  // window.
  std::optional<std::string_view> target;
  bool delivered;
};

// Admission depends on the window as well as the page: the hosted page gets "e" in main but not in
// window-1. The event name and the target must match too, so a row fails delivery as soon as one
// condition is missed.
TEST(EventListeners, AnEventReachesOnlyListeningDocumentsTheAccessTableAdmits) {
  const auto access = resolved();
  const DeliveryCase cases[] = {
      {"hosted page in main", {"main", "a", "https://app.veltro.example/meet"}, "deep-link://new-url",
       "deep-link://new-url", std::nullopt, true},
      {"built-in page", {"main", "a", "veltro-app://localhost/index.html"}, "drag-drop", "drag-drop", std::nullopt,
       true},
      {"foreign page in main", {"main", "a", "https://evil.test/"}, "deep-link://new-url", "deep-link://new-url",
       std::nullopt, false},
      {"other host under the built-in scheme", {"main", "a", "veltro-app://evil/index.html"}, "drag-drop",
       "drag-drop", std::nullopt, false},
      {"hosted page in a popup", {"window-1", "a", "https://app.veltro.example/"}, "e", "e", std::nullopt, false},
      {"another event", {"main", "a", "https://app.veltro.example/"}, "e", "f", std::nullopt, false},
      {"aimed at main", {"main", "a", "https://app.veltro.example/"}, "e", "e", "main", true},
      {"aimed at another window", {"main", "a", "https://app.veltro.example/"}, "e", "e", "window-1", false},
  };
  for (const auto& c : cases) {
    // A fresh registry for each row keeps earlier listeners out of the count, which can then only
    // be 0 or 1.
    EventListeners listeners(access);
    listeners.listen(c.listener, c.listens_to);
    EXPECT_EQ(listeners.recipients(c.emitted, c.target).size(), c.delivered ? 1u : 0u) << c.what;
  }
}

// The steps share one registry and build on each other, so their order matters.
TEST(EventListeners, DocumentsStopGettingEventsWhenTheyStopListeningOrGo) {
  const auto access = resolved();
  EventListeners listeners(access);
  const std::string url = "http://localhost:3000/";
  listeners.listen({"main", "old", url}, "e");
  listeners.listen({"main", "new", url}, "e");
  listeners.listen({"main", "new", url}, "f");
  // "old" registered first, yet "new" comes first here: the result does not follow the order of
  // registration.
  EXPECT_EQ(tokens(listeners.recipients("e", std::nullopt)), "new old");

  listeners.forget_document("main", "old");  // its web process no longer knows it
  EXPECT_EQ(tokens(listeners.recipients("e", "main")), "new");
  // Ends one event for one document; its registration for "f" must survive.
  listeners.unlisten("main", "new", "e");
  EXPECT_EQ(tokens(listeners.recipients("e", "main")), "");
  EXPECT_EQ(tokens(listeners.recipients("f", "main")), "new");  // still listening to its other event
  // Forgetting a window that has no listeners must leave those of main alone.
  listeners.forget_view("window-1");
  EXPECT_EQ(tokens(listeners.recipients("f", std::nullopt)), "new");
  listeners.forget_view("main");
  EXPECT_EQ(tokens(listeners.recipients("f", std::nullopt)), "");
}

// The access table is asked before the scheme: an admitted page opens in the application, and of
// the rest http and https go to the browser.
TEST(NewWindow, OurPagesOpenInAWindowWebPagesInTheBrowserAndNothingElse) {
  const auto access = resolved();
  // Port and scheme both count: localhost:3000 is admitted but 3001 is not, and the app host over
  // plain http is only a web page. HTTP in capitals is still a web scheme, while httpx shows that
  // the whole scheme is compared and not just its beginning.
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
