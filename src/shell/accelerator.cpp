/*
 * Translates keyboard accelerators between the text a page writes, a struct of modifier flags plus
 * a key, and the key names of X. parse_accelerator splits the text at '+', looks up every part but
 * the last with modifier_flag and the last with key_name. The key is stored in one canonical
 * spelling, which is what lets keysym_name compare exactly and accelerator_text simply join the
 * parts.
 */
#include "shell/accelerator.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "base/ascii.h"

namespace veltro::shell {

namespace {

// "Plus" is spelled out because '+' itself separates the parts.
constexpr std::array named_keys = {"Backspace", "Tab",    "Enter",    "Escape", "Space", "Delete", "Insert", "Home",
                                   "End",       "PageUp", "PageDown", "Up",     "Down",  "Left",   "Right",  "Plus"};

std::optional<std::string> key_name(std::string_view text) {
  // A single printable ASCII character other than space and '+' is its own key, with letters in
  // upper case: "s" becomes "S". A lone "F" is taken here as a letter, before the function keys
  // are tried.
  if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7f && text[0] != '+')
    return std::string(1, ascii_upper(text[0]));
  for (std::string_view name : named_keys)
    if (equals_ignoring_ascii_case(text, name)) return std::string(name);
  int number = 0;
  // Accepts F1 to F24 in either case. "F05" fails on its leading zero, "F1x" because the number
  // must reach the end of the text, and "F-1" and "F25" on the range.
  if (text.size() >= 2 && text.size() <= 3 && ascii_upper(text[0]) == 'F' && text[1] != '0') {
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
    if (error == std::errc{} && end == text.data() + text.size() && number >= 1 && number <= 24)
      return "F" + std::to_string(number);
  }
  return std::nullopt;
}

// Keys whose X name is neither their own spelling nor their lower-case letter. The left side must
// match the spelling key_name produces, since the lookup respects case.
constexpr std::pair<std::string_view, std::string_view> keysyms[] = {
    {"Enter", "Return"},
    {"Backspace", "BackSpace"},
    {"Space", "space"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Plus", "plus"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {"-", "minus"},
    {"=", "equal"},
    {"`", "grave"},
    {"!", "exclam"},
    {"@", "at"},
    {"#", "numbersign"},
    {"$", "dollar"},
    {"%", "percent"},
    {"^", "asciicircum"},
    {"&", "ampersand"},
    {"*", "asterisk"},
    {"(", "parenleft"},
    {")", "parenright"},
    {"_", "underscore"},
    {"{", "braceleft"},
    {"}", "braceright"},
    {"|", "bar"},
    {":", "colon"},
    {"\"", "quotedbl"},
    {"<", "less"},
    {">", "greater"},
    {"?", "question"},
    {"~", "asciitilde"},
};

// The flag a modifier's name sets, null for a name that is none.
bool platform::Accelerator::*modifier_flag(std::string_view name) {
  // "CmdOrCtrl" means Ctrl here, while "Cmd" alone means Super. Several spellings share a flag, so
  // parse_accelerator can notice a modifier repeated under another name.
  for (auto spelling : {"Ctrl", "Control", "CmdOrCtrl", "CommandOrControl"})
    if (equals_ignoring_ascii_case(name, spelling)) return &platform::Accelerator::ctrl;
  if (equals_ignoring_ascii_case(name, "Shift")) return &platform::Accelerator::shift;
  for (auto spelling : {"Alt", "Option"})
    if (equals_ignoring_ascii_case(name, spelling)) return &platform::Accelerator::alt;
  for (auto spelling : {"Super", "Meta", "Cmd", "Command"})
    if (equals_ignoring_ascii_case(name, spelling)) return &platform::Accelerator::super;
  return nullptr;
}

}  // namespace

Result<platform::Accelerator> parse_accelerator(std::string_view text) {
  const auto refuse = [&](std::string_view why) {
    return fail("invalid accelerator `" + std::string(text) + "`: " + std::string(why));
  };
  std::vector<std::string_view> parts;
  // Yields at least one part even for empty text, so parts.back() is valid below. A trailing '+'
  // adds an empty last part.
  for (std::size_t start = 0;;) {
    auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // "Ctrl++" ends in two empty parts: its key is the plus sign.
  if (parts.size() >= 3 && parts.back().empty() && parts[parts.size() - 2].empty()) {
    // "Ctrl++" arrives as "Ctrl", "", "" and leaves as "Ctrl", "Plus". Three parts are required,
    // so a lone "+" is not rewritten and fails on its empty modifier; "Ctrl+" has just one empty
    // part and is refused for having no key.
    parts.pop_back();
    parts.back() = "Plus";
  }
  platform::Accelerator accelerator;
  for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
    auto flag = modifier_flag(parts[index]);
    if (flag == nullptr) return refuse("unknown modifier `" + std::string(parts[index]) + "`");
    // "Ctrl+Control+S" is refused too, as both names set the same flag.
    if (accelerator.*flag) return refuse("modifier `" + std::string(parts[index]) + "` given twice");
    accelerator.*flag = true;
  }
  if (parts.back().empty()) return refuse("no key");
  auto key = key_name(parts.back());
  if (!key) return refuse("unknown key `" + std::string(parts.back()) + "`");
  accelerator.key = std::move(*key);
  return accelerator;
}

std::string keysym_name(std::string_view key) {
  // The table goes first because punctuation is also one character long: "," must become "comma",
  // whereas "S" falls through to "s".
  for (auto [ours, keysym] : keysyms)
    if (key == ours) return std::string(keysym);
  if (key.size() == 1) return std::string(1, ascii_lower(key[0]));
  return std::string(key);  // F1..F24, Tab, Escape, Delete, Insert, Home, End and the arrows share our names
}

// The order of modifiers is fixed, whatever order was parsed: "shift+ctrl+s" comes back as
// "Ctrl+Shift+S". A plus key is written "Ctrl+Plus", which parses to the same accelerator.
std::string accelerator_text(const platform::Accelerator& accelerator) {
  std::string text;
  if (accelerator.ctrl) text += "Ctrl+";
  if (accelerator.shift) text += "Shift+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.super) text += "Super+";
  return text + accelerator.key;
}

}  // namespace veltro::shell
