/*
 * Sets signal handling for startup and ends the process without running destructors.
 */
#include "base/process_lifetime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace veltro {

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void end_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // _Exit skips static destructors, which detached threads could otherwise race.
  std::_Exit(status);
}

}  // namespace veltro
