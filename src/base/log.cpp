#include "notifications/log.h"

#include <cstdio>
#include <string>

namespace veltro::notifications {

void log_line(std::string_view text) {
  std::string line = "[veltro] ";
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace veltro::notifications
