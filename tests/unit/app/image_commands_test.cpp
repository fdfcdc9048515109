// Images from the page: made from PNG data or pixels, read back by their own document only.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "base/json_out.h"
#include "invalid_args.h"
#include "png_bytes.h"
#include "shell/image.h"

namespace veltro::app {
namespace {

// Gives the image tests a way to call commands as one of two documents. An image is made by one
// document, and the id in the answer is then used to read it, to try it from the other document
// and to close it.
class ImageCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  Answer from(const platform::CallingDocument& caller, std::string_view name, const std::string& args) {
    return call_from(caller, name, args);
  }
  // Both documents have the same window label and address and differ only in their token, so a
  // refusal to `other` can only come from the token.
  const platform::CallingDocument page{"main", "a", "http://localhost:3000/"};
  const platform::CallingDocument other{"main", "b", "http://localhost:3000/"};
};

TEST_F(ImageCommands, AnImageIsMadeFromPngOrPixelsAndReadBack) {
  // Two RGBA pixels, 1 x 2 x 4 = 8 bytes. The half-transparent green would come back as
  // 0,128,0,128 if colours were multiplied by alpha on the way.
  const std::vector<std::uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128};
  const auto png = fakes::png_bytes(1, 2, PNG_FORMAT_RGBA, pixels.data());
  const struct {
    const char* name;
    std::string args;
  } makers[] = {
      {"shell:image.from_png", R"({"bytes":)" + json::byte_array(png) + "}"},
      {"shell:image.from_rgba", R"({"width":1,"height":2,"rgba":)" + json::byte_array(pixels) + "}"},
  };
  for (const auto& maker : makers) {
    // The answer is the id as JSON number text, so it can be placed in the next arguments as it
    // is.
    auto id = from(page, maker.name, maker.args);
    ASSERT_TRUE(id) << maker.name << ": " << id.error();
    const std::string of_it = R"({"id":)" + *id + "}";
    EXPECT_EQ(from(page, "shell:image.size", of_it), R"({"width":1,"height":2})") << maker.name;
    EXPECT_EQ(from(page, "shell:image.rgba", of_it), "[255,0,0,255,0,255,0,128]") << maker.name;
    const std::string unknown = shell::unknown_resource(std::stoull(*id));
    // Asked while the image still exists: another document gets the same error as for an id that
    // was never given out.
    for (const char* read : {"shell:image.size", "shell:image.rgba"})
      EXPECT_EQ(from(other, read, of_it), fail(unknown)) << read;
    EXPECT_EQ(from(page, "shell:resources.close", of_it), "null");
    EXPECT_EQ(from(page, "shell:image.size", of_it), fail(unknown));
  }
}

TEST_F(ImageCommands, RefusalsNameTheirCause) {
  using fakes::invalid_args;
  const std::string png = "shell:image.from_png", rgba = "shell:image.from_rgba", size = "shell:image.size";
  // An empty `error` marks the case where only the start of the message is checked. In the
  // zero-width case the empty pixel list has the right length, 0 x 1 x 4 = 0, so only the size
  // check can refuse it.
  const struct {
    std::string name, args, error;
  } cases[] = {
      {png, "{}", fakes::missing_key("bytes", png)},
      {png, R"({"bytes":[1,2,3]})", ""},  // the decoder's text, which starts "invalid PNG: "
      {png, R"({"bytes":"iVBORw0KGgo="})",
       invalid_args("bytes", png, "invalid type: string, expected an array of bytes")},
      {rgba, R"({"width":1,"rgba":[0,0,0,0]})", fakes::missing_key("height", rgba)},
      {rgba, R"({"width":1,"height":1,"rgba":[0,0,0]})", "RGBA pixels of 1x1 take 4 bytes, not 3"},
      {rgba, R"({"width":0,"height":1,"rgba":[]})", "an image needs a width and a height of at least 1"},
      {size, R"({"id":99})", shell::unknown_resource(99)},
      {size, R"({"id":true})", invalid_args("id", size, "invalid type: boolean, expected an unsigned integer")},
  };
  for (const auto& c : cases) {
    auto answer = from(page, c.name, c.args);
    ASSERT_FALSE(answer) << c.name << " " << c.args;
    if (c.error.empty()) {
      EXPECT_TRUE(answer.error().starts_with("invalid PNG: ")) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), c.error) << c.name << " " << c.args;
    }
  }
  // Ids start at 1, so an image made by any of the refused calls would be found here.
  EXPECT_TRUE(resources.table().get<shell::Image>(page, 1) == nullptr);  // nothing was made
}

}  // namespace
}  // namespace veltro::app
