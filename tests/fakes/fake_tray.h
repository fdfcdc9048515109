#pragma once
// A tray the test looks into: every item added, its state as last updated and how often it was, whether it
// is gone, and its events to play a click or a choice from its menu.
#include <memory>
#include <utility>
#include <vector>

#include "platform/tray.h"

namespace veltro::fakes {

class FakeTray final : public platform::Tray {
 public:
  struct Item {
    platform::TrayItemState state;
    platform::TrayEvents events;
    int updates = 0;
    bool removed = false;
  };

  std::unique_ptr<platform::TrayItem> add(platform::TrayItemState state, platform::TrayEvents events) override {
    items.push_back(std::make_shared<Item>(Item{std::move(state), std::move(events)}));
    return std::make_unique<FakeItem>(items.back(), host);
  }
  bool has_host() override { return host; }

  bool host = true;
  std::vector<std::shared_ptr<Item>> items;  // in the order added, removed ones kept

 private:
  class FakeItem final : public platform::TrayItem {
   public:
    FakeItem(std::shared_ptr<Item> item, const bool& host) : item_(std::move(item)), host_(host) {}
    ~FakeItem() override { item_->removed = true; }
    void update(const platform::TrayItemState& state) override {
      item_->state = state;
      ++item_->updates;
    }
    bool shown() const override { return host_; }

   private:
    std::shared_ptr<Item> item_;
    const bool& host_;
  };
};

}  // namespace veltro::fakes
