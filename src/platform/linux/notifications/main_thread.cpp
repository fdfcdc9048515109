#include <unistd.h>

#include "platform/user_notifications.h"

namespace veltro::platform {

// The process's main thread is the one whose thread id equals the process id.
bool is_main_thread() { return gettid() == getpid(); }

}  // namespace veltro::platform
