// Build-time tool of veltro_embed (embed.cmake): writes IN Brotli-compressed to OUT.
//   brotli_compress IN OUT
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Holds the whole input and a worst-case output buffer in memory and compresses in one call, so
// OUT is not opened, and an existing one not truncated, until compression has succeeded.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brotli_compress IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(data.size()));
  // In and out value: the encoder reads it as the room in packed and replaces it with the
  // compressed length.
  size_t size = packed.size();
  // A file that cannot be opened also reads as empty, so this test catches it; a really empty IN
  // is refused too.
  if (data.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size, packed.data())) {
    std::fprintf(stderr, "brotli_compress: cannot read or compress %s\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  // Writes size bytes, not packed.size(), which would add the unused tail of the buffer.
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(size));
  return out ? 0 : 1;
}
