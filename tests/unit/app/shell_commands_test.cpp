// The shell operations of the command registry over a test shell: events, links and the calling window.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "invalid_args.h"

namespace veltro::app {
namespace {

class ShellCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  ShellCommands() {
    window->title_text = "Veltro \"desk\"";
    window->inner = {800, 600};
    window->outer = {820, 640};
    window->at = {-5, 30};
    window->focused = true;
    window->visible = true;
    window->scale = 2;
    shell.windows["main"] = window;
  }

  std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>();
};

TEST_F(ShellCommands, AnswerTheCallingWindowsState) {
  const struct {
    const char* name;
    const char* answer;
  } cases[] = {
      {"shell:window.title", R"("Veltro \"desk\"")"},
      {"shell:window.inner_size", R"({"width":800,"height":600})"},
      {"shell:window.outer_size", R"({"width":820,"height":640})"},
      {"shell:window.inner_position", R"({"x":-5,"y":30})"},
      {"shell:window.outer_position", R"({"x":-5,"y":30})"},
      {"shell:window.is_maximized", "false"},
      {"shell:window.is_minimized", "false"},
      {"shell:window.is_focused", "true"},
      {"shell:window.is_visible", "true"},
      {"shell:window.scale_factor", "2.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name), c.answer) << c.name;
  EXPECT_EQ(call("shell:window.toggle_maximize"), "null");
  EXPECT_EQ(call("shell:window.is_maximized"), "true");
  EXPECT_EQ(call("shell:webview.toggle_devtools"), "null");
  EXPECT_EQ(window->devtools_toggles, 1);
}

// Without a window (the command-line tool) the window operations are unknown; the rest still answer.
TEST_F(ShellCommands, WindowOperationsNeedTheCallersWindow) {
  for (const char* name : {"shell:window.title", "shell:window.toggle_maximize", "shell:webview.toggle_devtools"})
    EXPECT_EQ(call(name, "{}", "popup"), fail("Command " + std::string(name) + " not found")) << name;
  EXPECT_EQ(call("shell:app.name", "{}", "popup"), R"("Veltro")");
  EXPECT_FALSE(window->maximized);
}

TEST_F(ShellCommands, EmitPassesThePayloadOnAsCompactJson) {
  EXPECT_EQ(call("shell:event.emit", R"({"event":"a","payload":{ "n" : [1, 2] }})"), "null");
  EXPECT_EQ(call("shell:event.emit", R"({"event":"b"})"), "null");
  EXPECT_EQ(call("shell:event.emit_to", R"({"target":"main","event":"c","payload":"x"})"), "null");
  using Event = fakes::TestShell::Event;
  EXPECT_EQ(shell.emitted,
            (std::vector<Event>{
                {"a", R"({"n":[1,2]})", std::nullopt}, {"b", "null", std::nullopt}, {"c", R"("x")", "main"}}));
}

TEST_F(ShellCommands, EmitArgumentsUseTheCommandTexts) {
  EXPECT_EQ(call("shell:event.emit", R"({"payload":1})"), fail(fakes::missing_key("event", "shell:event.emit")));
  EXPECT_EQ(call("shell:event.emit_to", R"({"event":"e"})"), fail(fakes::missing_key("target", "shell:event.emit_to")));
  EXPECT_EQ(call("shell:event.emit", R"({"event":5})"),
            fail(fakes::invalid_args("event", "shell:event.emit", "invalid type: number `5`, expected a string")));
  EXPECT_TRUE(shell.emitted.empty());
}

// Listening belongs to the calling document, so it needs the caller's window like the window operations.
TEST_F(ShellCommands, ListeningIsKeptPerCallingWindowAndEvent) {
  EXPECT_EQ(call("shell:event.listen", R"({"event":"a"})"), "null");
  EXPECT_EQ(call("shell:event.listen", R"({"event":"b"})"), "null");
  EXPECT_EQ(call("shell:event.unlisten", R"({"event":"a"})"), "null");
  using Listening = std::set<std::pair<std::string, std::string>>;
  EXPECT_EQ(shell.listening, (Listening{{"main", "b"}}));
  EXPECT_EQ(call("shell:event.listen", R"({"event":"c"})", "popup"), fail("Command shell:event.listen not found"));
  EXPECT_EQ(call("shell:event.listen", "{}"), fail(fakes::missing_key("event", "shell:event.listen")));
  EXPECT_EQ(shell.listening, (Listening{{"main", "b"}}));
}

TEST_F(ShellCommands, DeepLinksAreNullUntilTheApplicationIsOpenedWithSome) {
  EXPECT_EQ(call("shell:deep_link.get_current"), "null");
  shell.links = std::vector<std::string>{"veltro://a", "veltro://b?c=\"d\""};
  EXPECT_EQ(call("shell:deep_link.get_current"), R"(["veltro://a","veltro://b?c=\"d\""])");
}

}  // namespace
}  // namespace veltro::app
