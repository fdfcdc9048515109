#pragma once
// A menu item's keyboard accelerator as the page writes it, and its key as the toolkits name keys.
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/menu_model.h"

namespace veltro::shell {

// "Ctrl+Shift+S", "Alt+F4", "CmdOrCtrl+,", "Delete": modifiers (Ctrl/Control/CmdOrCtrl/CommandOrControl,
// Shift, Alt/Option, Super/Meta/Cmd/Command, any case, each once) joined by '+', then one key.
Result<platform::Accelerator> parse_accelerator(std::string_view text);
// The accelerator written back in its one spelling: "Ctrl+Shift+S".
std::string accelerator_text(const platform::Accelerator& accelerator);

// The accelerator's key as X and the toolkits name keys ("s", "F5", "Return", "comma").
std::string keysym_name(std::string_view key);

}  // namespace veltro::shell
