#pragma once
// A D-Bus interface read from its introspection text, for the objects the tray exports.
#include <gio/gio.h>

#include <memory>

#include "linux/glib_ptr.h"

namespace veltro::linux_backend {

// The first interface `xml` declares; a new reference. The text is the program's own, so it parses.
inline GDBusInterfaceInfo* interface_info(const char* xml) {
  GError* failure = nullptr;
  std::unique_ptr<GDBusNodeInfo, g_releaser<g_dbus_node_info_unref>> node{g_dbus_node_info_new_for_xml(xml, &failure)};
  g_ptr<GError> error{failure};
  return g_dbus_interface_info_ref(node->interfaces[0]);
}

}  // namespace veltro::linux_backend
