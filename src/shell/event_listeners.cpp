/*
 * Keeps, for each document, its URL and the set of events it listens to, keyed by window label and
 * token. Entries vanish with their last event, with their document or with their view, and
 * recipients are picked by filtering all entries at delivery.
 */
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

std::vector<platform::CallingDocument> EventListeners::recipients(std::string_view event,
                                                                  std::optional<std::string_view> target) const {
  std::vector<platform::CallingDocument> out;
  for (const auto& [key, entry] : documents_) {
    const auto& [label, token] = key;
    if (target && label != *target) continue;
    if (!entry.events.contains(event)) continue;
    // Checked again here because passing the check at listen time does not settle later
    // deliveries.
    if (!access_.check(listen_command, label, entry.url)) continue;
    out.push_back({label, token, entry.url});
  }
  return out;
}

}  // namespace veltro::shell
