#pragma once
// The web context every view of the application shares, on the application's own profile
// (shell/web_profile.h): persistent cookies in SQLite, local storage, databases and the cache in the
// profile's folders, instead of the engine's defaults named after the program.
#include <webkit2/webkit2.h>

#include "base/unique_fd.h"
#include "linux/glib_ptr.h"

namespace veltro::linux_backend {

class ProfileContext {
 public:
  // Main thread, before the first view. Without a home folder to keep it in, the web data lives in
  // memory, with one log line.
  ProfileContext();

  WebKitWebContext* get() const { return context_.get(); }

 private:
  UniqueFd hold_;  // the running application's hold on the profile, which a clear waits for
  g_ptr<WebKitWebContext> context_;
};

}  // namespace veltro::linux_backend
