// Tray items from the page over a fake tray: their state, their menus, the events that reach the creating
// document, their lifetime and what is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/menu_resource.h"
#include "app_fixture.h"
#include "invalid_args.h"
#include "shell/image.h"
#include "shell/tray_icons.h"

namespace veltro::app {
namespace {

using ::testing::ElementsAre;

// Drives the tray operations as a page would and checks both ends: the JSON answer, and the state
// the fake tray holds for the item. Images, menus and tray items draw their ids from one sequence,
// counted from 1 in order of creation, so the literal ids in the requests depend on the calls
// before them. Going the other way, the tests fire an item's `activated` and `chosen` events and
// look at what the shell emitted to the creating document. `page` and `other_page` share a window
// label and address and differ only in the token.
const platform::CallingDocument page{"main", "page", "http://localhost:3000/"};
const platform::CallingDocument other_page{"main", "other", "http://localhost:3000/"};

class TrayCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  Answer on_tray(std::string_view name, std::string_view args, const platform::CallingDocument& by = page) {
    return call_from(by, name, args);
  }

  // A 2x1 image of the page's: one opaque red pixel, one half-transparent blue one.
  std::uint64_t add_image(const platform::CallingDocument& owner = page) {
    auto image = std::make_shared<shell::Image>();
    image->width = 2;
    image->height = 1;
    // Four bytes a pixel in the order red, green, blue, alpha, so a 2x1 image needs 2 * 1 * 4 = 8
    // of them.
    image->rgba = {0xff, 0, 0, 0xff, 0, 0, 0xff, 0x80};
    return resources.table().add(owner, image);
  }

  fakes::TestShell::DocumentEvent to_page(std::string_view event, std::string_view payload) const {
    return {page.label, page.token, std::string(event), std::string(payload)};
  }

  // Follows the item created last, so after a second create it no longer shows the first. At least
  // one must exist, since `back()` on an empty container is undefined.
  const platform::TrayItemState& shown() const { return tray.items.back()->state; }
};

TEST_F(TrayCommands, CreatesAnItemWithItsStateAndSaysWhetherItIsShown) {
  const auto image = add_image();
  // The image took id 1, so the item gets 2. `shown` in the answer depends on the tray's host and
  // not on visibility: here it is true though `visible` is false.
  EXPECT_EQ(on_tray("shell:tray.create",
                    R"({"image":)" + std::to_string(image) + R"(,"title":"Veltro","tooltip":"Ready","visible":false})"),
            R"({"id":2,"shown":true})");
  ASSERT_EQ(tray.items.size(), 1u);
  // The icon holds the same pixels with alpha moved to the front: ff 00 00 ff becomes ff ff 00 00,
  // and 00 00 ff 80 becomes 80 00 00 ff.
  EXPECT_EQ(shown().icon, (platform::TrayIcon{2, 1, {0xff, 0xff, 0, 0, 0x80, 0, 0, 0xff}}));
  EXPECT_EQ(shown().title, "Veltro");
  EXPECT_EQ(shown().tooltip, "Ready");
  EXPECT_FALSE(shown().visible);
  EXPECT_TRUE(shown().menu.items.empty());

  // Without a host the item exists all the same, for a host that comes later.
  tray.host = false;
  EXPECT_EQ(on_tray("shell:tray.create", "{}"), R"({"id":3,"shown":false})");
  EXPECT_EQ(shown(), platform::TrayItemState{});
  EXPECT_EQ(on_tray("shell:tray.set_visible", R"({"id":3,"visible":true})"), R"({"id":3,"shown":false})");
}

TEST_F(TrayCommands, SettersChangeTheItem) {
  ASSERT_EQ(on_tray("shell:tray.create", "{}"), R"({"id":1,"shown":true})");
  const auto bundled = shell::bundled_icon("veltro-recording");
  const auto image = add_image();
  // The steps build on one another, so each `after` is the whole state, with what earlier steps
  // left: the tooltip set in the second stays to the end. A null title clears it, and `set_icon`
  // with neither `icon` nor `image` takes the icon away.
  const struct {
    std::string name, args;
    platform::TrayItemState after;
  } steps[] = {
      {"shell:tray.set_title", R"({"id":1,"title":"Recording"})", {.title = "Recording"}},
      {"shell:tray.set_tooltip", R"({"id":1,"tooltip":"0:05"})", {.title = "Recording", .tooltip = "0:05"}},
      {"shell:tray.set_title", R"({"id":1,"title":null})", {.tooltip = "0:05"}},
      {"shell:tray.set_icon",
       R"({"id":1,"image":)" + std::to_string(image) + "}",
       {.icon = {2, 1, {0xff, 0xff, 0, 0, 0x80, 0, 0, 0xff}}, .tooltip = "0:05"}},
      {"shell:tray.set_icon",
       R"({"id":1,"icon":"veltro-recording"})",
       {.icon = {bundled->width, bundled->height, shell::argb32_big_endian(bundled->rgba)}, .tooltip = "0:05"}},
      {"shell:tray.set_visible",
       R"({"id":1,"visible":false})",
       {.icon = {bundled->width, bundled->height, shell::argb32_big_endian(bundled->rgba)},
        .tooltip = "0:05",
        .visible = false}},
      {"shell:tray.set_icon", R"({"id":1})", {.tooltip = "0:05", .visible = false}},
  };
  for (const auto& step : steps) {
    auto answer = on_tray(step.name, step.args);
    EXPECT_TRUE(answer) << step.args << ": " << (answer ? "" : answer.error());
    EXPECT_EQ(shown(), step.after) << step.name << " " << step.args;
  }
}

TEST_F(TrayCommands, ItsMenuFollowsTheMenuAndClicksAndChoicesReachTheCreatingDocument) {
  ASSERT_EQ(call_from(page, "shell:menu.create",
                      R"({"items":[{"id":"stop","text":"Stop"},{"id":"mic","text":"Mic","checked":true}]})"),
            "1");
  EXPECT_EQ(on_tray("shell:tray.create", R"({"menu":1})"), R"({"id":2,"shown":true})");
  ASSERT_EQ(shown().menu.items.size(), 2u);
  ASSERT_EQ(call_from(page, "shell:menu.set_item", R"({"id":1,"item":"stop","changes":{"text":"Stop and save"}})"),
            "null");
  EXPECT_EQ(shown().menu.items[0].text, "Stop and save");

  tray.items.back()->events.activated();
  tray.items.back()->events.chosen("stop");
  // `stop` has no `checked`, so its event has none; `mic` starts checked, and choosing it turns
  // that to false, which the event carries.
  tray.items.back()->events.chosen("mic");
  EXPECT_FALSE(*shown().menu.items[1].checked) << "a chosen check item shows its new state in the tray";
  EXPECT_THAT(shell.emitted_to_documents,
              ElementsAre(to_page("tray://activated", R"({"tray":2})"),
                          to_page(menu_chosen_event, R"({"menu":1,"item":"stop","tray":2})"),
                          to_page(menu_chosen_event, R"({"menu":1,"item":"mic","checked":false,"tray":2})")));

  // A menu replaced on the item, or closed, is no longer the item's.
  ASSERT_EQ(call_from(page, "shell:menu.create", R"({"items":[{"id":"resume","text":"Resume"}]})"), "3");
  EXPECT_EQ(on_tray("shell:tray.set_menu", R"({"id":2,"menu":3})"), "null");
  // Emptying menu 1 must not touch the item, which now shows menu 3; were the old link still
  // there, `resume` would be gone.
  ASSERT_EQ(call_from(page, "shell:menu.set_items", R"({"id":1,"items":[]})"), "null");
  EXPECT_EQ(shown().menu.items[0].id, "resume");
  EXPECT_EQ(call_from(page, "shell:resources.close", R"({"id":3})"), "null");
  EXPECT_TRUE(shown().menu.items.empty());
  // Menu 3 is closed, so a late choice of its entry emits nothing and the count stays at the three
  // events above.
  tray.items.back()->events.chosen("resume");
  EXPECT_EQ(shell.emitted_to_documents.size(), 3u);
  EXPECT_EQ(on_tray("shell:tray.set_menu", R"({"id":2,"menu":1})"), "null");
  EXPECT_EQ(on_tray("shell:tray.set_menu", R"({"id":2,"menu":null})"), "null");
  EXPECT_TRUE(shown().menu.items.empty());
}

TEST_F(TrayCommands, AnItemLeavesTheTrayWhenRemovedOrItsDocumentGoes) {
  ASSERT_EQ(on_tray("shell:tray.create", "{}"), R"({"id":1,"shown":true})");
  EXPECT_EQ(on_tray("shell:tray.remove", R"({"id":1})"), "null");
  EXPECT_TRUE(tray.items[0]->removed);
  // The second removal fails because the id was given up with the first.
  EXPECT_EQ(on_tray("shell:tray.remove", R"({"id":1})"), fail(shell::unknown_resource(1)));

  ASSERT_EQ(on_tray("shell:tray.create", "{}"), R"({"id":2,"shown":true})");
  tray.items[1]->events.activated();
  // The document leaving takes its item with it. The single event counted below is the activation
  // sent just before, so the leaving itself emits none.
  shell.navigate_away(page.label, page.token);
  EXPECT_TRUE(tray.items[1]->removed);
  EXPECT_EQ(shell.emitted_to_documents.size(), 1u);
}

TEST_F(TrayCommands, RefusesAnotherDocumentsResourcesAndWhatIsNoPicture) {
  ASSERT_EQ(on_tray("shell:tray.create", "{}"), R"({"id":1,"shown":true})");  // 1
  // The image takes id 2, which completes the numbering: 1 and 5 are the page's, and 2, 3 and 4
  // the other document's.
  const auto theirs_image = add_image(other_page);
  ASSERT_EQ(call_from(other_page, "shell:menu.create", R"({"items":[]})"), "3");  // 3
  const auto theirs_tray = *on_tray("shell:tray.create", "{}", other_page);       // 4
  ASSERT_EQ(call_from(page, "shell:menu.create", R"({"items":[]})"), "5");        // 5
  const std::string create = "shell:tray.create";
  // An id of the wrong kind, such as menu 5 given as a tray or an image, gets the same answer as
  // one owned by another document.
  const struct {
    std::string name, args, error;
  } cases[] = {
      {"shell:tray.set_title", R"({"id":4,"title":"x"})", shell::unknown_resource(4)},
      {"shell:tray.remove", R"({"id":4})", shell::unknown_resource(4)},
      {"shell:tray.remove", R"({"id":5})", shell::unknown_resource(5)},
      {"shell:tray.set_icon", R"({"id":1,"image":)" + std::to_string(theirs_image) + "}",
       shell::unknown_resource(theirs_image)},
      {"shell:tray.set_icon", R"({"id":1,"image":5})", shell::unknown_resource(5)},
      {"shell:tray.set_menu", R"({"id":1,"menu":3})", shell::unknown_resource(3)},
      {create, R"({"menu":1})", shell::unknown_resource(1)},
      {"shell:tray.set_icon", R"({"id":1,"icon":"firefox"})", "no bundled icon named `firefox`"},
      {create, R"({"icon":"veltro","image":1})", "a tray icon is either `icon` or `image`, not both"},
      {create, R"({"title":3})", fakes::invalid_args("title", create, "invalid type: number `3`, expected a string")},
      {"shell:tray.set_visible", R"({"id":1})", fakes::missing_key("visible", "shell:tray.set_visible")},
  };
  for (const auto& c : cases) EXPECT_EQ(on_tray(c.name, c.args), fail(c.error)) << c.name << " " << c.args;
  EXPECT_EQ(tray.items.size(), 2u) << "a refused create adds nothing";
  EXPECT_EQ(theirs_tray, R"({"id":4,"shown":true})");
}

}  // namespace
}  // namespace veltro::app
