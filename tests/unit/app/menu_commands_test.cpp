// Menus from the page over a test shell: where they are shown, how changes and choices travel, and what
// is refused (another document's menu included).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/menu_json.h"
#include "app/menu_resource.h"
#include "app_fixture.h"
#include "invalid_args.h"
#include "shell/image.h"

namespace veltro::app {
namespace {

using ::testing::ElementsAre;

// The two pages share label and address and differ only in token, which is what makes a menu
// belong to one and not the other.
const platform::CallingDocument page{"main", "page", "http://localhost:3000/"};
const platform::CallingDocument other_page{"main", "other", "http://localhost:3000/"};

// Tests rely on the positions: 0 is "save", 1 the separator, 2 the check item "mute", which starts
// unchecked, and 3 the submenu.
constexpr std::string_view file_menu =
    R"([{"id":"save","text":"Save","accelerator":"CmdOrCtrl+S"},{"separator":true},)"
    R"({"id":"mute","text":"Mute","checked":false},{"text":"More","items":[{"id":"about","text":"About"}]}])";

// The model of a menu with these items, as the page builds it.
platform::Menu model(std::string_view items) {
  // Uses the same reader as the menu commands, so expected and shown menus are compared as models
  // and not as text. The items must be valid, since the result is taken without a check.
  CommandArgs args("shell:menu.create", R"({"items":)" + std::string(items) + "}");
  return read_menu(args).value();
}

// Puts a fake window behind the page's label, so that tests can look at the popup or menu bar last
// shown and call its `chosen` callback as a user's click would.
class MenuCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  // The key must equal `page.label`. `window` is declared further down but already set, because
  // member initializers run before the constructor's body.
  MenuCommands() { shell.windows["main"] = window; }

  // Returns the new menu's id as JSON text. The answer is dereferenced unchecked, so pass only
  // items that are accepted.
  std::string create(std::string_view items = file_menu, const platform::CallingDocument& by = page) {
    return *call_from(by, "shell:menu.create", R"({"items":)" + std::string(items) + "}");
  }

  // `rest` must begin with a comma: id 1 with `,"x":5` gives {"id":1,"x":5}.
  static std::string with_id(const std::string& id, std::string_view rest = "") {
    return R"({"id":)" + id + std::string(rest) + "}";
  }

  // The event is addressed by label and token, so it is meant for the creating document and not
  // for whatever the window shows later.
  fakes::TestShell::DocumentEvent chosen(std::string_view payload) const {
    return {page.label, page.token, std::string(menu_chosen_event), std::string(payload)};
  }

  std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>();
};

TEST_F(MenuCommands, APopupShowsTheMenuAndItsChoiceReachesTheCreatingDocument) {
  const std::string id = create();
  EXPECT_EQ(id, "1");
  EXPECT_EQ(call_from(page, "shell:menu.popup", with_id(id)), "null");
  ASSERT_TRUE(window->popup);
  EXPECT_EQ(window->popup->menu, model(file_menu));
  EXPECT_EQ(window->popup->at, std::nullopt) << "at the pointer";

  EXPECT_EQ(call_from(page, "shell:menu.popup", with_id(id, R"(,"x":12,"y":30)")), "null");
  ASSERT_TRUE(window->popup->at);
  EXPECT_EQ(window->popup->at->x, 12);
  EXPECT_EQ(window->popup->at->y, 30);

  // These choices go through the second popup; each showing replaces the one the fake window
  // holds.
  window->popup->chosen("save");
  window->popup->chosen("mute");  // a check item changes state, and says so
  window->popup->chosen("mute");
  // "save" carries no `checked`, while "mute" starts unchecked and so reports true, then false.
  EXPECT_THAT(shell.emitted_to_documents,
              ElementsAre(chosen(R"({"menu":1,"item":"save"})"), chosen(R"({"menu":1,"item":"mute","checked":true})"),
                          chosen(R"({"menu":1,"item":"mute","checked":false})")));
}

TEST_F(MenuCommands, TheWindowMenuBarFollowsItsMenusChangesUntilAnotherTakesItsPlace) {
  const std::string first = create();
  EXPECT_EQ(call_from(page, "shell:menu.set_as_window_menu", with_id(first)), "null");
  ASSERT_TRUE(window->menu_bar);
  EXPECT_EQ(window->menu_bar->menu, model(file_menu));

  EXPECT_EQ(call_from(page, "shell:menu.set_item", with_id(first, R"(,"item":"save","changes":{"enabled":false})")),
            "null");
  // The bar is not set again after the change; the menu passes it on to the window itself.
  EXPECT_FALSE(window->menu_bar->menu.items[0].enabled);
  window->menu_bar->chosen("mute");
  EXPECT_EQ(window->menu_bar->menu.items[2].checked, true) << "a chosen check item shows its new state";
  EXPECT_EQ(call_from(page, "shell:menu.set_items", with_id(first, R"(,"items":[{"id":"quit","text":"Quit"}])")),
            "null");
  EXPECT_EQ(window->menu_bar->menu, model(R"([{"id":"quit","text":"Quit"}])"));

  // The application's, help and windows menus have nowhere else to go on this desktop.
  const std::string second = create(R"([{"id":"help","text":"Help"}])");
  for (const char* row :
       {"shell:menu.set_as_app_menu", "shell:menu.set_as_help_menu", "shell:menu.set_as_windows_menu"}) {
    // Cleared so that each command has to put the bar up itself and cannot pass on what the
    // previous one left.
    window->menu_bar.reset();
    EXPECT_EQ(call_from(page, row, with_id(second)), "null") << row;
    ASSERT_TRUE(window->menu_bar) << row;
    EXPECT_EQ(window->menu_bar->menu.items[0].id, "help") << row;
  }
  // The first menu still exists and accepts changes, but it no longer owns the bar.
  ASSERT_EQ(call_from(page, "shell:menu.set_items", with_id(first, R"(,"items":[{"id":"later","text":"Later"}])")),
            "null");
  EXPECT_EQ(window->menu_bar->menu.items[0].id, "help") << "a replaced menu does not take the bar back";

  EXPECT_EQ(call_from(page, "shell:resources.close", with_id(first)), "null");
  EXPECT_TRUE(window->menu_bar) << "only its own bar goes with a menu";
  EXPECT_EQ(call_from(page, "shell:resources.close", with_id(second)), "null");
  EXPECT_FALSE(window->menu_bar);
}

TEST_F(MenuCommands, AMenuGoesWithItsDocumentAndAnOpenPopupThenChoosesNothing) {
  const std::string id = create();
  ASSERT_EQ(call_from(page, "shell:menu.popup", with_id(id)), "null");
  ASSERT_EQ(call_from(page, "shell:menu.set_as_window_menu", with_id(id)), "null");
  // Leaving the page drops its menus, which also takes down the bar.
  shell.navigate_away(page.label, page.token);
  EXPECT_FALSE(window->menu_bar);
  ASSERT_TRUE(window->popup);
  // The fake window still holds the popup and its callback, so a late choice must be harmless once
  // the menu is gone.
  window->popup->chosen("save");
  EXPECT_TRUE(shell.emitted_to_documents.empty());
  EXPECT_EQ(call_from(page, "shell:menu.popup", with_id(id)), fail(shell::unknown_resource(1)));
}

TEST_F(MenuCommands, RefusesWhatCannotBeShown) {
  // Ids are shared by all documents and kinds of resource: this menu is 1, the other page's 2 and
  // the image 3. The expected errors below rely on that.
  const std::string id = create();
  const std::string theirs = create(file_menu, other_page);
  const auto image = resources.table().add(page, std::make_shared<shell::Image>());
  // A foreign menu, an image's id and an unused id all get the same "unknown" error. 2147483648 is
  // one more than the largest signed 32-bit number, so it decodes as unsigned but is refused as a
  // position, while -1 already fails to decode.
  const struct {
    std::string name, args, error;
  } cases[] = {
      {"shell:menu.popup", with_id(theirs), shell::unknown_resource(2)},
      {"shell:menu.set_items", with_id(theirs, R"(,"items":[])"), shell::unknown_resource(2)},
      {"shell:menu.set_as_window_menu", with_id(std::to_string(image)), shell::unknown_resource(image)},
      {"shell:menu.set_item", with_id("99", R"(,"item":"save","changes":{})"), shell::unknown_resource(99)},
      {"shell:menu.popup", "{}", fakes::missing_key("id", "shell:menu.popup")},
      {"shell:menu.create", "{}", "items must be an array of menu items"},
      {"shell:menu.create", R"({"items":[{"text":"No id"}]})", "items[0]: missing id"},
      {"shell:menu.set_items", with_id(id, R"(,"items":[{"id":"a","text":"A"},{"id":"a","text":"B"}])"),
       "duplicate menu item id `a`"},
      {"shell:menu.set_item", with_id(id, R"(,"item":"nope","changes":{})"), "menu item id `nope` not found"},
      {"shell:menu.set_item", with_id(id, R"(,"item":"save","changes":{"enabled":1})"),
       "changes.enabled must be a boolean"},
      {"shell:menu.popup", with_id(id, R"(,"x":5)"), "a popup's position needs both `x` and `y`"},
      {"shell:menu.popup", with_id(id, R"(,"x":5,"y":2147483648)"), "`y` is outside the window"},
      {"shell:menu.popup", with_id(id, R"(,"x":-1,"y":0)"),
       fakes::invalid_args("x", "shell:menu.popup", "invalid type: number `-1`, expected an unsigned integer")},
  };
  for (const auto& c : cases) EXPECT_EQ(call_from(page, c.name, c.args), fail(c.error)) << c.name << " " << c.args;
  EXPECT_EQ(call_from(page, "shell:menu.set_items", with_id(id, R"(,"items":{})")),
            fail("items must be an array of menu items"));
  // Checked after the whole run of refusals, including the duplicate ids and the wrong change
  // type, both of which were aimed at this menu.
  EXPECT_EQ(resources.table().get<MenuResource>(page, 1)->model(), model(file_menu))
      << "a refused change leaves the menu as it was";
  EXPECT_FALSE(window->popup);

  // Showing needs the caller's window; describing does not.
  const platform::CallingDocument windowless{"", "tool", ""};
  // The caller has no window label, and the command is reported as not found before the id
  // matters: this menu belongs to `page`, yet the error is not about an unknown resource.
  EXPECT_EQ(call_from(windowless, "shell:menu.popup", with_id(id)), fail("Command shell:menu.popup not found"));
  // Ids 1 to 3 were taken above, so 4 also shows that the refused creations used up none.
  EXPECT_EQ(create(R"([])", windowless), "4");
}

}  // namespace
}  // namespace veltro::app
