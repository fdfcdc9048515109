#pragma once
// What pages create and refer to by number (images, menus, tray items): each resource belongs to the
// document that created it, which alone may use or close it, and goes when that document navigates away
// or its window closes. Ids count up and are never given out twice, so a stale id finds nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltro::platform {
struct CallingDocument;
}

namespace veltro::shell {

// Its destructor releases what the resource holds; it runs on the main thread when the resource is
// dropped (closed, its document gone or its window closed), unless a handler still holds it.
class Resource {
 public:
  virtual ~Resource() = default;
};

// The one text for an id that is unknown, closed or another document's: a page learns nothing of the
// resources of others.
std::string unknown_resource(std::uint64_t id);

class ResourceTable {  // main thread, all members
 public:
  std::uint64_t add(const platform::CallingDocument& owner, std::shared_ptr<Resource> resource);
  // Null: unknown, another document's, or not a T.
  template <class T>
  std::shared_ptr<T> get(const platform::CallingDocument& owner, std::uint64_t id) const {
    return std::dynamic_pointer_cast<T>(find(owner, id));
  }
  // Error text for unknown and foreign ids.
  Status close(const platform::CallingDocument& owner, std::uint64_t id);
  void forget_document(std::string_view label, std::string_view token);  // navigated away
  void forget_view(std::string_view label);                              // window closed
  // Drops every resource: the loop has ended and no document is left.
  void clear();

 private:
  struct Entry {
    std::string label;
    std::string token;
    std::shared_ptr<Resource> resource;
  };
  std::shared_ptr<Resource> find(const platform::CallingDocument& owner, std::uint64_t id) const;
  template <class Predicate>
  void drop_if(Predicate predicate);

  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Entry> entries_;
};

}  // namespace veltro::shell
