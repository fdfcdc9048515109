#include "shell/event_listeners.h"

namespace veltro::shell {

void EventListeners::listen(const platform::CallingDocument& document, std::string_view event) {
  auto& entry = documents_[{document.label, document.token}];
  // A repeated listen refreshes the URL that later deliveries are judged by; the set ignores a
  // repeated event.
  entry.url = document.url;
  entry.events.emplace(event);
}

void EventListeners::unlisten(std::string_view label, std::string_view token, std::string_view event) {
  auto found = documents_.find(Key{label, token});
  if (found == documents_.end()) return;
  if (auto listened = found->second.events.find(event); listened != found->second.events.end()) {
    found->second.events.erase(listened);
  }
  if (found->second.events.empty()) documents_.erase(found);
}

void EventListeners::forget_document(std::string_view label, std::string_view token) {
  documents_.erase(Key{label, token});
}

void EventListeners::forget_view(std::string_view label) {
  std::erase_if(documents_, [&](const auto& document) { return document.first.first == label; });
}

bool EventListeners::admitted(const Key& key, const Entry& entry, std::string_view event) const {
  return entry.events.contains(event) && access_.check(listen_command, key.first, entry.url).has_value();
}

std::vector<platform::CallingDocument> EventListeners::recipients(std::string_view event,
                                                                  std::optional<std::string_view> target) const {
  std::vector<platform::CallingDocument> out;
  for (const auto& [key, entry] : documents_) {
    const auto& [label, token] = key;
    if (target && label != *target) continue;
    if (!admitted(key, entry, event)) continue;
    out.push_back({label, token, entry.url});
  }
  return out;
}

std::optional<platform::CallingDocument> EventListeners::recipient(const platform::CallingDocument& document,
                                                                   std::string_view event) const {
  auto found = documents_.find(Key{document.label, document.token});
  if (found == documents_.end() || !admitted(found->first, found->second, event)) return std::nullopt;
  return platform::CallingDocument{document.label, document.token, found->second.url};
}

}  // namespace veltro::shell
