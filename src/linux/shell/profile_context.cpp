#include "linux/shell/profile_context.h"

#include "base/log.h"
#include "shell/policy/web_profile.h"

namespace veltro::linux_backend {

ProfileContext::ProfileContext() {
  g_ptr<WebKitWebsiteDataManager> manager;
  if (auto profile = shell::web_profile()) {
    if (auto held = shell::open_web_profile(*profile)) {
      hold_ = std::move(*held);
    } else {
      log_line("web profile not prepared: " + held.error());
    }
    manager.reset(webkit_website_data_manager_new("base-data-directory", profile->data.c_str(), "base-cache-directory",
                                                  profile->cache.c_str(), nullptr));
    // Otherwise the engine keeps cookies in memory only, and every start signs the user out. The
    // engine writes each change to the file as it happens.
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 profile->cookies().c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    log_line("web data kept in memory only: " + profile.error());
    manager.reset(webkit_website_data_manager_new_ephemeral());
  }
  context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace veltro::linux_backend
