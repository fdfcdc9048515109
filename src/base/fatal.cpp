#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"

namespace veltro {

void fatal_stop(std::string_view message) {
  write_log_line(message);
  std::fflush(nullptr);
  std::_Exit(101);
}

}  // namespace veltro
