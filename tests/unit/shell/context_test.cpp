/*
 * Checks the context that build_context() assembles from the build settings and the permission
 * sets: built-in files, identity and main window in one object. Building can fail, so the tests
 * look at the result before they use its parts. Two tests go around the context: damaged data is
 * handed straight to the file loader, and the default icon is fetched by a free function.
 */
#include "shell/context.h"

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "file_contents.h"

namespace veltro::shell {
namespace {

TEST(BuiltinFiles, ExactPathsYieldTheDecompressedFiles) {
  auto context = build_context(build_settings(), app::permission_sets());
  ASSERT_TRUE(context.has_value()) << context.error();
  struct Case {
    std::string_view path;
    const char* source;
    std::string_view mime_type;
  };
  for (auto [path, source, mime] : {Case{"/index.html", VELTRO_TEST_INDEX_HTML, "text/html"},
                                    Case{"/logos/logo-dark.png", VELTRO_TEST_LOGO_PNG, "image/png"},
                                    Case{"/unreachable.html", VELTRO_TEST_UNREACHABLE_HTML, "text/html"}}) {
    // The pointer leads into the context, which therefore has to outlive it.
    const auto* file = context->files.find(path);
    ASSERT_NE(file, nullptr) << path;
    auto expected = fakes::file_contents(source);
    ASSERT_FALSE(expected.empty()) << source;
    // The size is compared first because a differing length is easier to read in a failure than
    // two whole files.
    EXPECT_EQ(file->bytes.size(), expected.size()) << path;
    EXPECT_EQ(file->bytes, expected) << path;
    EXPECT_EQ(file->mime_type, mime);
  }
}

TEST(BuiltinFiles, AnyOtherPathIsAbsent) {
  auto context = build_context(build_settings(), app::permission_sets());
  ASSERT_TRUE(context.has_value());
  // These must be absent from the assembled context too, so building it adds no aliases such as
  // "/" for the index page.
  for (auto path : {"", "/", "index.html", "/index.html/", "/INDEX.HTML", "/logos/", "/logos/logo-dark.png?x",
                    "/../index.html", "/logos/../index.html", "/favicon.ico"}) {
    EXPECT_EQ(context->files.find(path), nullptr) << path;
  }
}

TEST(BuiltinFiles, StartPageAndLogoKeepTheirContent) {
  auto context = build_context(build_settings(), app::permission_sets());
  ASSERT_TRUE(context.has_value());
  const auto& page = context->files.find("/index.html")->bytes;
  auto target = "https://" + std::string(build_settings().app_host) + "/";
  EXPECT_NE(page.find("content=\"0; url=" + target + "\""), std::string::npos);
  EXPECT_NE(page.find("location.replace(\"" + target + "\")"), std::string::npos);
  EXPECT_NE(page.find("role=\"status\" aria-label=\"Loading\""), std::string::npos);
  EXPECT_NE(page.find(">Open Veltro</a>"), std::string::npos);
  EXPECT_NE(page.find("<title>Veltro</title>"), std::string::npos);
  // PNG signature, then IHDR: 958 x 185, 8-bit, colour type 6 (RGBA).
  const auto& logo = context->files.find("/logos/logo-dark.png")->bytes;
  // This guards the fixed offsets used below, the highest of which is 25.
  ASSERT_GE(logo.size(), 26u);
  EXPECT_EQ(logo.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // PNG stores numbers with the highest byte first. The height 185 is 00 00 00 B9; B9 is above 7F,
  // so without the uint8_t cast a signed char would make it negative.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(logo[at])) << 24) | (std::uint32_t(std::uint8_t(logo[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(logo[at + 2])) << 8) | std::uint8_t(logo[at + 3]);
  };
  EXPECT_EQ(be32(16), 958u);
  EXPECT_EQ(be32(20), 185u);
  // Bit depth and colour type are the single bytes that follow the height, at 20 + 4 and the one
  // after.
  EXPECT_EQ(logo[24], 8);
  EXPECT_EQ(logo[25], 6);
}

TEST(BuiltinFiles, DamagedDataFailsToLoad) {
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  const CompressedFile files[] = {{"/x", "text/plain", garbage, 10}};
  // build_context() takes no file data, so a broken table can only be tried by calling the loader
  // directly.
  auto loaded = BuiltinFiles::load(files);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "built-in file /x is damaged");
}

TEST(Config, IdentityAndWindow) {
  auto context = build_context(build_settings(), app::permission_sets());
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->identity.product_name, "Veltro");
  EXPECT_EQ(context->identity.version, "0.1.0");
  EXPECT_EQ(context->identity.bundle_id, build_settings().bundle_id);
  // A reference into the context, valid as long as the context itself.
  const auto& window = context->window;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Veltro");
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 840);
  // One sum covers four channels: if each is at most 255, any lower value would leave the total
  // under 1020.
  EXPECT_EQ(window.background.red + window.background.green + window.background.blue + window.background.alpha,
            4 * 255);
  EXPECT_FALSE(window.centered);
  EXPECT_TRUE(window.resizable && window.decorated && window.visible && window.focused && window.file_drop);
  EXPECT_FALSE(window.zoom_hotkeys);
  // The start page follows the build: the local development server if the flag is set, otherwise
  // the built-in index page.
  EXPECT_EQ(window.url, build_settings().dev_server ? "http://localhost:3000/" : "veltro-app://localhost/index.html");
}

TEST(Config, DefaultIconIsTheRawRgbaOfTheSmallIcon) {
  const auto& pixels = default_icon_rgba();
  auto expected = fakes::file_contents(VELTRO_TEST_ICON_RGBA);
  // Equal, known sizes are required before the comparison, which is given no end for expected and
  // would run past a shorter file.
  ASSERT_EQ(pixels.size(), 4096u);
  ASSERT_EQ(expected.size(), 4096u);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expected.begin(),
                         [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
  // Corners are transparent (rounded square), the centre is opaque.
  EXPECT_EQ(pixels[3], 0);
  // The index is (row * 32 + column) * 4 for the pixel, plus 3 for alpha, the last of its four
  // bytes.
  EXPECT_EQ(pixels[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace veltro::shell
