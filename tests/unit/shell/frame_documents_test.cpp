// The web process's record of each frame's current document, with delivery functions that show when
// they are let go.
#include "shell/frame_documents.h"

#include <gtest/gtest.h>

#include <memory>

namespace veltro::shell {
namespace {

using Deliver = std::shared_ptr<int>;

class FrameDocumentsTest : public ::testing::Test {
 protected:
  // A delivery function whose release shows in `held`.
  Deliver deliver(std::weak_ptr<int>& held) {
    auto function = std::make_shared<int>(0);
    held = function;
    return function;
  }

  FrameDocuments<Deliver> documents;
};

TEST_F(FrameDocumentsTest, NavigatingAFrameDropsItsPreviousDocument) {
  std::weak_ptr<int> first, second, other;
  EXPECT_TRUE(documents.navigated(1, 10, "first", deliver(first)));
  EXPECT_TRUE(documents.navigated(1, 11, "other", deliver(other)));
  EXPECT_FALSE(documents.navigated(1, 10, "second", deliver(second)));
  EXPECT_EQ(documents.find("first", 1), nullptr);
  EXPECT_TRUE(first.expired());
  ASSERT_NE(documents.find("second", 1), nullptr);
  EXPECT_EQ(*documents.find("second", 1), second.lock());
  EXPECT_NE(documents.find("other", 1), nullptr);
  EXPECT_EQ(documents.size(), 2u);

  // A document without a delivery function is not kept, yet still replaces the one before.
  EXPECT_FALSE(documents.navigated(1, 10, "third", std::nullopt));
  EXPECT_EQ(documents.find("second", 1), nullptr);
  EXPECT_EQ(documents.find("third", 1), nullptr);
  EXPECT_TRUE(second.expired());
  EXPECT_EQ(documents.size(), 1u);
  EXPECT_FALSE(documents.navigated(1, 10, "fourth", deliver(second)));
  EXPECT_EQ(documents.size(), 2u);
}

// The document the application is told about when its frame navigates or goes: the current kept one.
TEST_F(FrameDocumentsTest, TheCurrentDocumentOfAFrameIsItsLastKeptOne) {
  std::weak_ptr<int> held;
  const auto token_of = [this](std::uint64_t frame) {
    auto current = documents.current(frame);
    return current ? std::to_string(current->page_id) + " " + current->token : std::string("none");
  };
  EXPECT_EQ(token_of(10), "none");
  documents.navigated(1, 10, "first", deliver(held));
  documents.navigated(2, 20, "other", deliver(held));
  EXPECT_EQ(token_of(10), "1 first");
  EXPECT_EQ(token_of(20), "2 other");
  documents.navigated(1, 10, "second", deliver(held));
  EXPECT_EQ(token_of(10), "1 second");
  documents.navigated(1, 10, "not kept", std::nullopt);
  EXPECT_EQ(token_of(10), "none");
  documents.navigated(1, 10, "third", deliver(held));
  documents.frame_gone(10);
  EXPECT_EQ(token_of(10), "none");
  documents.page_gone(2);
  EXPECT_EQ(token_of(20), "none");
}

TEST_F(FrameDocumentsTest, ATokenReachesOnlyItsOwnPage) {
  std::weak_ptr<int> held;
  documents.navigated(1, 10, "token", deliver(held));
  EXPECT_NE(documents.find("token", 1), nullptr);
  EXPECT_EQ(documents.find("token", 2), nullptr);
  EXPECT_EQ(documents.find("tok", 1), nullptr);
}

TEST_F(FrameDocumentsTest, AFrameOrPageThatGoesTakesItsDocumentsWithIt) {
  std::weak_ptr<int> a, b, c;
  documents.navigated(1, 10, "a", deliver(a));
  documents.navigated(1, 11, "b", deliver(b));
  documents.navigated(2, 20, "c", deliver(c));
  documents.frame_gone(10);
  EXPECT_TRUE(a.expired());
  EXPECT_EQ(documents.find("a", 1), nullptr);
  documents.frame_gone(10);  // a frame reported twice
  documents.page_gone(1);
  EXPECT_TRUE(b.expired());
  EXPECT_FALSE(c.expired());
  EXPECT_EQ(documents.size(), 1u);
  // A frame seen again after it went is watched again.
  EXPECT_TRUE(documents.navigated(1, 10, "d", deliver(a)));
}

}  // namespace
}  // namespace veltro::shell
