/*
 * Passes notification text through unchanged, or escapes its markup characters, using the view's
 * length since it may lack a terminator.
 */
#include "linux/notifications/server_text.h"

#include "linux/glib_ptr.h"

namespace veltro::linux_backend {

std::string server_text(std::string_view text, bool markup) {
  if (!markup) return std::string(text);
  g_ptr<gchar> escaped{g_markup_escape_text(text.data(), static_cast<gssize>(text.size()))};
  return escaped.get();
}

}  // namespace veltro::linux_backend
