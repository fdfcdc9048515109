#include "app/command_args.h"

#include <simdjson.h>


namespace veltro::app {

namespace od = simdjson::ondemand;

struct CommandArgs::Parsed {
  explicit Parsed(std::string_view text) : json(text) {}
  simdjson::padded_string json;
  od::parser parser;
};

namespace {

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
  od::document document;
  if (parsed.parser.iterate(parsed.json).get(document)) return missing();
  od::object object;
  if (document.get_object().get(object)) return missing();
  od::value value;
  if (object.find_field_unordered(key).get(value)) return missing();
  Result<T> decoded = decode(value);
  if (!decoded) return error(decoded.error());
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
  return decode_key<std::vector<std::uint8_t>>(
      *this, *parsed_, key, [](od::value& value) -> Result<std::vector<std::uint8_t>> {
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
