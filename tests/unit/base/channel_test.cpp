/*
 * Checks the channel's two ends against each other: values arrive in the order sent, the end shows
 * as nullopt once the senders are gone, and sending fails without a receiver.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace veltro {
namespace {

TEST(Channel, DeliversQueuedValuesBeforeReportingTheEnd) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx.send(2));
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, EndsOnlyWhenEveryCopyOfTheSenderIsGone) {
  auto [tx, rx] = make_channel<int>();
  // The optional lets the thread destroy its sender with reset(), which is what ends the second
  // recv().
  std::optional<Sender<int>> copy(tx);
  { auto gone = std::move(tx); }
  std::thread late([copy = std::move(copy)]() mutable {
    copy->send(7);
    copy.reset();
  });
  EXPECT_EQ(rx.recv(), 7);
  EXPECT_EQ(rx.recv(), std::nullopt);
  late.join();
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

}  // namespace
}  // namespace veltro
