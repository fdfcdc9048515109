// Decoding of an argument object key by key: byte arrays by both readers, strings, and keys written
// with escapes.
#include "app/command_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace veltro::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keys are compared as the page meant them, escapes resolved; of two keys that mean the same, the first
// wins, however either is written.
TEST(CommandArgs, FindsKeysWrittenWithEscapes) {
  const std::string three_keys = R"({"t\u00e9":"a","t\"":"b","\ud83d\ude00":"c"})";
  const struct {
    std::string json, key;
    std::variant<std::string, Bytes> value;
  } cases[] = {
      {three_keys, "t\xc3\xa9", "a"},
      {three_keys, "t\"", "b"},
      {three_keys, "\xF0\x9F\x98\x80", "c"},
      // A byte array in the compact form, which the check has already read, under an escaped key.
      {R"({"b\u006fdy":[1],"body":[2]})", "body", Bytes{1}},
  };
  for (const auto& c : cases) {
    CommandArgs args("c", c.json);
    ASSERT_TRUE(args.check()) << c.json;
    if (const auto* text = std::get_if<std::string>(&c.value))
      EXPECT_EQ(args.string(c.key).value(), *text) << c.json;
    else
      EXPECT_EQ(args.bytes(c.key).value(), std::get<Bytes>(c.value)) << c.json;
  }
}

TEST(CommandArgs, DecodesByteArrays) {
  const struct {
    std::string json;
    std::variant<std::vector<std::uint8_t>, std::string> expected;
  } cases[] = {
      {R"({"body":[]})", std::vector<std::uint8_t>{}},
      {R"({"body":[0,1,255]})", std::vector<std::uint8_t>{0, 1, 255}},
      {R"({"body":[0,256]})",
       "invalid args `body` for command `c`: element 1: invalid value `256`, expected a byte (0 to 255)"},
      {R"({"body":[-1]})",
       "invalid args `body` for command `c`: element 0: invalid type: number `-1`, expected a byte (0 to 255)"},
      {R"({"body":[1.0]})",
       "invalid args `body` for command `c`: element 0: invalid type: number `1.0`, expected a byte (0 to 255)"},
      {R"({"body":["1"]})",
       "invalid args `body` for command `c`: element 0: invalid type: string, expected a byte (0 to 255)"},
      {R"({"body":"AAEC"})", "invalid args `body` for command `c`: invalid type: string, expected an array of bytes"},
      // Spacing, and forms the quick reading of plain arrays must hand to the full decoder.
      {"{\"body\": [ 7 ,\n\t8,9 ] ,\"x\":[1]}", std::vector<std::uint8_t>{7, 8, 9}},
      {R"({"x":[300],"body":[10,99,100,200,255]})", std::vector<std::uint8_t>{10, 99, 100, 200, 255}},
      {R"({"body":[1000]})",
       "invalid args `body` for command `c`: element 0: invalid value `1000`, expected a byte (0 to 255)"},
      {R"({"body":[3,[1]]})",
       "invalid args `body` for command `c`: element 1: invalid type: array, expected a byte (0 to 255)"},
      {R"({"body":[1e2]})",
       "invalid args `body` for command `c`: element 0: invalid type: number `1e2`, expected a byte (0 to 255)"},
  };
  for (const auto& c : cases) {
    CommandArgs args("c", c.json);
    ASSERT_TRUE(args.check()) << c.json;
    auto bytes = args.bytes("body");
    if (std::holds_alternative<std::string>(c.expected))
      EXPECT_EQ(bytes.error(), std::get<std::string>(c.expected)) << c.json;
    else
      EXPECT_EQ(bytes.value(), std::get<std::vector<std::uint8_t>>(c.expected)) << c.json;
  }
}

// Every byte value, and the smallest and largest numbers just out of range, in the compact form.
TEST(CommandArgs, DecodesEveryByteValue) {
  std::string json = R"({"body":[)";
  std::vector<std::uint8_t> expected;
  for (int value = 0; value < 256; ++value) {
    json += (value ? "," : "") + std::to_string(value);
    expected.push_back(static_cast<std::uint8_t>(value));
  }
  CommandArgs all("c", json + "]}");
  EXPECT_EQ(all.bytes("body").value(), expected);
  for (const char* outside : {"256", "299", "311", "999"}) {
    CommandArgs args("c", json + "," + outside + "]}");
    EXPECT_EQ(args.bytes("body").error(), "invalid args `body` for command `c`: element 256: invalid value `" +
                                              std::string(outside) + "`, expected a byte (0 to 255)");
  }
}

TEST(CommandArgs, DecodesStringsAsUtf8Text) {
  CommandArgs args("c", R"({"title":"Caf\u00e9 \"x\"","n":3})");
  EXPECT_EQ(args.string("title").value(), "Café \"x\"");
  EXPECT_EQ(args.string("n").error(), "invalid args `n` for command `c`: invalid type: number `3`, expected a string");
  EXPECT_EQ(args.u64("n").value(), 3u);  // keys can be read in any order, more than once
}

TEST(CommandArgs, DecodesArraysOfStrings) {
  const std::string prefix = "invalid args `parts` for command `c`: ";
  const struct {
    std::string json;
    std::variant<std::vector<std::string>, std::string> expected;  // the strings, or the error after the prefix
  } cases[] = {
      {R"({"parts":[]})", std::vector<std::string>{}},
      {R"({"parts":["a","","café","\/x"]})", std::vector<std::string>{"a", "", "café", "/x"}},
      {R"({"parts":["b\u00e9"]})", std::vector<std::string>{"b\xc3\xa9"}},
      {R"({"parts":"a"})", "invalid type: string, expected an array of strings"},
      {R"({"parts":null})", "invalid type: null, expected an array of strings"},
      {R"({"parts":["a",2]})", "element 1: invalid type: number `2`, expected a string"},
      {R"({"parts":[["a"]]})", "element 0: invalid type: array, expected a string"},
      {R"({"other":[]})", "command c missing required key parts"},
  };
  for (const auto& c : cases) {
    CommandArgs args("c", c.json);
    ASSERT_TRUE(args.check()) << c.json;
    auto got = args.strings("parts");
    if (const auto* strings = std::get_if<std::vector<std::string>>(&c.expected)) {
      EXPECT_EQ(got, *strings) << c.json;
    } else {
      EXPECT_EQ(got, fail(prefix + std::get<std::string>(c.expected))) << c.json;
    }
  }
}

// Lists of objects; an element's errors name the path to it. And whether an optional key is there.
TEST(CommandArgs, DecodesListsOfObjectsAndNamesThePathOfAnElementsKey) {
  CommandArgs args("c", R"({"types":[{"id":"call","actions":[{"id":"a","title":"A"},{"id":"b"}]},{"id":7}]})");
  ASSERT_TRUE(args.check());
  auto types = args.objects("types");
  ASSERT_TRUE(types) << types.error();
  ASSERT_EQ(types->size(), 2u);
  EXPECT_EQ((*types)[0].string("id"), "call");
  EXPECT_EQ((*types)[1].string("id"),
            fail("invalid args `types[1].id` for command `c`: invalid type: number `7`, expected a string"));
  auto actions = (*types)[0].objects("actions");
  ASSERT_TRUE(actions) << actions.error();
  ASSERT_EQ(actions->size(), 2u);
  EXPECT_EQ((*actions)[0].string("title"), "A");
  EXPECT_EQ((*actions)[1].string("title"),
            fail("invalid args `types[0].actions[1].title` for command `c`: command c missing required key "
                 "types[0].actions[1].title"));
  EXPECT_EQ(CommandArgs("c", R"({"types":[{},3]})").objects("types"),
            fail("invalid args `types` for command `c`: element 1: invalid type: number `3`, expected an object"));
  EXPECT_EQ(CommandArgs("c", R"({"types":{}})").objects("types"),
            fail("invalid args `types` for command `c`: invalid type: object, expected an array of objects"));

  // For a reader that words its own refusals: elements of any type and an object's keys, each as many as
  // asked for; and one object.
  CommandArgs mixed("c", R"({"list":[{"a":1,"b":2,"a":3,"c":4},7,[1]],"o":{"k":"x"},"none":[]})");
  auto elements = mixed.elements("list", 2);
  ASSERT_TRUE(elements) << elements.error();
  ASSERT_EQ(elements->size(), 2u);
  EXPECT_EQ((*elements)[0].keys(2), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ((*elements)[0].keys(5), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ((*elements)[0].u64("c"), 4u);
  EXPECT_EQ((*elements)[1].keys(5), std::nullopt) << "not an object";
  EXPECT_EQ(mixed.elements("list", 5).value().size(), 3u);
  EXPECT_EQ(mixed.elements("none", 5).value().size(), 0u);
  EXPECT_EQ(mixed.elements("o", 5).error(),
            "invalid args `o` for command `c`: invalid type: object, expected an array");
  EXPECT_EQ(mixed.object("o").value().u64("k").error(),
            "invalid args `o.k` for command `c`: invalid type: string, expected an unsigned integer");
  EXPECT_EQ(mixed.object("list").error(),
            "invalid args `list` for command `c`: invalid type: array, expected an object");

  CommandArgs optional("c", R"({"a":null,"b":0})");
  EXPECT_TRUE(optional.has("a"));
  EXPECT_TRUE(optional.has("b"));
  EXPECT_FALSE(optional.has("c"));
}

// Of two equal keys every member reads the first; the later one is passed over, its value never decoded.
TEST(CommandArgs, ReadsTheFirstOfEqualKeys) {
  CommandArgs args("c", R"({"n":1,"n":"x","s":"a","s":2,"o":{"k":1},"o":5,)"
                        R"("types":[{"id":"t","id":"u","actions":[]}],"types":7})");
  ASSERT_TRUE(args.check());
  EXPECT_EQ(args.u64("n"), 1u);
  EXPECT_EQ(args.string("s"), "a");
  EXPECT_EQ(args.object("o").value().u64("k"), 1u);
  EXPECT_EQ(args.keys(10), (std::vector<std::string>{"n", "s", "o", "types"}));
  auto types = args.objects("types");
  ASSERT_TRUE(types) << types.error();
  ASSERT_EQ(types->size(), 1u);
  EXPECT_EQ((*types)[0].string("id"), "t");
  EXPECT_EQ((*types)[0].keys(10), (std::vector<std::string>{"id", "actions"}));
}

}  // namespace
}  // namespace veltro::app
