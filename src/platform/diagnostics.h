#pragma once
// What the platform's services say about themselves, for support (veltro-cli diagnose). Names only:
// never a device's or a server's content.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace veltro::platform {

struct SoundServerFacts {
  std::string name;
  std::string version;
  std::vector<std::string> sources;  // monitors of outputs included
  std::vector<std::string> sinks;
  std::string default_source;  // empty when the server has none
  std::string default_sink;
};

struct NotificationServerFacts {
  std::string name;
  std::string vendor;
  std::string version;
  std::string spec_version;  // of the notification protocol it serves
  std::vector<std::string> capabilities;
};

// The versions of the toolkit libraries the program runs with, which may be newer than it was built with.
struct ToolkitVersions {
  std::string webkit;
  std::string gtk;
};

// Each part asked afresh, each failing on its own.
struct PlatformFacts {
  Result<ToolkitVersions> toolkit;
  std::optional<std::string> sandbox_unavailable;  // why web content cannot run sandboxed here; nothing: it can
  Result<SoundServerFacts> sound_server;
  Result<NotificationServerFacts> notification_server;
  Result<bool> tray_host;  // a tray host is registered with the session's watcher; false without a watcher
};

}  // namespace veltro::platform
