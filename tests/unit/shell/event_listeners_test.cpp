// Who gets an event: the documents listening to it, as far as the access table admits them.
#include "shell/event_listeners.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resolved_access.h"

namespace veltro::shell {
namespace {

// Joins the tokens in the order they were returned, so comparing the text checks the order as well
// as the members.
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
  // Without a value the event is meant for all windows; otherwise it names the one window it is
  // aimed at.
  std::optional<std::string_view> target;
  bool delivered;
};

// Delivery needs three things at once: the document listens to that very event, its window is the
// target if there is one, and the access table admits its URL in that window. The same host is
// admitted in main and refused in window-1.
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
    // A new object for each case, since a listener left from an earlier one would be counted too.
    EventListeners listeners(access);
    listeners.listen(c.listener, c.listens_to);
    EXPECT_EQ(listeners.recipients(c.emitted, c.target).size(), c.delivered ? 1u : 0u) << c.what;
    // Sent to the one document, by the same rules.
    if (!c.target) {
      // recipient takes no target, so the aimed cases have no counterpart here and are skipped.
      EXPECT_EQ(listeners.recipient(c.listener, c.emitted).has_value(), c.delivered) << c.what;
    }
  }
}

TEST(EventListeners, DocumentsStopGettingEventsWhenTheyStopListeningOrGo) {
  const auto access = resolved();
  EventListeners listeners(access);
  const std::string url = "http://localhost:3000/";
  // Two documents in one window, as around a reload: both count as listening until the old one is
  // forgotten.
  listeners.listen({"main", "old", url}, "e");
  listeners.listen({"main", "new", url}, "e");
  listeners.listen({"main", "new", url}, "f");
  // The expected order is not the order of listening, in which "old" came first.
  EXPECT_EQ(tokens(listeners.recipients("e", std::nullopt)), "new old");
  // A document is found by its own window and token only, and keeps the URL it listened from.
  EXPECT_EQ(listeners.recipient({"main", "old", "https://evil.test/"}, "e")->url, url);
  // A known token in the wrong window finds nothing, and neither does an unknown token in the
  // right one.
  EXPECT_FALSE(listeners.recipient({"main", "other", url}, "e"));
  EXPECT_FALSE(listeners.recipient({"window-1", "old", url}, "e"));

  listeners.forget_document("main", "old");  // its web process no longer knows it
  EXPECT_FALSE(listeners.recipient({"main", "old", url}, "e"));
  EXPECT_EQ(tokens(listeners.recipients("e", "main")), "new");
  // Ends one event for one document; its entry for "f" has to survive.
  listeners.unlisten("main", "new", "e");
  EXPECT_EQ(tokens(listeners.recipients("e", "main")), "");
  EXPECT_EQ(tokens(listeners.recipients("f", "main")), "new");  // still listening to its other event
  // No document listens from this window, so forgetting it must leave those in main alone.
  listeners.forget_view("window-1");
  EXPECT_EQ(tokens(listeners.recipients("f", std::nullopt)), "new");
  // Forgetting a view takes its documents with it by label, with no token needed.
  listeners.forget_view("main");
  EXPECT_EQ(tokens(listeners.recipients("f", std::nullopt)), "");
}

}  // namespace
}  // namespace veltro::shell
