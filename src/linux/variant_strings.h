#pragma once
// Reading a GVariant array of strings, as D-Bus answers carry them.
#include <glib.h>

#include <string>
#include <vector>

namespace veltro::linux_backend {

// Any thread. The texts of an "as" array.
inline std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  for (const gchar* text = nullptr; g_variant_iter_next(&iter, "&s", &text);) out.emplace_back(text);
  return out;
}

}  // namespace veltro::linux_backend
