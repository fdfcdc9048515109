// Accelerators as pages write them: the spellings read, the one they are written back in, the refusals
// with their texts, and the toolkits' names of their keys.
#include "shell/accelerator.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace veltro::shell {
namespace {

TEST(Accelerator, ReadsInOneSpelling) {
  // Pairs of what a page may write and the one form it is written back in. Case does not matter,
  // and control and CmdOrCtrl become Ctrl as Option becomes Alt. In "Ctrl++" the first plus
  // separates and the second is the key, spelled Plus.
  const std::pair<std::string_view, std::string_view> accepted[] = {
      {"Ctrl+S", "Ctrl+S"},
      {"control+shift+s", "Ctrl+Shift+S"},
      {"CmdOrCtrl+,", "Ctrl+,"},
      {"Alt+F4", "Alt+F4"},
      {"Option+f24", "Alt+F24"},
      {"Super+Space", "Super+Space"},
      {"Shift+pagedown", "Shift+PageDown"},
      {"Ctrl++", "Ctrl+Plus"},
      {"Delete", "Delete"},
      {"F1", "F1"},
  };
  for (auto [text, spelled] : accepted) {
    auto accelerator = parse_accelerator(text);
    ASSERT_TRUE(accelerator) << text << ": " << accelerator.error();
    EXPECT_EQ(accelerator_text(*accelerator), spelled);
  }
  // The last part is read as the key and those before it as modifiers, so "Ctrl+Shift" fails on
  // the key Shift and "S+Ctrl" on the modifier S. Repeats are found after aliases are resolved,
  // but the text quotes the page's own spelling. Function keys run from F1 to F24, without leading
  // zeros.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"", "invalid accelerator ``: no key"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: no key"},
      {"Ctrl+Ctrl+S", "invalid accelerator `Ctrl+Ctrl+S`: modifier `Ctrl` given twice"},
      {"Ctrl+Control+S", "invalid accelerator `Ctrl+Control+S`: modifier `Control` given twice"},
      {"Ctrl+F0", "invalid accelerator `Ctrl+F0`: unknown key `F0`"},
      {"F25", "invalid accelerator `F25`: unknown key `F25`"},
      {"F01", "invalid accelerator `F01`: unknown key `F01`"},
      {"Ctrl+é", "invalid accelerator `Ctrl+é`: unknown key `é`"},
      {"Ctrl+Shift", "invalid accelerator `Ctrl+Shift`: unknown key `Shift`"},
      {"S+Ctrl", "invalid accelerator `S+Ctrl`: unknown modifier `S`"},
  };
  for (auto [text, error] : refused) {
    auto accelerator = parse_accelerator(text);
    ASSERT_FALSE(accelerator) << text;
    EXPECT_EQ(accelerator.error(), error);
  }
}

TEST(Accelerator, KeysHaveTheirToolkitNames) {
  // Keys go in as accelerators spell them. Letters turn lower case and punctuation gets a name,
  // while F12, Up and Escape stay as they are.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"S", "s"},     {"7", "7"},          {"F12", "F12"},   {"Enter", "Return"}, {"PageDown", "Page_Down"},
      {",", "comma"}, {"\\", "backslash"}, {"Plus", "plus"}, {"Up", "Up"},        {"Escape", "Escape"},
  };
  for (auto [key, name] : cases) EXPECT_EQ(keysym_name(key), name) << key;
}

}  // namespace
}  // namespace veltro::shell
