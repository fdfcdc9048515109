// What the page learns about the application: its identity, how it was installed and its versions.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace veltro::app {
namespace {

class AppCommands : public ::testing::Test, protected fakes::AppFixture {};

TEST_F(AppCommands, AnswerTheApplicationsIdentity) {
  EXPECT_EQ(call("shell:app.name"), R"("Veltro")");
  EXPECT_EQ(call("shell:app.version"), R"("0.1.0")");
  EXPECT_EQ(call("shell:app.identifier"), R"("example.veltro.desktop")");
  EXPECT_EQ(call("shell:app.supports_multiple_windows"), "true");
}

TEST_F(AppCommands, TheShellVersionIsOursAndTheWebEnginesWhenThereIsOne) {
  EXPECT_EQ(call("shell:app.shell_version"), R"({"shell":"0.1.0","webkitgtk":"2.44.1"})");
  shell.engine_version = std::nullopt;
  EXPECT_EQ(call("shell:app.shell_version"), R"({"shell":"0.1.0","webkitgtk":null})");
}

TEST(AppBundleType, FromWhereTheExecutableLives) {
  const struct {
    std::filesystem::path executable;
    const char* answer;
  } cases[] = {
      {fakes::bundled_executable, R"("package")"},
      {fakes::unbundled_executable, R"("build_tree")"},
      {{}, R"("build_tree")"},  // the shell cannot tell where it is
  };
  for (const auto& c : cases) {
    fakes::AppFixture app(c.executable);
    EXPECT_EQ(app.call("shell:app.bundle_type"), c.answer) << c.executable;
  }
}

}  // namespace
}  // namespace veltro::app
