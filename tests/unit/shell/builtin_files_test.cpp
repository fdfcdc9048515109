/*
 * Checks the files built into the program: load() unpacks the compressed table once and reports
 * damage, and find() then looks up a file by its exact path, giving its bytes and MIME type or
 * null. The unpacked bytes are compared with the source files on disk. Further tests look inside
 * the start page and the logo, and compare the default icon, which comes from a function of its
 * own, with its raw pixels.
 */
#include "shell/builtin_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_contents.h"
#include "shell/config.h"

namespace veltro::shell {
namespace {

TEST(BuiltinFiles, ExactPathsYieldTheDecompressedFiles) {
  auto files = BuiltinFiles::load(compressed_files());
  ASSERT_TRUE(files.has_value()) << files.error();
  struct Case {
    std::string_view path;
    const char* source;
    std::string_view mime_type;
  };
  // The macros hold the paths of the uncompressed source files, which serve as the reference.
  for (auto [path, source, mime] : {Case{"/index.html", VELTRO_TEST_INDEX_HTML, "text/html"},
                                    Case{"/logos/logo-dark.png", VELTRO_TEST_LOGO_PNG, "image/png"},
                                    Case{"/unreachable.html", VELTRO_TEST_UNREACHABLE_HTML, "text/html"}}) {
    const auto* file = files->find(path);
    ASSERT_NE(file, nullptr) << path;
    auto expected = fakes::file_contents(source);
    // An empty reference would mean that the source could not be read, so the test stops here
    // instead of comparing against nothing.
    ASSERT_FALSE(expected.empty()) << source;
    EXPECT_EQ(file->bytes.size(), expected.size()) << path;
    EXPECT_EQ(file->bytes, expected) << path;
    EXPECT_EQ(file->mime_type, mime);
  }
}

TEST(BuiltinFiles, AnyOtherPathIsAbsent) {
  auto files = BuiltinFiles::load(compressed_files());
  ASSERT_TRUE(files.has_value());
  // The lookup tidies nothing: "/" does not lead to the index page, case counts, ".." is not
  // resolved, and a query must be cut off before the call.
  for (auto path : {"", "/", "index.html", "/index.html/", "/INDEX.HTML", "/logos/", "/logos/logo-dark.png?x",
                    "/../index.html", "/logos/../index.html", "/favicon.ico"}) {
    EXPECT_EQ(files->find(path), nullptr) << path;
  }
}

TEST(BuiltinFiles, StartPageAndLogoKeepTheirContent) {
  auto files = BuiltinFiles::load(compressed_files());
  ASSERT_TRUE(files.has_value());
  const auto& page = files->find("/index.html")->bytes;
  // The address depends on the build's host setting, and the page must carry it twice: in the
  // refresh tag and in the script.
  auto target = "https://" + std::string(build_settings().app_host) + "/";
  EXPECT_NE(page.find("content=\"0; url=" + target + "\""), std::string::npos);
  EXPECT_NE(page.find("location.replace(\"" + target + "\")"), std::string::npos);
  EXPECT_NE(page.find("role=\"status\" aria-label=\"Loading\""), std::string::npos);
  EXPECT_NE(page.find(">Open Veltro</a>"), std::string::npos);
  EXPECT_NE(page.find("<title>Veltro</title>"), std::string::npos);
  // PNG signature, then IHDR: 958 x 185, 8-bit, colour type 6 (RGBA).
  const auto& logo = files->find("/logos/logo-dark.png")->bytes;
  // The last byte read below is at index 25, hence at least 26 bytes.
  ASSERT_GE(logo.size(), 26u);
  EXPECT_EQ(logo.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Each char goes through uint8_t first, because a signed char would spread its sign over the
  // upper bits. The width 958 is 00 00 03 BE, and BE would turn into FFFFFFBE.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(logo[at])) << 24) | (std::uint32_t(std::uint8_t(logo[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(logo[at + 2])) << 8) | std::uint8_t(logo[at + 3]);
  };
  // The width starts at 16: 8 bytes of signature, 4 of chunk length and 4 of chunk type come
  // before it.
  EXPECT_EQ(be32(16), 958u);
  EXPECT_EQ(be32(20), 185u);
  EXPECT_EQ(logo[24], 8);
  EXPECT_EQ(logo[25], 6);
}

TEST(BuiltinFiles, DamagedDataFailsToLoad) {
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  const CompressedFile files[] = {{"/x", "text/plain", garbage, 10}};
  // Damage shows up when loading, with the path of the file, and not at a later lookup.
  auto loaded = BuiltinFiles::load(files);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "built-in file /x is damaged");
}

TEST(BuiltinFiles, DefaultIconIsTheRawRgbaOfTheSmallIcon) {
  const auto& pixels = default_icon_rgba();
  auto expected = fakes::file_contents(VELTRO_TEST_ICON_RGBA);
  // 4096 is 32 x 32 pixels of 4 bytes. Both sizes must be settled first, since std::equal below
  // reads as many bytes from expected as pixels has.
  ASSERT_EQ(pixels.size(), 4096u);
  ASSERT_EQ(expected.size(), 4096u);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expected.begin(),
                         [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
  // Corners are transparent (rounded square), the centre is opaque.
  EXPECT_EQ(pixels[3], 0);
  // Row 16, column 16 is pixel 528, and its alpha byte is at 528 * 4 + 3 = 2115.
  EXPECT_EQ(pixels[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace veltro::shell
