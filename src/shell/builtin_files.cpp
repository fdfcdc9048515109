/*
 * Unpacks the compressed files into a map keyed by path, from which lookups then serve the bytes
 * without decompressing again.
 */
#include "shell/builtin_files.h"

#include <brotli/decode.h>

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
