// Menus as pages build and change them: what is accepted, how it reads back, and the refusals with
// their texts.
#include "app/menu_json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/menu.h"

namespace veltro::app {
namespace {

using shell::find_menu_item;

// The menu of `shell:menu.create` with these items, its arguments checked first as the table does.
Result<platform::Menu> menu_from_json(std::string_view items) {
  // The items go in as raw text, so a case can pass a wrong shape or broken JSON. For `[` the text
  // becomes `{"items":[}`, and the closing brace stands at byte 10 counted from zero, the place
  // the refusal names.
  CommandArgs args("shell:menu.create", R"({"items":)" + std::string(items) + "}");
  if (auto checked = args.check(); !checked) return fail(checked.error());
  return read_menu(args);
}

// The change `shell:menu.set_item` makes with these changes.
Status change_menu_item(platform::Menu& menu, std::string_view id, std::string_view changes) {
  // This helper takes the changes as text, while the function under test takes checked arguments.
  // Both have the same name, so the call below is qualified to reach the one declared directly in
  // `app`.
  CommandArgs args("shell:menu.set_item", R"({"changes":)" + std::string(changes) + "}");
  if (auto checked = args.check(); !checked) return fail(checked.error());
  return app::change_menu_item(menu, id, args);
}

// A menu `levels` deep: one leaf inside `levels - 1` submenus. `nested(1)` is the leaf's list
// alone, and `nested(3)` wraps it twice.
std::string nested(std::size_t levels) {
  std::string json = R"([{"id":"leaf","text":"Leaf"}])";
  // Counting starts at 1 because the leaf's own list is already the first level.
  for (std::size_t level = 1; level < levels; ++level) json = R"([{"text":"More","items":)" + json + "}]";
  return json;
}

TEST(Menu, BuildsItemsSeparatorsAndSubmenus) {
  auto menu = menu_from_json(R"([
    {"id":"open","text":"Open…","accelerator":"ctrl+o"},
    {"separator":true},
    {"id":"wrap","text":"Wrap lines","checked":false,"enabled":false},
    {"text":"Recent","items":[{"id":"recent-1","text":"notes.txt"}]},
    {"id":"tools","text":"Tools","items":[]}
  ])");
  ASSERT_TRUE(menu) << menu.error();
  ASSERT_EQ(menu->items.size(), 5u);
  const platform::MenuItem& open = menu->items[0];
  EXPECT_EQ(open.id, "open");
  EXPECT_EQ(open.text, "Open…");
  EXPECT_TRUE(open.enabled);
  EXPECT_FALSE(open.checked);
  // The modifier is matched in lower case too, and the key is stored in upper case: `ctrl+o` reads
  // back as ctrl with `O`.
  EXPECT_EQ(open.accelerator, (platform::Accelerator{.ctrl = true, .key = "O"}));
  EXPECT_TRUE(menu->items[1].separator);
  EXPECT_EQ(menu->items[2].checked, false);
  EXPECT_FALSE(menu->items[2].enabled);
  EXPECT_TRUE(menu->items[3].has_submenu);
  EXPECT_EQ(menu->items[3].submenu.at(0).id, "recent-1");
  EXPECT_TRUE(menu->items[4].has_submenu);  // an empty submenu is still one
  EXPECT_TRUE(menu->items[4].submenu.empty());
  // Comparing addresses shows that the search goes down into submenus and returns the item inside
  // this menu, not a copy.
  EXPECT_EQ(find_menu_item(*menu, "recent-1"), &menu->items[3].submenu[0]);
  EXPECT_EQ(find_menu_item(*menu, "nope"), nullptr);
  EXPECT_EQ(find_menu_item(*menu, ""), nullptr);  // the submenu without an id is not found by ""
}

// Of two equal keys (escapes resolved) the first is read and the later one passed over, whatever it holds.
TEST(Menu, ReadsTheFirstOfEqualKeys) {
  const struct {
    std::string json;
    platform::MenuItem item;
  } cases[] = {
      {R"([{"id":"a","text":"first","text":"second"}])", {.id = "a", .text = "first"}},
      {R"([{"id":"a","i\u0064":"b","text":"A"}])", {.id = "a", .text = "A"}},
      {R"([{"id":"a","text":"A","enabled":false,"enabled":"yes","checked":null,"checked":true}])",
       {.id = "a", .text = "A", .enabled = false}},
      {R"([{"text":"S","items":[{"id":"a","text":"A"}],"items":[{"id":"b","text":"B"}]}])",
       {.text = "S", .has_submenu = true, .submenu = {{.id = "a", .text = "A"}}}},
  };
  for (const auto& c : cases) {
    auto menu = menu_from_json(c.json);
    ASSERT_TRUE(menu) << c.json << ": " << menu.error();
    // Whole items are compared, so fields a case does not name must hold their defaults, and there
    // must be exactly one item.
    EXPECT_EQ(menu->items, std::vector{c.item}) << c.json;
  }
  // Changes follow the same rule: `5` and `1` have the wrong types for `text` and `enabled`, yet
  // they are passed over because a good value came first.
  platform::Menu menu = menu_from_json(R"([{"id":"save","text":"Save"}])").value();
  ASSERT_TRUE(change_menu_item(menu, "save", R"({"text":"Save as","text":5,"enabled":false,"enabled":1})"));
  EXPECT_EQ(menu.items[0], (platform::MenuItem{.id = "save", .text = "Save as", .enabled = false}));
}

TEST(Menu, RefusesWhatCannotBeShown) {
  // Field errors give the path of the field, such as `items[0].text`, while duplicate ids and bad
  // accelerators are named by their value. The nested case is one level too deep: the ninth list
  // lies under eight `items[0]` steps, which is the path in its error.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "items must be an array of menu items"},
      {"[1]", "items[0] must be an object"},
      // Text that is not JSON never reaches the menu: the arguments' check refuses it first.
      {"[", "invalid args for command `shell:menu.create`: malformed JSON: expected a value at byte 10"},
      {R"([{"text":"No id"}])", "items[0]: missing id"},
      {R"([{"id":"a"}])", "items[0]: missing text"},
      {R"([{"id":"a","text":1}])", "items[0].text must be a string"},
      {R"([{"id":"a","text":"A","enabled":"yes"}])", "items[0].enabled must be a boolean"},
      {R"([{"id":"a","text":"A","colour":"red"}])", "items[0].colour: unknown field"},
      // Of two equal keys the first is read, as for every argument: a later good value does not mend it.
      {R"([{"id":"a","text":1,"text":"A"}])", "items[0].text must be a string"},
      {R"([{"separator":true,"text":"A"}])", "items[0]: a separator has no other fields"},
      {R"([{"text":"Sub","checked":true,"items":[]}])", "items[0]: a submenu has no checked state or accelerator"},
      {R"([{"text":"Sub","items":{}}])", "items[0].items must be an array of menu items"},
      {R"([{"id":"a","text":"A"},{"text":"S","items":[{"id":"a","text":"again"}]}])", "duplicate menu item id `a`"},
      {R"([{"id":"a","text":"A","accelerator":"Hyper+A"}])", "invalid accelerator `Hyper+A`: unknown modifier `Hyper`"},
      {"[{\"id\":\"" + std::string(max_menu_text + 1, 'x') + "\",\"text\":\"A\"}]",
       "items[0].id is longer than 1000 bytes"},
      {nested(max_menu_depth + 1),
       "menu nested deeper than 8 levels at "
       "items[0].items[0].items[0].items[0].items[0].items[0].items[0].items[0].items"},
  };
  for (const auto& [json, error] : cases) {
    auto menu = menu_from_json(json);
    ASSERT_FALSE(menu) << json;
    EXPECT_EQ(menu.error(), error) << json;
  }
  // Together with the refusal of one level more, this fixes the limit exactly.
  EXPECT_TRUE(menu_from_json(nested(max_menu_depth))) << "the deepest menu allowed";
}

// The limit holds for the whole tree, not for each list.
TEST(Menu, CountsItemsAtEveryLevel) {
  std::string half = "[";
  // Separators need no id, so hundreds of them can stand together without a duplicate id being
  // refused first.
  for (std::size_t i = 0; i < max_menu_items / 2; ++i) half += (i ? "," : "") + std::string(R"({"separator":true})");
  half += "]";
  // The submenu's own entry is one item more than the two halves.
  auto menu = menu_from_json(R"([{"text":"A","items":)" + half + R"(},{"text":"B","items":)" + half + "}]");
  // With the limit of 1000 named in the error, two halves of 500 and their two submenu entries
  // make 1002, though no single list holds more than 500.
  ASSERT_FALSE(menu);
  EXPECT_EQ(menu.error(), "menu has more than 1000 items");
  // One submenu with its half is 501 items and passes, so the refusal above comes from the total.
  EXPECT_TRUE(menu_from_json(R"([{"text":"A","items":)" + half + "}]"));
}

TEST(Menu, ChangesOneItemOrNothing) {
  auto built = menu_from_json(
      R"([{"id":"save","text":"Save","accelerator":"Ctrl+S"},{"id":"view","text":"View","items":[{"id":"dark","text":"Dark","checked":true}]}])");
  ASSERT_TRUE(built);
  platform::Menu menu = *built;
  // Null takes the accelerator away, whereas a field left out of the changes stays as it is.
  ASSERT_TRUE(change_menu_item(menu, "save", R"({"text":"Save as","enabled":false,"accelerator":null})"));
  EXPECT_EQ(menu.items[0].text, "Save as");
  EXPECT_FALSE(menu.items[0].enabled);
  EXPECT_FALSE(menu.items[0].accelerator);
  // The id alone reaches an item inside a submenu.
  ASSERT_TRUE(change_menu_item(menu, "dark", R"({"checked":null})"));
  EXPECT_FALSE(menu.items[1].submenu[0].checked);

  // Taken after the accepted changes, so each refusal is measured against the menu as it stands
  // now.
  const platform::Menu before = menu;
  // Two cases put a good `text` before the field that is refused. Code that applied fields as it
  // read them would leave `X` or `Look` behind, so all the changes have to be checked before the
  // item is touched.
  const std::tuple<std::string_view, std::string_view, std::string_view> refused[] = {
      {"missing", R"({"text":"X"})", "menu item id `missing` not found"},
      {"save", R"({"text":"X","enabled":1})", "changes.enabled must be a boolean"},
      {"save", R"({"id":"other"})", "changes.id: unknown field"},
      {"save", R"({"items":[]})", "changes.items: unknown field"},
      {"save", R"({"accelerator":"Ctrl+Nope"})", "invalid accelerator `Ctrl+Nope`: unknown key `Nope`"},
      {"save", "[]", "changes must be an object"},
      {"view", R"({"checked":true})", "a submenu has no checked state or accelerator"},
      {"view", R"({"text":"Look","accelerator":"Ctrl+L"})", "a submenu has no checked state or accelerator"},
  };
  for (auto [id, changes, error] : refused) {
    auto changed = change_menu_item(menu, id, changes);
    ASSERT_FALSE(changed) << changes;
    EXPECT_EQ(changed.error(), error);
    EXPECT_EQ(menu, before) << "a refused change leaves the menu as it was: " << changes;
  }
}

}  // namespace
}  // namespace veltro::app
