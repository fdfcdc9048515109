// The GLib helpers' ownership: a handler's data lives exactly as long as the handlers holding it, a
// one-shot job runs once from the loop or is destroyed unrun, and a handler is refused at compile time
// when its data is not what it takes or it may throw.
#include "linux/glib_ptr.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltro::linux_backend {
namespace {

// Counts its own destruction and the calls it was given.
struct Witness {
  int* destroyed;
  std::vector<std::string> calls;
  ~Witness() { ++*destroyed; }
};

void on_notify(GObject*, GParamSpec*, Witness* witness) noexcept { witness->calls.emplace_back("notify"); }
using ThrowingHandler = void (*)(GObject*, GParamSpec*, Witness*);
using BareHandler = void (*)(GObject*, GParamSpec*, gpointer) noexcept;

static_assert(handler_taking<decltype(&on_notify), Witness>);
static_assert(!handler_taking<decltype(&on_notify), int>, "the data must be the handler's last parameter");
static_assert(!handler_taking<ThrowingHandler, Witness>, "a C callback must be noexcept");
static_assert(handler_taking<BareHandler, void>);

g_ptr<GObject> plain_object() { return g_ptr<GObject>{G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr))}; }

void notify(GObject* object) { g_signal_emit_by_name(object, "notify", nullptr); }

void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(GlibHandlers, OwnedDataGoesWithItsHandler) {
  int destroyed = 0;
  auto object = plain_object();
  auto data = std::make_unique<Witness>(&destroyed);
  Witness& seen = *data;
  connect_owned(object.get(), "notify", on_notify, std::move(data));
  notify(object.get());
  notify(object.get());
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"notify", "notify"}));
  EXPECT_EQ(destroyed, 0);
  object.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(GlibHandlers, SharedDataGoesWithTheLastHandlerHoldingIt) {
  int destroyed = 0;
  auto first = plain_object();
  auto second = plain_object();
  auto data = std::make_shared<Witness>(&destroyed);
  connect_owned(first.get(), "notify", on_notify, data);
  connect_owned(second.get(), "notify", on_notify, data);
  Witness& seen = *data;
  data.reset();
  notify(first.get());
  notify(second.get());
  EXPECT_EQ(seen.calls.size(), 2u);
  first.reset();
  EXPECT_EQ(destroyed, 0);
  second.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(GlibHandlers, OneShotJobsRunOnceFromTheLoopOrAreDestroyedUnrun) {
  int destroyed = 0;
  int ran = 0;
  auto counted = [&] { return [&, witness = std::make_shared<Witness>(&destroyed)] { ++ran; }; };
  idle_once(counted());
  const guint removed = timeout_once(0, counted());
  EXPECT_EQ(ran, 0);
  g_source_remove(removed);
  EXPECT_EQ(destroyed, 1);
  // A failing job ends alone: the loop and the next job go on.
  idle_once([] { throw std::runtime_error("inside the job"); });
  timeout_once(0, counted());
  run_pending();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(destroyed, 3);
}

}  // namespace
}  // namespace veltro::linux_backend
