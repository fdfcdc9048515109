// The shell operations of the command registry over a test shell: events and links.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "invalid_args.h"

namespace veltro::app {
namespace {

// Sends JSON requests through the registry and checks what they leave in the test shell: the
// emitted events, the set of listened events, and the links it is given to answer with. The
// constructor registers a window under `main`, which listening needs, as it is kept by window
// label. A refused request must leave that record as it was, so the tests look at it again after
// the errors.
class ShellCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  ShellCommands() { shell.windows["main"] = std::make_shared<fakes::FakeWindow>(); }
};

TEST_F(ShellCommands, EmitPassesThePayloadOnAsCompactJson) {
  EXPECT_EQ(call("shell:event.emit", R"({"event":"a","payload":{ "n" : [1, 2] }})"), "null");
  EXPECT_EQ(call("shell:event.emit", R"({"event":"b"})"), "null");
  EXPECT_EQ(call("shell:event.emit_to", R"({"target":"main","event":"c","payload":"x"})"), "null");
  using Event = fakes::TestShell::Event;
  // The spaces inside the payload are gone, a missing payload becomes `null`, and a string keeps
  // its quotes. The last field is the target, set only by `emit_to`.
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
  // Two listens and one unlisten leave `b`. No window is registered as `popup`, so the listen from
  // there is refused as an unknown command, and the set stays the same.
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
