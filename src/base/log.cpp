/*
 * Writes log lines to standard error, flushing each at once; the prefixed form goes through the
 * plain one.
 */
#include "base/log.h"

#include <cstdio>
#include <string>

namespace veltro {

void write_log_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void log_line(std::string_view text) { write_log_line("[veltro] " + std::string(text)); }

}  // namespace veltro
