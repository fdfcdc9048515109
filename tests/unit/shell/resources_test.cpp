// Resources belong to the document that created them and go with it.
#include "shell/resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "shell/headless_shell.h"
#include "shell/image.h"

namespace veltro::shell {
namespace {

// Notes its release in a log the test reads.
struct Tracked : Resource {
  Tracked(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  ~Tracked() override {
    log.push_back(name);
    if (on_release) on_release();
  }
  std::vector<std::string>& log;
  std::string name;
  std::function<void()> on_release;
};

const platform::CallingDocument page{"main", "page", "https://app.veltro.example/"};
const platform::CallingDocument frame{"main", "frame", "https://app.veltro.example/frame"};
const platform::CallingDocument popup{"window-1", "page", "https://app.veltro.example/"};

class ResourceTableTest : public ::testing::Test {
 protected:
  std::uint64_t add(const platform::CallingDocument& owner, std::string name) {
    return table.add(owner, std::make_shared<Tracked>(released, std::move(name)));
  }
  std::vector<std::string> released;
  ResourceTable table;
};

// Only the creating document reaches a resource; any other gets what an unknown id gets.
TEST_F(ResourceTableTest, OnlyTheOwnerReachesAResource) {
  const auto id = add(page, "a");
  const struct {
    const char* what;
    platform::CallingDocument caller;
    std::uint64_t id;
    bool found;
  } cases[] = {
      {"owner", page, id, true},
      {"owner at another URL (same document)", {"main", "page", "https://app.veltro.example/x"}, id, true},
      {"another document of the window", frame, id, false},
      {"the same token in another window", popup, id, false},
      {"unknown id", page, id + 1, false},
      {"id zero", page, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.get<Tracked>(c.caller, c.id) != nullptr, c.found) << c.what;
    if (c.found) continue;
    EXPECT_EQ(table.close(c.caller, c.id), fail(unknown_resource(c.id))) << c.what;
  }
  EXPECT_TRUE(released.empty());  // refused closes leave it alone
  EXPECT_EQ(table.get<Tracked>(page, id)->name, "a");
}

TEST_F(ResourceTableTest, AResourceOfAnotherKindIsNotFound) {
  const auto id = add(page, "a");
  EXPECT_EQ(table.get<Image>(page, id), nullptr);
  EXPECT_NE(table.get<Resource>(page, id), nullptr);
  const auto image = table.add(page, std::make_shared<Image>());
  EXPECT_NE(table.get<Image>(page, image), nullptr);
  EXPECT_EQ(table.get<Tracked>(page, image), nullptr);
}

TEST_F(ResourceTableTest, ClosingReleasesOnceAndTheIdStaysDead) {
  const auto id = add(page, "a");
  ASSERT_TRUE(table.close(page, id));
  EXPECT_EQ(released, std::vector<std::string>{"a"});
  EXPECT_EQ(table.close(page, id), fail(unknown_resource(id)));
  EXPECT_EQ(table.get<Tracked>(page, id), nullptr);
  EXPECT_EQ(released.size(), 1u);
}

// Ids count up across closes and forgotten documents: a stale id never finds a newer resource.
TEST_F(ResourceTableTest, IdsAreNeverGivenOutTwice) {
  std::vector<std::uint64_t> ids;
  ids.push_back(add(page, "a"));
  ASSERT_TRUE(table.close(page, ids.back()));
  ids.push_back(add(page, "b"));
  table.forget_document("main", "page");
  ids.push_back(add(page, "c"));
  table.forget_view("main");
  table.clear();
  ids.push_back(add(page, "d"));
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) EXPECT_EQ(table.get<Tracked>(page, ids[i]), nullptr);
}

TEST_F(ResourceTableTest, ADocumentsResourcesGoWhenItNavigatesAndAWindowsWhenItCloses) {
  const auto kept = add(popup, "popup");
  add(page, "page 1");
  add(frame, "frame");
  add(page, "page 2");

  table.forget_document("main", "page");
  EXPECT_EQ(released, (std::vector<std::string>{"page 1", "page 2"}));
  table.forget_document("window-1", "frame");  // a token of another window
  table.forget_view("main");
  EXPECT_EQ(released, (std::vector<std::string>{"page 1", "page 2", "frame"}));
  EXPECT_NE(table.get<Tracked>(popup, kept), nullptr);
  table.clear();
  EXPECT_EQ(released.back(), "popup");
}

// A release may use the table (a menu closing its submenu): the table is whole when it runs.
TEST_F(ResourceTableTest, AReleaseMayUseTheTable) {
  auto outer = std::make_shared<Tracked>(released, "outer");
  const auto inner = add(page, "inner");
  outer->on_release = [this, inner] {
    EXPECT_NE(table.get<Tracked>(page, inner), nullptr);
    EXPECT_TRUE(table.close(page, inner));
    add(page, "late");
  };
  const auto id = table.add(page, std::move(outer));
  ASSERT_TRUE(table.close(page, id));
  EXPECT_EQ(released, (std::vector<std::string>{"outer", "inner"}));
  outer = std::make_shared<Tracked>(released, "second");
  std::uint64_t added = 0;
  outer->on_release = [this, &added] { added = add(page, "added while forgetting"); };
  table.add(frame, std::move(outer));
  table.forget_view("main");
  EXPECT_EQ(released, (std::vector<std::string>{"outer", "inner", "late", "second"}));
  EXPECT_NE(table.get<Tracked>(page, added), nullptr);
}

// The documents' resources go when the shell's loop ends; once destroyed the table has left the shell,
// which no longer reaches it.
TEST(DocumentResources, GoWithTheLoopAndLeaveTheShellWhenDestroyed) {
  HeadlessShell shell;
  std::vector<std::string> released;
  auto resources = std::make_unique<DocumentResources>(shell);
  resources->table().add(page, std::make_shared<Tracked>(released, "page"));
  resources.reset();
  EXPECT_EQ(released, std::vector<std::string>{"page"});
  shell.end_loop();  // would reach freed memory were the table still registered

  HeadlessShell ending;
  DocumentResources kept(ending);
  kept.table().add(popup, std::make_shared<Tracked>(released, "popup"));
  ending.end_loop();
  EXPECT_EQ(released, (std::vector<std::string>{"page", "popup"}));
}

}  // namespace
}  // namespace veltro::shell
