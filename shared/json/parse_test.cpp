/*
 * Checks the JSON reader from the outside: texts go through parse, and the result is compared as
 * re-encoded text, through Value's accessors, or as an exact error message. Re-encoding makes key
 * order, duplicate handling and number spelling visible in one string comparison. Limits on depth
 * and size, and the option to stop after one value, are set per call through ParseOptions. The
 * valid function is held to parse's verdict on the same input, so a change to one reader's grammar
 * or limits has to be made in the other too.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/json/json.h"

namespace tessary::json {
namespace {

const EncodeOptions kStore{.indent = 0, .escapeHtml = false};

// Numbers must survive as text: 12345678901234567890 is above the int64 range, and 1.50 would lose
// its zero if it passed through a double. Sorting applies to the nested object as well, so x comes
// before y inside m.
TEST(Parse, RoundTripKeepsNumberTextAndSortsKeys) {
  auto v = parse(R"( {"z": 1.50, "b": [1e3, 2e2, -0, 0.1E+5], "a": 12345678901234567890,
                      "m": {"y": -1.25e-7, "x": 99999999999999999999999999}} )");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(encode(*v, kStore), R"({"a":12345678901234567890,"b":[1e3,2e2,-0,0.1E+5],)"
                                R"("m":{"x":99999999999999999999999999,"y":-1.25e-7},"z":1.50})");
}

// A later duplicate replaces the whole value and may change its type: the object {"x":1} under a
// gives way to the string "s", with nothing merged.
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
    // The wording is left open here; what counts is that each refusal, empty input included,
    // reports a byte offset.
    EXPECT_NE(v.error().message().find("at byte"), std::string::npos) << v.error().message();
  }
}

// Offsets count from zero and point at the byte that stopped the reader: in [1,] the bracket is
// byte 3. When the input runs out, the offset equals its length, as with the six bytes of {"a":1.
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

// Strings are read eight bytes at a time: whatever stops a plain run must be seen at any offset,
// the last bytes of the input included.
TEST(Parse, StringRunsStopAtEveryOffset) {
  const struct {
    std::string after;  // the bytes right after the run
    std::string want;   // the string read, or the error after "invalid JSON at byte <run's end>: "
    bool ok;
  } stops[] = {
      {"\"", "", true},
      {"\\n\"", "\n", true},
      {"\\u00e9\"", "é", true},
      {"\xc3\xa9\"", "é", true},
      {"\x7f\"", "\x7f", true},
      {"\x01\"", "a control character must be escaped inside a string", false},
      {"\xff\"", "invalid UTF-8 inside a string", false},
      {"", "the input ends inside a string", false},
  };
  // The lengths sit on and around multiples of eight, so the stopping byte falls first, last and
  // in between within an eight-byte step.
  for (std::size_t n : {0, 1, 6, 7, 8, 9, 15, 16, 17, 24}) {
    const std::string run(n, 'a');
    for (const auto& c : stops) {
      // The string alone (its run ends near the input's end) and inside an array.
      for (bool inArray : {false, true}) {
        // The array form shifts the run by one byte. Failing texts get no closing bracket, so in
        // the case with nothing after the run the input really ends there.
        std::string doc = (inArray ? "[\"" : "\"") + run + c.after + (inArray && c.ok ? "]" : "");
        auto v = parse(doc);
        std::string where = doc + " (run of " + std::to_string(n) + ")";
        if (!c.ok) {
          ASSERT_FALSE(v.has_value()) << where;
          // The run starts after the quote, or after the bracket and the quote. With n = 8 inside
          // an array the stopping byte is at 2 + 8 = 10.
          std::size_t at = (inArray ? 2 : 1) + n;
          EXPECT_EQ(v.error().message(), "invalid JSON at byte " + std::to_string(at) + ": " + c.want)
              << where;
          EXPECT_FALSE(valid(doc)) << where;
          continue;
        }
        ASSERT_TRUE(v.has_value()) << where << ": " << v.error().message();
        EXPECT_EQ(inArray ? v->at(0).str() : v->str(), run + c.want) << where;
        EXPECT_TRUE(valid(doc)) << where;
      }
    }
  }
}

// Keys in order go to the end without a search; the others, and duplicates, are placed by bytes.
TEST(Parse, MembersInAnyOrderSortByBytes) {
  const struct {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"a":1,"b":2,"c":3})", R"({"a":1,"b":2,"c":3})"},
      {R"({"c":1,"b":2,"a":3})", R"({"a":3,"b":2,"c":1})"},
      {R"({"a":1,"b":2,"b":3})", R"({"a":1,"b":3})"},  // a duplicate of the last key
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},  // of an earlier one
      {R"({"ab":1,"a":2,"abc":3,"a":4})", R"({"a":4,"ab":1,"abc":3})"},
      {R"({"z":1,"é":2,"Z":3,"":4})", R"({"":4,"Z":3,"z":1,"é":2})"},  // bytes above 0x7f sort last
      {R"({"é":1,"z":2})", R"({"z":2,"é":1})"},
      {R"({"a\u0000":1,"a":2})", R"({"a":2,"a\u0000":1})"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.json);
    ASSERT_TRUE(v.has_value()) << c.json << ": " << v.error().message();
    EXPECT_EQ(encode(*v, {.escapeHtml = false}), c.want) << c.json;
    // Lookup agrees with the order.
    for (const auto& [k, e] : v->object()) EXPECT_EQ(v->find(k), &e) << c.json << " " << k;
  }
  auto v = parse(R"({"ab":1,"é":2})");
  // Near misses that a lookup comparing only part of a key would accept: a prefix of "ab", an
  // extension of it, and the first byte of the two-byte é.
  EXPECT_EQ(v->find("a"), nullptr);
  EXPECT_EQ(v->find("abc"), nullptr);
  EXPECT_EQ(v->find("\xc3"), nullptr);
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
    // The same text without the option must fail, which proves that the bytes after the first
    // value are what the option forgives.
    EXPECT_FALSE(parse(c.json).has_value()) << c.json;
  }
  EXPECT_FALSE(parse("", first).has_value());
  EXPECT_FALSE(parse("{\"a\":", first).has_value());  // the first value must still be whole
}

TEST(Parse, DepthLimitIsAnErrorNeverACrash) {
  for (char open : {'[', '{'}) {
    std::string deep;
    // The object form needs a key before it can nest, so each of its levels is {"k": rather than a
    // single brace. Nothing is closed, as the limit has to stop the reader long before the input
    // ends.
    for (int i = 0; i < 100000; ++i) deep += open == '[' ? "[" : "{\"k\":";
    auto v = parse(deep);
    ASSERT_FALSE(v.has_value());
    EXPECT_NE(v.error().message().find("nested more than 1000 levels"), std::string::npos)
        << v.error().message();
  }
  // The limit counts levels: 3 is allowed at maxDepth 3, 4 is not, also for empty containers.
  const ParseOptions three{.maxDepth = 3};
  // The scalar adds no level to its three arrays. In the next case object, array and empty object
  // make three; in the last one array, object, object and empty array make four.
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
  // One more pair of brackets makes 2001 levels, refused although the caller asked for a million.
  EXPECT_FALSE(parse("[" + ok + "]", huge).has_value());
}

// The text is seven bytes long and the limit is inclusive: 7 passes and 6 fails. The error is
// matched by kind, not by message.
TEST(Parse, SizeLimit) {
  auto v = parse("[1,2,3]", {.maxBytes = 6});
  ASSERT_FALSE(v.has_value());
  EXPECT_TRUE(v.error().is(ErrTooBig));
  EXPECT_TRUE(parse("[1,2,3]", {.maxBytes = 7}).has_value());
}

// The table holds no expected verdicts; parse supplies them. Each case therefore shows agreement
// only, and what is right or wrong is settled by the tests above.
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
    // The cut keeps the texts made of thousands of brackets from filling the failure output.
    EXPECT_EQ(valid(c.json, c.opts), parse(c.json, c.opts).has_value()) << c.json.substr(0, 40);
  }
}

}  // namespace
}  // namespace tessary::json
