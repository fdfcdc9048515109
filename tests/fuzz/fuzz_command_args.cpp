// The argument decoder on arbitrary argument text: text the strict check admits is read by every reader
// on every key (and what it holds: its elements and their keys), each giving a value or an error, and the
// byte-array reader must agree with a full parse of the same text by the general (DOM) reader: the same
// bytes where that parse finds an array of 0..255 under "body", else an error.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "app/command_args.h"

namespace {

// What the general reader makes of the "body" field: the bytes, or nothing when it is not an array of
// bytes. Unset when the text is not one JSON object the general reader accepts.
std::optional<std::optional<std::vector<std::uint8_t>>> general_bytes(std::string_view text) {
  static simdjson::dom::parser parser;  // reused: a fresh one maps its buffers anew for every input
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root)) return std::nullopt;
  simdjson::dom::object object;
  if (root.get_object().get(object)) return std::nullopt;
  simdjson::dom::element body;
  if (object.at_key("body").get(body)) return std::optional<std::vector<std::uint8_t>>{};
  simdjson::dom::array array;
  if (body.get_array().get(array)) return std::optional<std::vector<std::uint8_t>>{};
  std::vector<std::uint8_t> bytes;
  for (simdjson::dom::element element : array) {
    std::uint64_t byte = 0;
    if (element.get_uint64().get(byte) || byte > 255) return std::optional<std::vector<std::uint8_t>>{};
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return std::optional<std::vector<std::uint8_t>>{std::move(bytes)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  veltro::app::CommandArgs args("upload_presigned_put", text);
  // No handler ever reads text the check refused.
  if (!args.check()) return 0;
  for (std::string_view key : {"url", "body", "contentType", "deviceId", "muted", "sampleRate"}) {
    (void)args.u64(key);
    (void)args.boolean(key);
    (void)args.string(key);
    (void)args.bytes(key);
    if (auto elements = args.elements(key, 4))
      for (auto& element : *elements) (void)element.keys(4);
    if (auto object = args.object(key)) (void)object->keys(4);
  }
  (void)args.keys(8);

  // The general reader takes -0 for the integer 0, where the decoder refuses a negative number as a byte.
  if (text.find("-0") != std::string_view::npos) return 0;
  auto expected = general_bytes(text);
  if (!expected) return 0;
  auto decoded = args.bytes("body");
  if (decoded.has_value() != expected->has_value()) std::abort();
  if (decoded && *decoded != **expected) std::abort();
  return 0;
}
