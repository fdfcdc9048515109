#include "app/command_args.h"

#include <simdjson.h>

#include <bit>
#include <cstring>
#include <optional>

namespace veltro::app {

namespace od = simdjson::ondemand;

struct CommandArgs::Parsed {
  explicit Parsed(std::string_view text) : json(text) {}
  simdjson::padded_string json;  // zeroed padding after the text, which the readers rely on
};

namespace {

// A thread keeps its reader's buffers up to this capacity; a larger document's are released after use.
constexpr std::size_t retained_reader_capacity = std::size_t{64} << 20;

// One reader per thread, reused: its buffers stay mapped between calls, and mapping fresh memory is
// what dominates decoding a large argument.
thread_local od::parser thread_reader;

// Bit i set where bytes[i] is a comma, over 64 bytes, eight at a time without a branch per byte.
std::uint64_t comma_bits(const char* bytes) {
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t pattern = 0x2c2c2c2c2c2c2c2cULL;
  std::uint64_t bits = 0;
  for (int word = 0; word < 8; ++word) {
    std::uint64_t x = 0;
    std::memcpy(&x, bytes + 8 * word, 8);
    x ^= pattern;                                                  // a match becomes a zero byte
    const std::uint64_t zero = ~(((x & low7) + low7) | x | low7);  // 0x80 in exactly the zero bytes
    bits |= (((zero >> 7) * 0x0102040810204080ULL) >> 56) << (8 * word);  // one bit per byte, in order
  }
  return bits;
}

// One element of a plain array, [start, end): one to three digits, no leading zero, at most 255.
// Reads the four bytes that end at `end` whatever the length (at least three bytes precede any
// element: the array is a field's value) and works on them as one word, without a branch on the
// length, which varies at random from one element to the next.
bool plain_byte(const char* start, const char* end, std::uint8_t& out) {
  static_assert(std::endian::native == std::endian::little, "the last character is the word's high byte");
  // By length: the bytes that belong to the number, and its smallest value without a leading zero.
  static constexpr std::uint32_t kept[4] = {0, 0xff000000, 0xffff0000, 0xffffff00};
  static constexpr std::uint32_t smallest[4] = {0, 0, 10, 100};
  const auto length = static_cast<std::size_t>(end - start);
  if (length - 1 > 2) return false;
  std::uint32_t word = 0;
  std::memcpy(&word, end - 4, 4);
  const std::uint32_t values = (word ^ 0x30303030u) & kept[length];  // digits become 0 to 9
  // A byte above 9 sets its top bit here, by itself or by the addition.
  const bool all_digits = (((values + 0x76767676u) | values) & 0x80808080u & kept[length]) == 0;
  // Hundreds, tens and units are bytes 1, 2 and 3.
  const std::uint32_t value = (values >> 8 & 0xff) * 100 + (values >> 16 & 0xff) * 10 + (values >> 24);
  out = static_cast<std::uint8_t>(value);
  return all_digits & (value - smallest[length] <= 255 - smallest[length]);
}

// The compact form every page sends: integers 0 to 255 without sign, fraction, exponent, leading
// zero or spaces, separated by commas. Anything else is left to the general path, which accepts
// spacing and names the fault. `text` starts at the array's '[', which follows the field's key, and
// is followed by at least 64 readable bytes; the first ']' after it ends a plain array. Elements are found from a mask of
// comma positions, so parsing one never waits on the end of the one before.
std::optional<std::vector<std::uint8_t>> plain_byte_array(std::string_view text) {
  const auto* close = static_cast<const char*>(std::memchr(text.data(), ']', text.size()));
  if (!close) return std::nullopt;
  const char* const begin = text.data() + 1;
  if (begin == close) return std::vector<std::uint8_t>{};
  // Room for the most elements the text can hold (one digit and a comma each), so that no pass is
  // needed to count them first. Written through a local pointer: a store of a byte may alias the
  // vector's own fields, which push_back would then read again after every element.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(close - begin) / 2 + 1);
  std::uint8_t* next = out.data();
  const char* element = begin;
  bool plain = true;
  for (const char* block = begin; block < close; block += 64) {
    std::uint64_t bits = comma_bits(block);
    if (const auto left = static_cast<std::size_t>(close - block); left < 64) bits &= (std::uint64_t{1} << left) - 1;
    // Only empty elements (",,") make more elements than there is room for, and a plain array has none;
    // one slot stays for the element after the last comma.
    if (std::popcount(bits) >= out.data() + out.size() - next) return std::nullopt;
    for (; bits != 0; bits &= bits - 1) {
      const char* comma = block + std::countr_zero(bits);
      plain &= plain_byte(element, comma, *next++);
      element = comma + 1;
    }
  }
  plain &= plain_byte(element, close, *next++);
  if (!plain) return std::nullopt;
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

std::string_view found(od::value& value) {
  switch (value.type().value_unsafe()) {
    case od::json_type::array: return "array";
    case od::json_type::object: return "object";
    case od::json_type::string: return "string";
    case od::json_type::boolean: return "boolean";
    case od::json_type::null: return "null";
    case od::json_type::number: return "number";
  }
  return "value";
}

std::string invalid_type(od::value& value, std::string_view expected) {
  std::string reason = "invalid type: " + std::string(found(value));
  if (value.type().value_unsafe() == od::json_type::number) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
      token.remove_suffix(1);
    reason += " `" + std::string(token) + "`";
  }
  return reason + ", expected " + std::string(expected);
}

}  // namespace

CommandArgs::CommandArgs(std::string_view command, std::string_view json)
    : command_(command), parsed_(std::make_unique<Parsed>(json)) {}
CommandArgs::CommandArgs(CommandArgs&&) noexcept = default;
CommandArgs& CommandArgs::operator=(CommandArgs&&) noexcept = default;
CommandArgs::~CommandArgs() = default;

// Looks the key up and hands its value to `decode`, which returns the value or the reason.
template <class T, class Decode>
Result<T> decode_key(CommandArgs& args, CommandArgs::Parsed& parsed, std::string_view key, Decode decode) {
  const auto error = [&](std::string_view reason) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(args.command()) +
                "`: " + std::string(reason));
  };
  const auto missing = [&] {
    return error("command " + std::string(args.command()) + " missing required key " + std::string(key));
  };
  Result<T> decoded = [&]() -> Result<T> {
    od::document document;
    if (thread_reader.iterate(parsed.json).get(document))
      return missing();
    od::object object;
    if (document.get_object().get(object)) return missing();
    od::value value;
    if (object.find_field_unordered(key).get(value)) return missing();
    Result<T> found = decode(value);
    if (!found) return error(found.error());
    return found;
  }();
  if (thread_reader.capacity() > retained_reader_capacity) thread_reader = od::parser{};
  return decoded;
}

Result<std::uint64_t> CommandArgs::u64(std::string_view key) {
  return decode_key<std::uint64_t>(*this, *parsed_, key, [](od::value& value) -> Result<std::uint64_t> {
    std::uint64_t number = 0;
    if (value.get_uint64().get(number)) return fail(invalid_type(value, "an unsigned integer"));
    return number;
  });
}

Result<bool> CommandArgs::boolean(std::string_view key) {
  return decode_key<bool>(*this, *parsed_, key, [](od::value& value) -> Result<bool> {
    bool flag = false;
    if (value.get_bool().get(flag)) return fail(invalid_type(value, "a boolean"));
    return flag;
  });
}

Result<std::string> CommandArgs::string(std::string_view key) {
  return decode_key<std::string>(*this, *parsed_, key, [](od::value& value) -> Result<std::string> {
    std::string_view text;
    if (value.get_string().get(text)) return fail(invalid_type(value, "a string"));
    return std::string(text);
  });
}

Result<std::vector<std::uint8_t>> CommandArgs::bytes(std::string_view key) {
  const simdjson::padded_string& json = parsed_->json;
  return decode_key<std::vector<std::uint8_t>>(
      *this, *parsed_, key, [&json](od::value& value) -> Result<std::vector<std::uint8_t>> {
        if (value.type().value_unsafe() == od::json_type::array) {
          const char* const start = value.raw_json_token().data();
          if (auto plain = plain_byte_array({start, static_cast<std::size_t>(json.data() + json.size() - start)}))
            return std::move(*plain);
        }
        od::array array;
        if (value.get_array().get(array)) return fail(invalid_type(value, "an array of bytes"));
        std::vector<std::uint8_t> out;
        std::size_t index = 0;
        for (auto element : array) {
          std::uint64_t byte = 0;
          if (element.get_uint64().get(byte) || byte > 255) {
            od::value item;
            if (element.get(item)) return fail("invalid array");
            return fail("element " + std::to_string(index) + ": " +
                        (byte > 255 ? "invalid value `" + std::to_string(byte) + "`, expected a byte (0 to 255)"
                                    : invalid_type(item, "a byte (0 to 255)")));
          }
          out.push_back(static_cast<std::uint8_t>(byte));
          ++index;
        }
        return out;
      });
}

}  // namespace veltro::app
