// Path operations on text, as a table per operation.
#include "base/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltro::path_text {
namespace {

// Feeds literal paths to the path functions and compares the whole resulting text, so a stray or
// lost slash counts as a failure. Functions that take one path go through check, which walks a
// table of input and expected pairs. Joining and resolving take a list of parts instead, so they
// share a table of their own, where each row gives both results for the same parts.
struct Case {
  std::string path, expected;
};

// The operation is deduced from the function's bare name, and what repeats that name for the
// failure message. EXPECT_EQ lets the remaining rows run after a mismatch.
template <class Operation>
void check(const char* what, Operation operation, std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(operation(c.path), c.expected) << what << "(\"" << c.path << "\")";
}

TEST(PathText, Normalize) {
  check("normalize", normalize,
        {
            {"", "."},
            {".", "."},
            {"./", "./"},
            {"/", "/"},
            {"//", "/"},
            {"/a//b/./c/", "/a/b/c/"},
            {"a/b/../c", "a/c"},
            {"a/..", "."},
            {"a/../", "./"},
            {"../a/../..", "../.."},
            {"/../a", "/a"},  // nothing above the root
            {"/a/b/../../..", "/"},
            {"a/./b/.", "a/b"},
            {"..a/b..", "..a/b.."},  // dots inside names are names
        });
}

TEST(PathText, DirnameBasenameExtension) {
  // A trailing slash does not count as an empty last name: "/a/b/" gives "/a", the same as "/a/b".
  check("dirname", dirname,
        {
            {"", "."},
            {"a", "."},
            {"/", "/"},
            {"/a", "/"},
            {"/a/b", "/a"},
            {"/a/b/", "/a"},
            {"/a//b", "/a"},
            {"a/b", "a"},
            {"//a", "/"},
        });
  check("basename", basename,
        {
            {"", ""},
            {"/", ""},
            {"//", ""},
            {"a", "a"},
            {"/a/b.txt", "b.txt"},
            {"/a/b/", "b"},
            {"a//", "a"},
        });
  // Leading dots belong to the name, so ".bashrc" has no extension while ".config.json" has
  // ".json".
  check("extension", extension,
        {
            {"a.tar.gz", ".gz"},
            {"/x.y/a", ""},
            {"a.", "."},
            {".bashrc", ""},
            {".config.json", ".json"},
            {"..", ""},
            {"...", ""},
            {"a", ""},
            {"/a/b.txt/", ".txt"},
            {"", ""},
        });
}

TEST(PathText, JoinAndResolve) {
  const struct {
    std::vector<std::string> parts;
    // Joining normalizes but keeps a trailing slash, and resolving drops it: "a", "", "b/" join to
    // "a/b/" and resolve to "/base/dir/a/b".
    std::string joined, resolved;  // resolved in /base/dir
  } cases[] = {
      {{}, ".", "/base/dir"},
      {{"a", "b"}, "a/b", "/base/dir/a/b"},
      {{"a", "", "b/"}, "a/b/", "/base/dir/a/b"},
      {{"/a", "/b"}, "/a/b", "/b"},  // joining never restarts; resolving does at an absolute part
      {{"/a", "b", "../c"}, "/a/c", "/a/c"},
      {{"..", ".."}, "../..", "/"},
      {{"/x/", "y/", "./"}, "/x/y/", "/x/y"},
      {{"", ""}, ".", "/base/dir"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join(c.parts), c.joined) << testing::PrintToString(c.parts);
    EXPECT_EQ(resolve(c.parts, "/base/dir"), c.resolved) << testing::PrintToString(c.parts);
  }
  EXPECT_TRUE(is_absolute("/a"));
  EXPECT_FALSE(is_absolute("a/b"));
  EXPECT_FALSE(is_absolute(""));
  EXPECT_EQ(separator, "/");
}

}  // namespace
}  // namespace veltro::path_text
