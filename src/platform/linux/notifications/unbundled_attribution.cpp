#include <errno.h>

#include "platform/legacy_notifications.h"

namespace veltro::platform {

// A development run has no desktop entry of its own, so its reminders go by the program's own name.
std::string unbundled_attribution() { return program_invocation_short_name; }

}  // namespace veltro::platform
