#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace veltro {

void fatal_stop(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(nullptr);
  std::_Exit(101);
}

}  // namespace veltro
