// What a request carries to a server with a given set of capabilities.
#include "notifications/presentation.h"

#include <gtest/gtest.h>

namespace veltro::notifications {
namespace {

// The buttons and the click both hang on the "actions" capability, the text on "body". A server
// with "body" but no "actions" gets the text with no buttons and is not asked to report clicks.
TEST(Presentation, PartsTheServerCannotShowAreLeftOut) {
  // Every optional part is filled in, so a part missing from the result was taken out by
  // fit_to_server.
  const platform::NotificationRequest full{.identifier = "page:n",
                                           .title = "Call",
                                           .body = "Anna is calling",
                                           .actions = {{"accept", "Accept"}, {"decline", "Decline"}},
                                           .clickable = true,
                                           .urgency = platform::Urgency::critical,
                                           .silent = true};
  // In the last case "action" must not pass for "actions", nor "body-images" for "body"; a prefix
  // or substring match would fail there.
  const struct {
    const char* what;
    std::vector<std::string> capabilities;
    bool buttons_and_click;
    bool body;
  } cases[] = {
      {"everything", {"actions", "body", "body-markup", "persistence"}, true, true},
      {"no actions", {"body", "body-markup"}, false, true},
      {"no body", {"actions"}, true, false},
      {"nothing", {}, false, false},
      {"names compared whole", {"action", "body-images"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fitted = fit_to_server(full, c.capabilities);
    EXPECT_EQ(fitted.actions.size(), c.buttons_and_click ? 2u : 0u);
    EXPECT_EQ(fitted.clickable, c.buttons_and_click);
    // A body that is left out becomes an empty string; the request itself is still sent.
    EXPECT_EQ(fitted.body, c.body ? full.body : "");
    // The rest goes as asked.
    EXPECT_EQ(fitted.identifier, full.identifier);
    EXPECT_EQ(fitted.title, full.title);
    EXPECT_EQ(fitted.urgency, full.urgency);
    EXPECT_EQ(fitted.silent, full.silent);
  }
}

}  // namespace
}  // namespace veltro::notifications
