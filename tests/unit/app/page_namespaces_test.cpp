/*
 * Checks how command names become the groups and methods that a page script calls. `page_group`
 * takes the group out of a command name, and `page_namespaces` gives the whole mapping as JSON
 * text. `parsed_namespaces` reads that text into nested maps for the last two tests. One of them
 * compares the maps with the command rows in both directions, and the other holds a list of names
 * to the commands they call.
 */
#include <gtest/gtest.h>
#include <simdjson.h>

#include <map>
#include <string>

#include "app/command_table.h"

namespace veltro::app {
namespace {

// After `shell:` the group ends at the dot, and an underscore goes while the letter after it is
// raised, so `deep_link` gives `deepLink`. A leading underscore raises nothing. For
// `notification:` the part before the colon is the group, and a name without a colon has none.
TEST(PageGroupTest, GroupIsTheNamesGroupInLowerCamelCase) {
  const struct {
    std::string_view name, group;
  } cases[] = {
      {"shell:app.name", "app"},
      {"shell:deep_link.get_current", "deepLink"},
      {"shell:some_long_group.op", "someLongGroup"},
      {"shell:webview.toggle_devtools", "webview"},
      {"shell:_lead.op", "lead"},
      {"notification:is_permission_granted", "notification"},
      {"notification:notify", "notification"},
      {"audio_start_recording", ""},
      {"notification_permission_granted", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(page_group(c.name), c.group) << c.name;
}

// {group: {method: command}} as the page script reads it; a method named twice in a group fails the test.
std::map<std::string, std::map<std::string, std::string>> parsed_namespaces() {
  std::map<std::string, std::map<std::string, std::string>> groups;
  const std::string text = page_namespaces();
  // Parsed elements point into the parser's memory, so names and commands are copied into strings
  // before it is destroyed.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(text).get(root)) {
    ADD_FAILURE() << simdjson::error_message(error) << ": " << text;
    return groups;
  }
  for (auto [group, methods] : simdjson::dom::object(root)) {
    // This has to come before the `[]` below, which would create the group and hide a repeat.
    EXPECT_FALSE(groups.contains(std::string(group))) << group;
    auto& space = groups[std::string(group)];
    for (auto [method, command] : simdjson::dom::object(methods)) {
      EXPECT_TRUE(space.emplace(std::string(method), std::string(std::string_view(command))).second)
          << group << "." << method << " twice";
    }
  }
  return groups;
}

// Every row with a script name reaches the page under its group, and nothing else does.
TEST(PageNamespacesTest, OffersEveryScriptedRowOnceUnderItsGroup) {
  auto groups = parsed_namespaces();
  std::size_t scripted = 0;
  for (const auto& set : permission_sets()) {
    for (auto name : set.commands) {
      const Command* row = find_command(name);
      ASSERT_NE(row, nullptr) << name;
      // Rows without a script name are not offered to pages, so they do not count.
      if (row->script.empty()) continue;
      ++scripted;
      const std::string group = page_group(name);
      ASSERT_FALSE(group.empty()) << name << " has a script name but no page group";
      EXPECT_EQ(groups[group][std::string(row->script)], name);
    }
  }
  // Each scripted row was found above, so equal totals mean that nothing else is offered. A
  // scripted command listed in two permission sets would be counted twice and break the match.
  std::size_t offered = 0;
  for (const auto& [group, methods] : groups) {
    EXPECT_FALSE(methods.empty()) << group;
    offered += methods.size();
  }
  EXPECT_EQ(offered, scripted);
}

// The names pages already call keep calling the same rows.
TEST(PageNamespacesTest, KeepsThePageNamesOfTheExistingRows) {
  const struct {
    std::string group, method, command;
  } cases[] = {
      {"app", "getName", "shell:app.name"},
      {"app", "getVersion", "shell:app.version"},
      {"app", "getIdentifier", "shell:app.identifier"},
      {"deepLink", "getCurrent", "shell:deep_link.get_current"},
      {"window", "title", "shell:window.title"},
      {"window", "innerSize", "shell:window.inner_size"},
      {"window", "outerSize", "shell:window.outer_size"},
      {"window", "innerPosition", "shell:window.inner_position"},
      {"window", "outerPosition", "shell:window.outer_position"},
      {"window", "isMaximized", "shell:window.is_maximized"},
      {"window", "isMinimized", "shell:window.is_minimized"},
      {"window", "isFocused", "shell:window.is_focused"},
      {"window", "isVisible", "shell:window.is_visible"},
      {"window", "scaleFactor", "shell:window.scale_factor"},
      {"window", "toggleMaximize", "shell:window.toggle_maximize"},
      {"webview", "toggleDevtools", "shell:webview.toggle_devtools"},
      {"notification", "isPermissionGranted", "notification:is_permission_granted"},
      {"notification", "requestPermission", "notification:request_permission"},
  };
  auto groups = parsed_namespaces();
  // A missing name yields an empty string through `[]`, so it fails as a mismatch and the loop
  // goes on.
  for (const auto& c : cases) EXPECT_EQ(groups[c.group][c.method], c.command) << c.group << "." << c.method;
}

}  // namespace
}  // namespace veltro::app
