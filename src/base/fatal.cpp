/*
 * Logs first, because end_process does not return.
 */
#include "base/fatal.h"

#include "base/log.h"
#include "base/process_lifetime.h"

namespace veltro {

void fatal_stop(std::string_view message) {
  write_log_line(message);
  end_process(101);
}

}  // namespace veltro
