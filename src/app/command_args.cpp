/*
 * Decodes a command's JSON arguments by scanning the kept text with simdjson again for each key
 * asked for. check() runs first and fills the outline, from which bytes() can take arrays that
 * were already read. The typed readers go through decode_key, which finds the key, hands its value
 * to a small decoder and words the failure. Nested values become new CommandArgs with their own
 * copy of the text and a path prefix for messages. Reads on a thread share one parser, so a result
 * is copied out before the next read starts.
 */
#include "app/command_args.h"

#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "app/json_check.h"

namespace veltro::app {

namespace od = simdjson::ondemand;

// Held through a pointer, so moving a CommandArgs leaves the text and outline where they are. A
// moved-from CommandArgs has no Parsed and must not be read.
struct CommandArgs::Parsed {
  explicit Parsed(std::string_view text) : json(text) {}
  simdjson::padded_string json;  // zeroed padding after the text, which the readers rely on
  JsonOutline outline;           // from the check
};

namespace {

// A thread keeps its reader's buffers up to this capacity; a larger document's are released after use.
constexpr std::size_t retained_reader_capacity = std::size_t{64} << 20;

// One reader per thread, reused: its buffers stay mapped between calls, and mapping fresh memory is
// what dominates decoding a large argument.
thread_local od::parser thread_reader;

// Gives the JSON type's name for error texts; a type outside the switch falls back to "value".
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

// Numbers are quoted in the message, other types only named: -1 read by u64() gives "invalid type:
// number `-1`, expected an unsigned integer". The raw token can run on to the next JSON token, so
// trailing whitespace is trimmed first.
std::string invalid_type(od::value& value, std::string_view expected) {
  std::string reason = "invalid type: " + std::string(found(value));
  if (value.type().value_unsafe() == od::json_type::number) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
      token.remove_suffix(1);
    reason += " `" + std::string(token) + "`";
  }
  return reason + ", expected " + std::string(expected);
}

// The value's JSON text as written: a whole object or array, or one scalar's token; none for a value the
// reader cannot delimit.
std::optional<std::string_view> raw_text(od::value& value) {
  // For an object or array this token is just the opening bracket, so raw_json() replaces it below
  // with the full text. The view points into the parsed text and must be copied to outlive it.
  std::string_view raw = value.raw_json_token();
  if (value.type().value_unsafe() == od::json_type::object) {
    od::object object;
    if (value.get_object().get(object) || object.raw_json().get(raw)) return std::nullopt;
  } else if (value.type().value_unsafe() == od::json_type::array) {
    od::array array;
    if (value.get_array().get(array) || array.raw_json().get(raw)) return std::nullopt;
  }
  return raw;
}

// After a read: a thread keeps its reader's buffers only up to the retained capacity.
void release_oversized_reader() {
  // Replacing the parser frees the buffer that unescaped strings point into, so this runs only
  // once the result owns its data.
  if (thread_reader.capacity() > retained_reader_capacity) thread_reader = od::parser{};
}

// "invalid args `KEY` for command `NAME`: REASON".
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// Looks the key up (escapes in keys resolved) and hands its value to `decode`, which returns the value or
// the reason; `absent` answers for a key that is not there.
template <class T, class Decode, class Absent>
Result<T> decode_key(CommandArgs& args, CommandArgs::Parsed& parsed, std::string_view key, Decode decode,
                     Absent absent) {
  // The lookup sits in a lambda so that every early return still reaches
  // release_oversized_reader(), with the document already destroyed.
  Result<T> decoded = [&]() -> Result<T> {
    od::document document;
    od::object object;
    // Text that is not an object counts as having no keys: for an element 5 from elements(), has()
    // is false and u64() reports a missing key.
    if (thread_reader.iterate(parsed.json).get(document) || document.get_object().get(object)) return absent();
    for (auto entry : object) {
      od::field field;
      std::string_view name;
      if (std::move(entry).get(field) || field.unescaped_key().get(name)) return absent();
      // The first match returns from the loop, so {"a":1,"a":2} read for a gives 1.
      if (name != key) continue;
      Result<T> found = decode(field.value());
      if (!found) return fail(invalid_args(args.path() + std::string(key), args.command(), found.error()));
      return found;
    }
    return absent();
  }();
  release_oversized_reader();
  return decoded;
}

// The form for required keys: an absent muted gives "invalid args `muted` for command
// `audio_set_mic_muted`: command audio_set_mic_muted missing required key muted".
template <class T, class Decode>
Result<T> decode_key(CommandArgs& args, CommandArgs::Parsed& parsed, std::string_view key, Decode decode) {
  return decode_key<T>(args, parsed, key, std::move(decode), [&]() -> Result<T> {
    const std::string command(args.command());
    const std::string path = args.path() + std::string(key);
    return fail(invalid_args(path, command, "command " + command + " missing required key " + path));
  });
}

}  // namespace

// Both texts are copied, so the caller's views need not outlive the constructor.
CommandArgs::CommandArgs(std::string_view command, std::string_view json)
    : command_(command), parsed_(std::make_unique<Parsed>(json)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Parsed to
// destroy it, and the header only declares that type.
CommandArgs::CommandArgs(CommandArgs&&) noexcept = default;
CommandArgs& CommandArgs::operator=(CommandArgs&&) noexcept = default;
CommandArgs::~CommandArgs() = default;

// Also fills the outline as it goes. Values made by inner() are not checked again; their text was
// cut from the enclosing one.
Status CommandArgs::check() {
  if (auto fault = check_json(parsed_->json, parsed_->outline))
    return fail("invalid args for command `" + command_ + "`: malformed JSON: " + *fault);
  return {};
}

// The temporary and its outline are dropped, so only the verdict remains.
Status CommandArgs::check_text(std::string_view command, std::string_view json) {
  return CommandArgs(command, json).check();
}

// Negative numbers, fractions and quoted numbers are refused, not converted.
Result<std::uint64_t> CommandArgs::u64(std::string_view key) {
  return decode_key<std::uint64_t>(*this, *parsed_, key, [](od::value& value) -> Result<std::uint64_t> {
    std::uint64_t number = 0;
    if (value.get_uint64().get(number)) return fail(invalid_type(value, "an unsigned integer"));
    return number;
  });
}

// Accepts only the literals true and false; 0, 1 and "true" are type errors.
Result<bool> CommandArgs::boolean(std::string_view key) {
  return decode_key<bool>(*this, *parsed_, key, [](od::value& value) -> Result<bool> {
    bool flag = false;
    if (value.get_bool().get(flag)) return fail(invalid_type(value, "a boolean"));
    return flag;
  });
}

// The view may point into the thread's parser buffer, which the next read reuses, hence the copy.
Result<std::string> CommandArgs::string(std::string_view key) {
  return decode_key<std::string>(*this, *parsed_, key, [](od::value& value) -> Result<std::string> {
    std::string_view text;
    if (value.get_string().get(text)) return fail(invalid_type(value, "a string"));
    return std::string(text);
  });
}

// Tries the cheapest source first: the array kept by check(), then plain_byte_array() on the text,
// then the reader element by element. The last way also words the error for a bad element.
Result<std::vector<std::uint8_t>> CommandArgs::bytes(std::string_view key) {
  Parsed& parsed = *parsed_;
  // A key written without escapes whose value the check already read: no second pass over the text.
  for (const auto& [written, offset] : parsed.outline.top_keys) {
    if (written.find('\\') != std::string_view::npos) break;  // compared unescaped, by the reader below
    if (written != key) continue;
    if (auto kept = parsed.outline.take_array(offset)) return std::move(*kept);
    // The first equal key settles the matter, so a later duplicate must not be taken even if its
    // array was kept.
    break;
  }
  return decode_key<std::vector<std::uint8_t>>(
      *this, parsed, key, [&parsed](od::value& value) -> Result<std::vector<std::uint8_t>> {
        if (value.type().value_unsafe() == od::json_type::array) {
          const char* const start = value.raw_json_token().data();
          // Kept arrays are found by the byte offset of their opening bracket in the text, which
          // is 8 for {"data":[1,2]}. This serves keys that the loop above left to the reader.
          if (auto kept = parsed.outline.take_array(static_cast<std::size_t>(start - parsed.json.data())))
            return std::move(*kept);
          // The array's end is not known yet, so the view runs to the end of the whole text.
          const char* close = nullptr;
          if (auto plain = plain_byte_array(
                  {start, static_cast<std::size_t>(parsed.json.data() + parsed.json.size() - start)}, close))
            return std::move(*plain);
        }
        od::array array;
        if (value.get_array().get(array)) return fail(invalid_type(value, "an array of bytes"));
        std::vector<std::uint8_t> out;
        std::size_t index = 0;
        for (auto element : array) {
          std::uint64_t byte = 0;
          // A failed read leaves byte at 0, so byte > 255 tells the two faults apart: 256 is
          // reported as an invalid value, "x" as an invalid type.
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

// The value is not looked at, so a key holding null counts as present. Arguments that are not an
// object give false.
bool CommandArgs::has(std::string_view key) {
  return decode_key<bool>(
             *this, *parsed_, key, [](od::value&) -> Result<bool> { return true; },
             []() -> Result<bool> { return false; })
      .value_or(false);
}

Result<std::vector<std::string>> CommandArgs::strings(std::string_view key) {
  return decode_key<std::vector<std::string>>(
      *this, *parsed_, key, [](od::value& value) -> Result<std::vector<std::string>> {
        od::array array;
        if (value.get_array().get(array)) return fail(invalid_type(value, "an array of strings"));
        std::vector<std::string> out;
        for (auto element : array) {
          od::value item;
          std::string_view text;
          // Taken as a value first, so that invalid_type() can still examine it when it is not a
          // string.
          if (element.get(item)) return fail("invalid array");
          if (item.get_string().get(text))
            return fail("element " + std::to_string(out.size()) + ": " + invalid_type(item, "a string"));
          out.emplace_back(text);
        }
        return out;
      });
}

// SIZE_MAX stands for no limit.
Result<std::vector<CommandArgs>> CommandArgs::objects(std::string_view key) {
  return read_elements(key, SIZE_MAX, true);
}

// With `most` at 0 the value must still be an array, and the result is empty.
Result<std::vector<CommandArgs>> CommandArgs::elements(std::string_view key, std::size_t most) {
  return read_elements(key, most, false);
}

Result<std::vector<CommandArgs>> CommandArgs::read_elements(std::string_view key, std::size_t most, bool objects_only) {
  return decode_key<std::vector<CommandArgs>>(
      *this, *parsed_, key, [&](od::value& value) -> Result<std::vector<CommandArgs>> {
        od::array array;
        if (value.get_array().get(array))
          return fail(invalid_type(value, objects_only ? "an array of objects" : "an array"));
        std::vector<CommandArgs> out;
        for (auto element : array) {
          // Tested before the element is examined, so one past the limit cannot cause a refusal.
          if (out.size() == most) break;
          od::value entry;
          if (element.get(entry)) return fail("invalid array");
          if (objects_only && entry.type().value_unsafe() != od::json_type::object)
            return fail("element " + std::to_string(out.size()) + ": " + invalid_type(entry, "an object"));
          auto raw = raw_text(entry);
          if (!raw) return fail("invalid array");
          // The size before the push is the element's index: the third element under items gets
          // the path "items[2].", and its title is reported as "items[2].title". inner() copies
          // the raw text.
          out.push_back(inner(*raw, path_ + std::string(key) + "[" + std::to_string(out.size()) + "]."));
        }
        return out;
      });
}

// The result holds its own copy of the object's text, so it can outlive this CommandArgs.
Result<CommandArgs> CommandArgs::object(std::string_view key) {
  return decode_key<CommandArgs>(*this, *parsed_, key, [&](od::value& value) -> Result<CommandArgs> {
    od::object object;
    std::string_view raw;
    if (value.get_object().get(object)) return fail(invalid_type(value, "an object"));
    if (object.raw_json().get(raw)) return fail("invalid value");
    return inner(raw, path_ + std::string(key) + ".");
  });
}

std::optional<std::vector<std::string>> CommandArgs::keys(std::size_t most) {
  auto listed = [&]() -> std::optional<std::vector<std::string>> {
    od::document document;
    od::object object;
    if (thread_reader.iterate(parsed_->json).get(document) || document.get_object().get(object)) return std::nullopt;
    std::vector<std::string> names;
    std::set<std::string, std::less<>> seen;
    for (auto entry : object) {
      // Counts distinct names, so a repeat takes no place: {"a":1,"a":2,"b":3} with `most` at 2
      // gives a and b.
      if (names.size() == most) break;
      od::field field;
      std::string_view name;
      if (std::move(entry).get(field) || field.unescaped_key().get(name)) return std::nullopt;
      if (seen.emplace(name).second) names.emplace_back(name);
    }
    return names;
  }();
  release_oversized_reader();
  return listed;
}

// Keeps the command's name, so errors in nested values name the same command. The new outline
// starts unfilled.
CommandArgs CommandArgs::inner(std::string_view json, std::string path) const {
  CommandArgs args(command_, json);
  args.path_ = std::move(path);
  return args;
}

Result<std::optional<std::string>> CommandArgs::json_text(std::string_view key) {
  using Text = std::optional<std::string>;
  return decode_key<Text>(
      *this, *parsed_, key,
      [](od::value& value) -> Result<Text> {
        auto raw = raw_text(value);
        if (!raw) return fail("invalid value");
        // Minifying only removes whitespace, so the raw size is enough: { "a": 1 } needs 10 bytes
        // and shrinks to the 7 of {"a":1}.
        std::string compact(raw->size(), '\0');
        std::size_t length = 0;
        if (simdjson::minify(raw->data(), raw->size(), compact.data(), length)) return fail("invalid value");
        compact.resize(length);
        // A JSON null comes back as the text "null", which optional() treats like an absent key.
        return Text(std::move(compact));
      },
      []() -> Result<Text> { return Text(); });
}

}  // namespace veltro::app
