#pragma once
// Addresses handed to the desktop: the application the user chose for them opens them.
#include <string>

namespace veltro::linux_backend {

// Main thread. Opens `uri` with the user's default application, through GIO's launcher; a failure is
// only logged, as `failure_text` and GIO's reason.
void open_with_default_application(const char* uri, std::string failure_text);

// Main thread. An http(s) address in the user's default browser.
void open_in_browser(const char* uri);

}  // namespace veltro::linux_backend
