// Images from PNG data and from RGBA pixels: every PNG kind comes out as straight RGBA, and what is
// damaged or too large is refused with its text before anything of its size is made.
#include "shell/image_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_bytes.h"

namespace veltro::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fakes::png_bytes;

// Each case encodes known pixels with libpng, decodes the bytes through decode_png and compares
// size and pixels with a table written out by hand. A wrong channel order or a missing alpha byte
// thus shows up as a difference in the rgba vector.
TEST(DecodePng, EveryKindOfPngComesOutAsStraightRgba) {
  const Bytes pixel = {1, 2, 3, 4};
  // Data of exactly the cap is taken: a pixel, then padding after the image's end.
  Bytes at_the_cap = png_bytes(1, 1, PNG_FORMAT_RGBA, pixel.data());
  // The resize keeps the encoded pixel at the front and appends zeros up to the limit, so this
  // input proves both that the limit itself is allowed and that bytes after the end of the image
  // are ignored.
  at_the_cap.resize(max_png_bytes, 0);
  // Four pixels with alpha 128, 0, 255 and 1. Straight alpha means that colour is not scaled by
  // it: the last pixel must come back as 255, 255, 255, 1, where premultiplied data would hold 1,
  // 1, 1, 1.
  const Bytes rgba = {200, 100, 50, 128, 0, 0, 0, 0, 1, 2, 3, 255, 255, 255, 255, 1};
  const Bytes gray = {0, 255};
  const Bytes rgb = {1, 2, 3};
  const Bytes palette_map = {10, 20, 30, 255, 40, 50, 60, 0};  // RGBA entries
  const Bytes indices = {1, 0, 0};
  // Only the extremes 0 and 65535 are used, at full alpha. They become 0 and 255 under a linear as
  // well as a gamma-encoded conversion, so the expected bytes do not depend on rounding or on the
  // transfer curve.
  const std::uint16_t linear[] = {65535, 0, 65535, 65535, 0, 0, 0, 65535};
  // The palette image is written with libpng directly, as it needs a colour map beside the pixels.
  // Index 1 comes first, so the expected output starts with the transparent entry 40, 50, 60, 0,
  // followed twice by entry 0.
  png_image palette{};
  palette.version = PNG_IMAGE_VERSION;
  palette.width = 3;
  palette.height = 1;
  palette.format = PNG_FORMAT_RGBA_COLORMAP;
  palette.colormap_entries = 2;
  png_alloc_size_t palette_size = 0;
  // This libpng macro takes the image by name, not by address, and runs the write without a buffer
  // to learn the size. The vector must be sized from it before the real write below, which gets
  // the same arguments.
  ASSERT_TRUE(png_image_write_get_memory_size(palette, palette_size, 1, indices.data(), 0, palette_map.data()));
  Bytes palette_png(palette_size);
  ASSERT_TRUE(
      png_image_write_to_memory(&palette, palette_png.data(), &palette_size, 1, indices.data(), 0, palette_map.data()));

  const struct {
    const char* what;
    Bytes png;
    int width, height;
    Bytes rgba;
  } cases[] = {
      {"RGBA with every alpha", png_bytes(2, 2, PNG_FORMAT_RGBA, rgba.data()), 2, 2, rgba},
      {"grey", png_bytes(1, 2, PNG_FORMAT_GRAY, gray.data()), 1, 2, {0, 0, 0, 255, 255, 255, 255, 255}},
      {"RGB", png_bytes(1, 1, PNG_FORMAT_RGB, rgb.data()), 1, 1, {1, 2, 3, 255}},
      {"palette with transparency", palette_png, 3, 1, {40, 50, 60, 0, 10, 20, 30, 255, 10, 20, 30, 255}},
      {"16-bit", png_bytes(2, 1, PNG_FORMAT_LINEAR_RGB_ALPHA, linear, true), 2, 1, {255, 0, 255, 255, 0, 0, 0, 255}},
      {"as large as allowed", at_the_cap, 1, 1, pixel},
  };
  for (const auto& c : cases) {
    // An encoder that produced nothing is reported here, before it could look like a fault of the
    // decoder.
    ASSERT_FALSE(c.png.empty()) << c.what;
    auto image = decode_png(c.png);
    ASSERT_TRUE(image) << c.what << ": " << image.error();
    EXPECT_EQ(image->width, c.width) << c.what;
    EXPECT_EQ(image->height, c.height) << c.what;
    EXPECT_EQ(image->rgba, c.rgba) << c.what;
  }
}

// A real file from disk rather than pixels made in the test. The size check is 958 x 185 x 4 =
// 708920 bytes, that is four bytes a pixel without row padding.
TEST(DecodePng, ReadsTheBundledLogo) {
  std::ifstream in(VELTRO_TEST_LOGO_PNG, std::ios::binary);
  // Stream buffer iterators copy the raw bytes and skip no whitespace. If the file cannot be
  // opened the vector is empty, and decode_png then fails with its text for no data.
  const Bytes png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto image = decode_png(png);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 958);
  EXPECT_EQ(image->height, 185);
  EXPECT_EQ(image->rgba.size(), 958u * 185u * 4u);
}

TEST(DecodePng, RefusesDamagedAndOversizedData) {
  const Bytes pixel = {1, 2, 3, 4};
  const Bytes good = png_bytes(1, 1, PNG_FORMAT_RGBA, pixel.data());
  // The steps below index from the end and halve the length, which needs a non-empty image.
  ASSERT_FALSE(good.empty());
  Bytes damaged = good;
  // A PNG closes with a 12-byte IEND chunk, and the 4 bytes before it are the checksum of the
  // image data. Twenty bytes from the end is therefore still inside that data when its chunk comes
  // last.
  damaged[damaged.size() - 20] ^= 0xff;  // inside the image data, whose checksum then fails
  const Bytes wide(5000 * 4, 0);
  const Bytes tall(4097 * 4, 0);
  // Both sides are within 4096 here, but 4096 x 1025 = 4198400 pixels exceeds the 4194304 allowed,
  // so only the limit on the total can refuse it.
  const Bytes many(4096 * 1025 * 4, 0);
  // The case with too many bytes is all zeros and no PNG at all, yet it expects the text about its
  // size: the length has to be judged before the content.
  const struct {
    const char* what;
    Bytes png;
    std::string error;  // the start of the text, or for sizes all of it
    bool whole;
  } cases[] = {
      {"no data", {}, "invalid PNG: no data", true},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "invalid PNG: ", false},
      {"the signature only", Bytes(good.begin(), good.begin() + 8), "invalid PNG: ", false},
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "invalid PNG: ", false},
      {"damaged data", damaged, "invalid PNG: ", false},
      {"too wide", png_bytes(5000, 1, PNG_FORMAT_RGBA, wide.data()),
       "image of 5000x1 is too large (at most 4096 pixels a side and 4194304 pixels)", true},
      {"too tall", png_bytes(1, 4097, PNG_FORMAT_RGBA, tall.data()),
       "image of 1x4097 is too large (at most 4096 pixels a side and 4194304 pixels)", true},
      {"too many pixels", png_bytes(4096, 1025, PNG_FORMAT_RGBA, many.data()),
       "image of 4096x1025 is too large (at most 4096 pixels a side and 4194304 pixels)", true},
      {"too many bytes", Bytes(max_png_bytes + 1, 0), "PNG data of 16777217 bytes is too large (at most 16777216)",
       true},
  };
  for (const auto& c : cases) {
    auto image = decode_png(c.png);
    ASSERT_FALSE(image) << c.what;
    if (c.whole) {
      EXPECT_EQ(image.error(), c.error) << c.what;
    } else {
      EXPECT_THAT(image.error(), ::testing::StartsWith(c.error)) << c.what;
      // The rest of the text may come from the PNG library, so its wording is not fixed here, but
      // it must not be empty.
      EXPECT_GT(image.error().size(), c.error.size()) << c.what << ": names the fault";
    }
  }
}

// The byte count must be exactly width x height x 4: 2x3 takes 24, and both 23 and 25 are refused.
// Limits come before that count, as 4096x1025 with no bytes is called too large, not short of
// data. A zero side is refused although its 0 bytes would match.
TEST(ImageFromRgba, TakesExactlyTheBytesOfItsSize) {
  const struct {
    std::uint64_t width, height;
    std::size_t bytes;
    const char* error;  // none: accepted
  } cases[] = {
      {2, 3, 24, nullptr},
      {4096, 1024, 4096 * 1024 * 4, nullptr},
      {2, 3, 23, "RGBA pixels of 2x3 take 24 bytes, not 23"},
      {2, 3, 25, "RGBA pixels of 2x3 take 24 bytes, not 25"},
      {0, 3, 0, "an image needs a width and a height of at least 1"},
      {3, 0, 0, "an image needs a width and a height of at least 1"},
      {4097, 1, 4097 * 4, "image of 4097x1 is too large (at most 4096 pixels a side and 4194304 pixels)"},
      {1, 4097, 4097 * 4, "image of 1x4097 is too large (at most 4096 pixels a side and 4194304 pixels)"},
      {4096, 1025, 0, "image of 4096x1025 is too large (at most 4096 pixels a side and 4194304 pixels)"},
      // A product that would wrap around is judged side by side first.
      {std::uint64_t{1} << 32, std::uint64_t{1} << 32, 0,
       "image of 4294967296x4294967296 is too large (at most 4096 pixels a side and 4194304 pixels)"},
  };
  for (const auto& c : cases) {
    // A non-zero fill, so that an image of the right size left at zero would not compare equal.
    Bytes pixels(c.bytes, 7);
    auto image = image_from_rgba(c.width, c.height, pixels);
    if (c.error == nullptr) {
      ASSERT_TRUE(image) << image.error();
      EXPECT_EQ(image->width, static_cast<int>(c.width));
      EXPECT_EQ(image->height, static_cast<int>(c.height));
      EXPECT_EQ(image->rgba, pixels);
    } else {
      EXPECT_EQ(image, fail(c.error)) << c.width << "x" << c.height;
    }
  }
}

}  // namespace
}  // namespace veltro::shell
