#pragma once
// Decoding of a command's JSON argument object, key by key, with the page-visible error texts.
//
// Keys are compared after unescaping. Of two equal keys the first is read and every later one is passed
// over, its value never decoded (the check has only seen that it is well-formed JSON). Every reader of the
// page's arguments goes through this class, the menus' included, so that this one rule holds for all.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace veltro::app {

class CommandArgs {
 public:
  CommandArgs(std::string_view command, std::string_view json);
  CommandArgs(CommandArgs&&) noexcept;
  CommandArgs& operator=(CommandArgs&&) noexcept;
  ~CommandArgs();

  // Whether the text is one well-formed JSON value (keys are then compared after unescaping); fails with
  // "invalid args for command `NAME`: malformed JSON: REASON at byte N". Asked once, before any key is
  // read; the quick path's byte arrays found on the way are kept for bytes().
  Status check();
  static Status check_text(std::string_view command, std::string_view json);

  // Each fails with "invalid args `KEY` for command `NAME`: REASON" (KEY with the path of an element
  // read through objects(): "items[2].title").
  Result<std::uint64_t> u64(std::string_view key);
  Result<bool> boolean(std::string_view key);
  Result<std::string> string(std::string_view key);
  Result<std::vector<std::uint8_t>> bytes(std::string_view key);
  Result<std::vector<std::string>> strings(std::string_view key);
  // Each element an object, read with these same members.
  Result<std::vector<CommandArgs>> objects(std::string_view key);
  // The first `most` elements whatever their type, each read with these same members (one that is not an
  // object has no keys): for a reader that bounds what it reads and words its own refusals.
  Result<std::vector<CommandArgs>> elements(std::string_view key, std::size_t most);
  // The object under the key, read with these same members (KEY with its path: "changes.text").
  Result<CommandArgs> object(std::string_view key);
  // The first `most` keys in the order written, each once; none when the value is not an object.
  std::optional<std::vector<std::string>> keys(std::size_t most);
  // The value as compact JSON text, none when the key is absent.
  Result<std::optional<std::string>> json_text(std::string_view key);
  // Whether the key is there, whatever its value: for the optional ones.
  bool has(std::string_view key);
  // A key that may be left out: decoded by `decode` (u64, string, ...), none when absent or null.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key, Result<T> (CommandArgs::*decode)(std::string_view)) {
    auto present = json_text(key);
    if (!present) return fail(present.error());
    if (!*present || **present == "null") return std::optional<T>();
    auto value = (this->*decode)(key);
    if (!value) return fail(value.error());
    return std::optional<T>(std::move(*value));
  }

  std::string_view command() const { return command_; }
  // "" at the top; "KEY[i]." for an element read through objects().
  const std::string& path() const { return path_; }

  struct Parsed;  // the JSON text and its reader

 private:
  // The elements of the array under the key, the first `most`; `objects_only` refuses any other element.
  Result<std::vector<CommandArgs>> read_elements(std::string_view key, std::size_t most, bool objects_only);
  // A value inside this one, its keys named with `path` before them.
  CommandArgs inner(std::string_view json, std::string path) const;

  std::string command_;
  std::string path_;
  std::unique_ptr<Parsed> parsed_;
};

}  // namespace veltro::app
