#pragma once
// Errors are values: a result or the text that travels unchanged to the page.
#include <expected>
#include <string>
#include <utility>

namespace veltro {

template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace veltro
