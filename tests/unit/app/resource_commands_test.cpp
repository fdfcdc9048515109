// Closing a resource from the page: only its document may.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "invalid_args.h"
#include "shell/image.h"

namespace veltro::app {
namespace {

// Checks closing a resource by the id its table gave out: it works once, for the document that
// added it, and an id that is missing, a string or negative is refused with its own error text.
class ResourceCommands : public ::testing::Test, protected fakes::AppFixture {};

TEST_F(ResourceCommands, OnlyTheCreatingDocumentClosesAResource) {
  const platform::CallingDocument owner{"main", "a", "http://localhost:3000/"};
  const platform::CallingDocument other{"main", "b", "http://localhost:3000/"};
  const auto id = resources.table().add(owner, std::make_shared<shell::Image>());
  const std::string args = R"({"id":)" + std::to_string(id) + "}";
  const std::string unknown = shell::unknown_resource(id);

  // The other document tries while the image is still open, so its refusal is about ownership: the
  // two callers differ only in `a` and `b`. It reads the same as the answer for an id already
  // closed, below.
  EXPECT_EQ(call_from(other, "shell:resources.close", args), fail(unknown));
  EXPECT_EQ(call_from(owner, "shell:resources.close", args), "null");
  EXPECT_EQ(resources.table().get<shell::Image>(owner, id), nullptr);
  EXPECT_EQ(call_from(owner, "shell:resources.close", args), fail(unknown));
}

TEST_F(ResourceCommands, RefusesAnIdThatIsNotOne) {
  const std::string close = "shell:resources.close";
  using fakes::invalid_args;
  const struct {
    std::string args, error;
  } cases[] = {
      {"{}", fakes::missing_key("id", close)},
      {R"({"id":"1"})", invalid_args("id", close, "invalid type: string, expected an unsigned integer")},
      {R"({"id":-1})", invalid_args("id", close, "invalid type: number `-1`, expected an unsigned integer")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(close, c.args), fail(c.error)) << c.args;
}

}  // namespace
}  // namespace veltro::app
