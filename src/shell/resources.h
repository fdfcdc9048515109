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
#include "platform/shell.h"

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

// The table of the documents one shell shows, registered with it for as long as this lives: a document's
// resources go when it navigates away, a window's when it closes, all when the loop ends. Main thread;
// the shell outlives it. Its owner keeps it after whatever the resources refer to, so that they are
// dropped while that still exists.
class DocumentResources final : platform::DocumentsWatcher {
 public:
  explicit DocumentResources(platform::Shell& shell);
  ~DocumentResources();
  DocumentResources(const DocumentResources&) = delete;
  DocumentResources& operator=(const DocumentResources&) = delete;

  ResourceTable& table() { return table_; }

 private:
  void document_gone(std::string_view label, std::string_view token) override;
  void window_closed(std::string_view label) override;
  void loop_ended() override;

  platform::Shell& shell_;
  ResourceTable table_;
};

}  // namespace veltro::shell
