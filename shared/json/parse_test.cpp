#include <gtest/gtest.h>

#include <string>

#include "shared/json/json.h"

namespace tessary::json {
namespace {

const EncodeOptions kStore{.indent = 0, .escapeHtml = false};

TEST(Parse, RoundTripKeepsNumberTextAndSortsKeys) {
  auto v = parse(R"( {"z": 1.50, "b": [1e3, 2e2, -0, 0.1E+5], "a": 12345678901234567890,
                      "m": {"y": -1.25e-7, "x": 99999999999999999999999999}} )");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(encode(*v, kStore), R"({"a":12345678901234567890,"b":[1e3,2e2,-0,0.1E+5],)"
                                R"("m":{"x":99999999999999999999999999,"y":-1.25e-7},"z":1.50})");
}

TEST(Parse, DuplicateKeysKeepTheLast) {
  auto v = parse(R"({"b":1,"a":{"x":1},"b":[2],"a":"s"})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(encode(*v), R"({"a":"s","b":[2]})");
}

TEST(Parse, Scalars) {
  EXPECT_TRUE(parse("null")->isNull());
  EXPECT_TRUE(parse(" true ")->asBool());
  EXPECT_FALSE(parse("false")->asBool());
  EXPECT_EQ(parse("-12.5e+3")->numberText(), "-12.5e+3");
  EXPECT_EQ(parse("\"\"")->str(), "");
  EXPECT_EQ(parse("[]")->size(), 0u);
  EXPECT_TRUE(parse("{}")->isObject());
}

TEST(Parse, StringEscapes) {
  const struct {
    const char* json;
    std::string want;
  } cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u00e9\u00C9")", "é\u00c9"},
      {R"("\ud83d\ude00")", "😀"},
      {R"("x\ud800y")", "x\uFFFDy"},           // lone high surrogate
      {R"("\udc00")", "\uFFFD"},               // lone low surrogate
      {R"("\ud800\u0041")", "\uFFFDA"},        // high surrogate followed by a non-surrogate
      {R"("\ud800\ud83d\ude00")", "\uFFFD😀"},  // the second escape still pairs
      {"\"\\u0000\"", std::string(1, '\0')},
      {"\"h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", "hé € 😀"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.json);
    ASSERT_TRUE(v.has_value()) << c.json << ": " << v.error().message();
    EXPECT_EQ(v->str(), c.want) << c.json;
  }
}

TEST(Parse, RefusesWhatRfc8259Refuses) {
  const char* cases[] = {
      "",
      "   ",
      "[1,]",
      R"({"a":1,})",
      "[1 2]",
      R"({"a" 1})",
      "{a:1}",
      "{'a':1}",
      "// c\n1",
      "[1] /* c */",
      "01",
      "-",
      "1.",
      ".5",
      "+1",
      "NaN",
      "Infinity",
      "tru",
      "nul",
      "\"abc",
      "\"a\nb\"",              // raw control character
      R"("\x41")",             // unknown escape
      R"("\u12")",             // short \u
      "\xef\xbb\xbf{}",        // byte order mark
      "\"\xff\"",              // invalid byte
      "\"\xc0\x80\"",          // overlong NUL
      "\"\xed\xa0\x80\"",      // encoded surrogate
      "\"\xe2\x82\"",          // truncated sequence
      "\"\x80\"",              // lone continuation byte
      "\"\xf4\x90\x80\x80\"",  // above U+10FFFF
      "[1]x",
      "{} {}",
  };
  for (const char* c : cases) {
    auto v = parse(c);
    ASSERT_FALSE(v.has_value()) << c;
    EXPECT_NE(v.error().message().find("at byte"), std::string::npos) << v.error().message();
  }
}

TEST(Parse, ErrorsNameTheProblemAndOffset) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {"[1,]", "invalid JSON at byte 3: expected a value, found ']'"},
      {"{\"a\":1",
       "invalid JSON at byte 6: the input ends where ',' or '}' after an object member should follow"},
      {"[1] 2", "invalid JSON at byte 4: unexpected data after the JSON value"},
      {"\"ab\xff\"", "invalid JSON at byte 3: invalid UTF-8 inside a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.json).error().message(), c.message) << c.json;
}

TEST(Parse, FirstValueOnlyIgnoresTheRest) {
  const ParseOptions first{.firstValueOnly = true};
  const struct {
    const char* json;
    const char* value;
  } cases[] = {
      {R"({"a":1} trailing bytes)", R"({"a":1})"},
      {"[1,2]]]", "[1,2]"},
      {"null{", "null"},
      {"123abc", "123"},
      {" \"s\"\"t\"", "\"s\""},
  };
  for (const auto& c : cases) {
    auto v = parse(c.json, first);
    ASSERT_TRUE(v.has_value()) << c.json << ": " << v.error().message();
    EXPECT_EQ(encode(*v), c.value);
    EXPECT_FALSE(parse(c.json).has_value()) << c.json;
  }
  EXPECT_FALSE(parse("", first).has_value());
  EXPECT_FALSE(parse("{\"a\":", first).has_value());  // the first value must still be whole
}

TEST(Parse, DepthLimitIsAnErrorNeverACrash) {
  for (char open : {'[', '{'}) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += open == '[' ? "[" : "{\"k\":";
    auto v = parse(deep);
    ASSERT_FALSE(v.has_value());
    EXPECT_NE(v.error().message().find("nested more than 1000 levels"), std::string::npos)
        << v.error().message();
  }
  // The limit counts levels: 3 is allowed at maxDepth 3, 4 is not, also for empty containers.
  const ParseOptions three{.maxDepth = 3};
  EXPECT_TRUE(parse("[[[1]]]", three).has_value());
  EXPECT_TRUE(parse(R"({"a":[{}]})", three).has_value());
  EXPECT_FALSE(parse("[[[[]]]]", three).has_value());
  EXPECT_FALSE(parse(R"([{"a":{"b":[]}}])", three).has_value());

  // A caller's larger limit is capped at 2000 levels, which still parse, encode and destroy
  // without trouble.
  const ParseOptions huge{.maxDepth = 1'000'000};
  std::string ok = std::string(2000, '[') + std::string(2000, ']');
  auto v = parse(ok, huge);
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(encode(*v), ok);
  EXPECT_FALSE(parse("[" + ok + "]", huge).has_value());
}

TEST(Parse, SizeLimit) {
  auto v = parse("[1,2,3]", {.maxBytes = 6});
  ASSERT_FALSE(v.has_value());
  EXPECT_TRUE(v.error().is(ErrTooBig));
  EXPECT_TRUE(parse("[1,2,3]", {.maxBytes = 7}).has_value());
}

TEST(Valid, AgreesWithParse) {
  const struct {
    std::string json;
    ParseOptions opts;
  } cases[] = {
      {"null", {}},
      {R"( {"a": [1, -0.5e+3, true, false, null, "x\u00e9\ud83d\ude00\n"], "b": {}} )", {}},
      {"\"h\xc3\xa9 \xf0\x9f\x98\x80\"", {}},
      {R"({"b":1,"b":[2]})", {}},
      {"[[[1]]]", {.maxDepth = 3}},
      {"[[[[]]]]", {.maxDepth = 3}},
      {R"([{"a":{"b":[]}}])", {.maxDepth = 3}},
      {std::string(2000, '[') + std::string(2000, ']'), {.maxDepth = 1'000'000}},
      {std::string(2001, '[') + std::string(2001, ']'), {.maxDepth = 1'000'000}},
      {std::string(1001, '[') + std::string(1001, ']'), {}},
      {R"({"a":1} trailing)", {.firstValueOnly = true}},
      {R"({"a":1} trailing)", {}},
      {"{\"a\":", {.firstValueOnly = true}},
      {"[1,2,3]", {.maxBytes = 6}},
      {"[1,2,3]", {.maxBytes = 7}},
      {"", {}},
      {"[1,]", {}},
      {R"({"a":1,})", {}},
      {R"({"a" 1})", {}},
      {"{a:1}", {}},
      {"[1 2]", {}},
      {"01", {}},
      {"1.", {}},
      {"-", {}},
      {"1e", {}},
      {"tru", {}},
      {"\"a\nb\"", {}},
      {R"("\x41")", {}},
      {R"("\u12")", {}},
      {"\"\xc0\x80\"", {}},
      {"\"\xed\xa0\x80\"", {}},
      {"\"\xe2\x82\"", {}},
      {"\"abc", {}},
      {"{} {}", {}},
      {"[1]]", {}},
      {R"({"a":1]})", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid(c.json, c.opts), parse(c.json, c.opts).has_value()) << c.json.substr(0, 40);
  }
}

}  // namespace
}  // namespace tessary::json
