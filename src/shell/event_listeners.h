#pragma once
// Which documents listen to which events. A document starts listening through its access-checked
// listen call and is known by its view's window label and a token its web process gave it; an event
// goes only to documents that listen to it and that the access table still admits, judged at each
// delivery. A document that navigated away is never a recipient: its web process knows its token no
// longer and tells, and the view forgets all of its documents when it closes.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shell.h"
#include "shell/access_control.h"

namespace veltro::shell {

// The call a document starts listening with; the access table must admit it at each delivery too.
inline constexpr std::string_view listen_command = "shell:event.listen";

class EventListeners {
 public:
  explicit EventListeners(const AccessControl& access) : access_(access) {}

  // Main thread, as are all members. Called once the document's listen call passed the access check.
  void listen(const platform::CallingDocument& document, std::string_view event);
  void unlisten(std::string_view label, std::string_view token, std::string_view event);
  void forget_document(std::string_view label, std::string_view token);
  void forget_view(std::string_view label);

  // The documents that get `event` now: listening to it, in the `target` window when one is given, and
  // admitted to listen in their window at their URL.
  std::vector<platform::CallingDocument> recipients(std::string_view event,
                                                    std::optional<std::string_view> target) const;
  // The one document, as it gets `event` now: when it listens to it and is admitted to listen.
  std::optional<platform::CallingDocument> recipient(const platform::CallingDocument& document,
                                                     std::string_view event) const;

 private:
  struct Entry {
    std::string url;
    std::set<std::string, std::less<>> events;
  };
  using Key = std::pair<std::string, std::string>;  // label, token
  bool admitted(const Key& key, const Entry& entry, std::string_view event) const;

  const AccessControl& access_;
  std::map<Key, Entry, std::less<>> documents_;
};

}  // namespace veltro::shell
