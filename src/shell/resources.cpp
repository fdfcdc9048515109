/*
 * Keeps numbered resources in one map, each entry stored with its owner's label and token. Typed
 * lookups and closing both go through find, so they apply the same ownership check. The shell's
 * notices reach DocumentResources, which passes them to the table, where they differ only in the
 * predicate given to drop_if.
 */
#include "shell/resources.h"

#include <vector>

namespace veltro::shell {

std::string unknown_resource(std::uint64_t id) { return "resource " + std::to_string(id) + " not found"; }

std::uint64_t ResourceTable::add(const platform::CallingDocument& owner, std::shared_ptr<Resource> resource) {
  const std::uint64_t id = next_id_++;
  // The first id is 1, so 0 finds nothing.
  entries_.emplace(id, Entry{owner.label, owner.token, std::move(resource)});
  return id;
}

std::shared_ptr<Resource> ResourceTable::find(const platform::CallingDocument& owner, std::uint64_t id) const {
  auto found = entries_.find(id);
  // A matching label is not enough: the token tells apart documents shown under the same label.
  if (found == entries_.end() || found->second.label != owner.label || found->second.token != owner.token)
    return nullptr;
  return found->second.resource;
}

Status ResourceTable::close(const platform::CallingDocument& owner, std::uint64_t id) {
  if (find(owner, id) == nullptr) return fail(unknown_resource(id));
  // Held in a local until return, so the entry has left the map before the resource's destructor
  // can run. The check above guarantees that extract finds a node.
  auto dropped = std::move(entries_.extract(id).mapped().resource);
  return {};
}

// The table is consistent before any destructor runs: a resource's release may call back into it.
template <class Predicate>
void ResourceTable::drop_if(Predicate predicate) {
  std::vector<std::shared_ptr<Resource>> dropped;
  // Pointers are moved out before their entries are erased, so destructors wait until `dropped`
  // goes out of scope.
  std::erase_if(entries_, [&](auto& entry) {
    if (!predicate(entry.second)) return false;
    dropped.push_back(std::move(entry.second.resource));
    return true;
  });
}

void ResourceTable::forget_document(std::string_view label, std::string_view token) {
  drop_if([&](const Entry& entry) { return entry.label == label && entry.token == token; });
}

void ResourceTable::forget_view(std::string_view label) {
  drop_if([&](const Entry& entry) { return entry.label == label; });
}

void ResourceTable::clear() {
  drop_if([](const Entry&) { return true; });
}

DocumentResources::DocumentResources(platform::Shell& shell) : shell_(shell) { shell_.watch_documents(this); }

// Off the shell first, so that it never calls in while the resources are being dropped or after.
DocumentResources::~DocumentResources() { shell_.watch_documents(nullptr); }

void DocumentResources::document_gone(std::string_view label, std::string_view token) {
  table_.forget_document(label, token);
}
void DocumentResources::window_closed(std::string_view label) { table_.forget_view(label); }
void DocumentResources::loop_ended() { table_.clear(); }

}  // namespace veltro::shell
