#include "shell/builtin_files.h"

#include <brotli/decode.h>

#include "embedded/default_icon_pixels.h"
#include "embedded/index_html.h"
#include "embedded/logo_dark_png.h"
#include "embedded/unreachable_html.h"

namespace veltro::shell {

namespace {

Result<std::string> decompress(const CompressedFile& file) {
  std::string out(file.size, '\0');
  size_t size = out.size();
  // `size` goes in as the buffer's capacity and comes back as the bytes written, so output shorter
  // than declared is rejected as well as a failed decode.
  auto status = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) {
    return fail("built-in file " + std::string(file.path) + " is damaged");
  }
  return out;
}

}  // namespace

std::span<const CompressedFile> compressed_files() {
  static constexpr CompressedFile files[] = {
      {"/index.html", "text/html", embedded::index_html, embedded::index_html_size},
      {"/logos/logo-dark.png", "image/png", embedded::logo_dark_png, embedded::logo_dark_png_size},
      {"/unreachable.html", "text/html", embedded::unreachable_html, embedded::unreachable_html_size},
  };
  return files;
}

const std::array<std::uint8_t, default_icon_size * default_icon_size * 4>& default_icon_rgba() {
  static constexpr auto pixels = std::to_array(embedded::default_icon_pixels);
  return pixels;
}

Result<BuiltinFiles> BuiltinFiles::load(std::span<const CompressedFile> files) {
  BuiltinFiles loaded;
  for (const auto& file : files) {
    auto bytes = decompress(file);
    if (!bytes) return fail(bytes.error());
    // For a repeated path, emplace keeps the first file.
    loaded.files_.emplace(file.path, BuiltinFile{file.mime_type, std::move(*bytes)});
  }
  return loaded;
}

const BuiltinFile* BuiltinFiles::find(std::string_view path) const {
  auto found = files_.find(path);
  return found == files_.end() ? nullptr : &found->second;
}

}  // namespace veltro::shell
