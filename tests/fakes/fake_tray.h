#pragma once
// A tray in memory: the test says whether a host is there, reads what each item shows and plays the
// panel's clicks through the item's events.
#include <memory>
#include <vector>

#include "platform/tray.h"

namespace veltro::fakes {

class FakeTray final : public platform::Tray {
 public:
  struct Added {
    platform::TrayItemState state;
    platform::TrayEvents events;
    int updates = 0;
    bool removed = false;
  };

  std::unique_ptr<platform::TrayItem> add(platform::TrayItemState state, platform::TrayEvents events) override {
    items.push_back(std::make_shared<Added>(Added{std::move(state), std::move(events)}));
    return std::make_unique<Item>(*this, items.back());
  }
  bool has_host() override { return host; }

  // The item that is there now, if there is one (the newest).
  Added* current() { return items.empty() || items.back()->removed ? nullptr : items.back().get(); }

  bool host = true;
  std::vector<std::shared_ptr<Added>> items;  // every item added, removed ones too

 private:
  class Item final : public platform::TrayItem {
   public:
    Item(FakeTray& tray, std::shared_ptr<Added> added) : tray_(tray), added_(std::move(added)) {}
    ~Item() override { added_->removed = true; }
    void update(const platform::TrayItemState& state) override {
      added_->state = state;
      ++added_->updates;
    }
    bool shown() const override { return tray_.host; }

   private:
    FakeTray& tray_;
    std::shared_ptr<Added> added_;
  };
};

}  // namespace veltro::fakes
