#include "linux/notifications/server_text.h"

#include <glib.h>

namespace veltro::linux_backend {

std::string server_text(std::string_view text, bool markup) {
  if (!markup) return std::string(text);
  gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace veltro::linux_backend
