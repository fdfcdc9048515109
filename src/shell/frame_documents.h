#pragma once
// The web process's record of the documents that receive events: each frame's current document, by its
// token. A frame's new document replaces the one before, whose token is dead from then on, so events
// addressed to it go nowhere and its delivery function is let go. Portable and header-only: the
// extension compiles it; `Deliver` is what delivers a document's events there (a JavaScript function).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veltro::shell {

// The web process's main thread only.
template <class Deliver>
class FrameDocuments {
 public:
  // A new document in frame `frame_id` of page `page_id`. It is kept when it has a delivery function.
  // True the first time the frame is seen: the caller then reports the frame's end (frame_gone).
  bool navigated(std::uint64_t page_id, std::uint64_t frame_id, std::string token, std::optional<Deliver> deliver) {
    auto [frame, first] = frames_.try_emplace(frame_id);
    if (!frame->second.empty()) documents_.erase(frame->second);
    frame->second.clear();
    if (deliver && documents_.try_emplace(token, Document{page_id, frame_id, std::move(*deliver)}).second)
      frame->second = std::move(token);
    return first;
  }

  void frame_gone(std::uint64_t frame_id) {
    auto frame = frames_.find(frame_id);
    if (frame == frames_.end()) return;
    if (!frame->second.empty()) documents_.erase(frame->second);
    frames_.erase(frame);
  }

  void page_gone(std::uint64_t page_id) {
    std::erase_if(documents_, [&](const auto& document) {
      if (document.second.page_id != page_id) return false;
      frames_.erase(document.second.frame_id);
      return true;
    });
  }

  // The frame's current kept document: its page and token; none when it has none.
  struct Current {
    std::uint64_t page_id;
    std::string token;
  };
  std::optional<Current> current(std::uint64_t frame_id) const {
    auto frame = frames_.find(frame_id);
    if (frame == frames_.end() || frame->second.empty()) return std::nullopt;
    return Current{documents_.at(frame->second).page_id, frame->second};
  }

  // The delivery function of the current document with this token, when it belongs to this page.
  Deliver* find(std::string_view token, std::uint64_t page_id) {
    auto found = documents_.find(token);
    return found != documents_.end() && found->second.page_id == page_id ? &found->second.deliver : nullptr;
  }

  // The documents kept.
  std::size_t size() const { return documents_.size(); }

 private:
  struct Document {
    std::uint64_t page_id;
    std::uint64_t frame_id;
    Deliver deliver;
  };
  std::map<std::string, Document, std::less<>> documents_;  // by token
  std::map<std::uint64_t, std::string> frames_;             // frame id -> its current document's token, or ""
};

}  // namespace veltro::shell
