#pragma once
// The texts the command registry refuses a key with, built the one way the tests expect them.
#include <string>
#include <string_view>

namespace veltro::fakes {

// "invalid args `KEY` for command `NAME`: REASON".
inline std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The refusal of a required key that is absent.
inline std::string missing_key(std::string_view key, std::string_view command) {
  return invalid_args(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

}  // namespace veltro::fakes
