// Download names: whatever a page or server suggests becomes one plain file name in the download
// folder, and an existing file is never overwritten.
#include "shell/policy/download_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace veltro::shell {
namespace {

TEST(DownloadNames, SuggestedNamesBecomeOnePlainFileName) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"notes.txt", "notes.txt"},
      {"Bericht März.pdf", "Bericht März.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      {"dir/", "download"},
      {".bashrc", "bashrc"},
      {"...", "download"},
      {" . hidden", "hidden"},
      {"a\nb\tc\x7f.txt", "abc.txt"},
      {"\x1b[31mred\x1b[0m.txt", "[31mred[0m.txt"},
      {"\xc2\x85next\xc2\x9f.txt", "next.txt"},  // C1 controls
      {"bad\xff.txt", "bad\xef\xbf\xbd.txt"},    // an invalid byte is shown as U+FFFD
      {"trailing  ", "trailing"},
      {"", "download"},
      {"\n\r", "download"},
  };
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
}

TEST(DownloadNames, LongNamesAreCutKeepingTheExtensionAndWholeCharacters) {
  const std::string long_stem(300, 'a');
  EXPECT_EQ(safe_download_name(long_stem + ".pdf"), std::string(196, 'a') + ".pdf");
  EXPECT_EQ(safe_download_name(long_stem), std::string(200, 'a'));
  // A tail too long to be an extension is cut like the rest of the name.
  EXPECT_EQ(safe_download_name("a." + long_stem), "a." + std::string(198, 'a'));
  // Two-byte characters after one byte: 196 bytes would end inside a character, so the cut takes 195.
  std::string name = "a";
  for (int i = 0; i < 150; ++i) name += "ä";
  auto cut = safe_download_name(name + ".txt");
  EXPECT_EQ(cut.size(), 199u);
  EXPECT_EQ(cut.substr(cut.size() - 6), "ä.txt");
}

TEST(DownloadNames, NumbersGoBeforeTheExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"notes.txt", "notes (2).txt"},
      {"archive.tar.gz", "archive.tar (2).gz"},
      {"README", "README (2)"},
      {"bashrc.", "bashrc (2)."},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(numbered_name(name, 2), expected) << name;
}

TEST(DownloadNames, TheFirstFreeNameIsChosen) {
  const std::set<std::string, std::less<>> existing = {"notes.txt", "notes (1).txt", "notes (3).txt",
                                                       "slides.pdf.part"};
  auto taken = [&](std::string_view name) {
    return existing.contains(name) || existing.contains(std::string(name) + std::string(partial_suffix));
  };
  EXPECT_EQ(unique_download_name("notes.txt", taken), "notes (2).txt");
  EXPECT_EQ(unique_download_name("slides.pdf", taken), "slides (1).pdf");
  EXPECT_EQ(unique_download_name("new.txt", taken), "new.txt");
}

}  // namespace
}  // namespace veltro::shell
