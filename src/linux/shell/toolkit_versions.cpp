#include "linux/shell/toolkit_versions.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace veltro::linux_backend {
namespace {

// The libraries of the interfaces we build against (webkit2gtk-4.1, gtk+-3.0): another name would be
// another interface.
constexpr const char* webkit_library = "libwebkit2gtk-4.1.so.0";
constexpr const char* gtk_library = "libgtk-3.so.0";

// The headers give the functions' types; the names are only looked up, never linked.
template <class Query>
Result<std::string> dotted_version(const char* library_name, const char* major, const char* minor, const char* micro) {
  void* library = ::dlopen(library_name, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    return fail(why != nullptr ? why : std::string(library_name) + ": cannot be loaded");
  }
  std::string version;
  for (const char* name : {major, minor, micro}) {
    auto query = reinterpret_cast<Query>(::dlsym(library, name));
    if (query == nullptr) return fail(std::string(library_name) + " has no " + name);
    if (!version.empty()) version += '.';
    version += std::to_string(query());
  }
  return version;
}

}  // namespace

Result<platform::ToolkitVersions> toolkit_versions() {
  auto webkit = dotted_version<decltype(&webkit_get_major_version)>(
      webkit_library, "webkit_get_major_version", "webkit_get_minor_version", "webkit_get_micro_version");
  if (!webkit) return fail(webkit.error());
  auto gtk = dotted_version<decltype(&gtk_get_major_version)>(gtk_library, "gtk_get_major_version",
                                                              "gtk_get_minor_version", "gtk_get_micro_version");
  if (!gtk) return fail(gtk.error());
  return platform::ToolkitVersions{std::move(*webkit), std::move(*gtk)};
}

}  // namespace veltro::linux_backend
