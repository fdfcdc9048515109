#pragma once
// The command line of veltro-cli.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace veltro::cli {

struct Help {};
struct Invoke {
  std::string command;
  std::string args_json = "{}";
};
struct Record {
  double seconds = 0;
  std::uint64_t device = 0;
  bool system_audio = false;
};
struct Session {};
struct Recover {};
struct ClearWebData {};
struct Diagnose {};

using Options = std::variant<Help, Invoke, Record, Session, Recover, ClearWebData, Diagnose>;

extern const std::string_view usage;

// The arguments after the program name; a usage error's message otherwise.
Result<Options> parse_options(std::span<const std::string_view> args);

}  // namespace veltro::cli
