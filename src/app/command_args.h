#pragma once
// Decoding of a command's JSON argument object, key by key, with the page-visible error texts.
#include <cstdint>
#include <memory>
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

  // Each fails with "invalid args `KEY` for command `NAME`: REASON".
  Result<std::uint64_t> u64(std::string_view key);
  Result<bool> boolean(std::string_view key);
  Result<std::string> string(std::string_view key);
  Result<std::vector<std::uint8_t>> bytes(std::string_view key);

  std::string_view command() const { return command_; }

  struct Parsed;  // the JSON text and its reader

 private:
  std::string command_;
  std::unique_ptr<Parsed> parsed_;
};

}  // namespace veltro::app
