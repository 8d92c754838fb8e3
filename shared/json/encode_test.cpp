#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shared/json/json.h"

namespace tessary::json {
namespace {

TEST(Encode, StringEscaping) {
  const struct {
    std::string in;
    const char* html;   // escapeHtml on (the default)
    const char* plain;  // escapeHtml off
  } cases[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")", R"("a<b>&c")"},
      {"\u2028 \u2029", R"("\u2028 \u2029")", R"("\u2028 \u2029")"},
      {"q\"b\\s/", R"("q\"b\\s/")", R"("q\"b\\s/")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"", "\"\\u0000\\u0001\\u001f\x7f\""},
      {"hé €😀", "\"hé €😀\"", "\"hé €😀\""},
      // Invalid UTF-8: one \ufffd per byte that does not start a whole character.
      {"a\xffz", R"("a\ufffdz")", R"("a\ufffdz")"},
      {"\xe2\x82z", R"("\ufffd\ufffdz")", R"("\ufffd\ufffdz")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
  };
  // Each input is encoded with both settings, which should differ only for '<', '>' and '&'.
  for (const auto& c : cases) {
    EXPECT_EQ(encode(Value(c.in)), c.html) << c.in;
    EXPECT_EQ(encode(Value(c.in), {.escapeHtml = false}), c.plain) << c.in;
  }
  // Keys are escaped like strings.
  Value o = Value::newObject();
  o.set("<k>", 1);
  EXPECT_EQ(encode(o), R"({"\u003ck\u003e":1})");
  EXPECT_EQ(encode(o, {.escapeHtml = false}), R"({"<k>":1})");
}

// Strings are written by plain runs read eight bytes at a time: a byte to escape must be seen at
// any offset, the last bytes of the string included, and the runs around it kept whole.
TEST(Encode, StringRunsStopAtEveryOffset) {
  const struct {
    std::string byte;
    const char* html;   // as written with escapeHtml
    const char* plain;  // without
  } stops[] = {
      {"\"", R"(\")", R"(\")"},
      {"\\", R"(\\)", R"(\\)"},
      {"\n", R"(\n)", R"(\n)"},
      {std::string(1, '\0'), R"(\u0000)", R"(\u0000)"},
      {"\x1f", R"(\u001f)", R"(\u001f)"},
      {"<", R"(\u003c)", "<"},
      {"&", R"(\u0026)", "&"},
      {"\x7f", "\x7f", "\x7f"},
      {"é", "é", "é"},
      {"\xe2\x80\xa8", R"(\u2028)", R"(\u2028)"},
      {"\xff", R"(\ufffd)", R"(\ufffd)"},
  };
  // The lengths lie around multiples of eight: with 7 the stop is the last byte of the first
  // eight, with 8 it is the first byte of the next. The shortest strings have fewer than eight
  // bytes in all and so cannot be read in a full step.
  for (std::size_t n : {0, 1, 6, 7, 8, 9, 15, 16, 17, 24}) {
    const std::string run(n, 'a');
    for (const auto& c : stops) {
      // The tails put the stop at the very end, one byte before it, and before a run longer than a
      // full step.
      for (const std::string& tail : {std::string(), std::string("b"), std::string(9, 'b')}) {
        std::string in = run + c.byte + tail;
        EXPECT_EQ(encode(Value(in)), "\"" + run + c.html + tail + "\"") << in;
        EXPECT_EQ(encode(Value(in), {.escapeHtml = false}), "\"" + run + c.plain + tail + "\"") << in;
      }
    }
  }
}

TEST(Encode, KeysSortByBytes) {
  Value o = Value::newObject();
  for (const char* k : {"b", "a", "B", "é", "aa", "_", "10", "9"}) o.set(k, 0);
  // Keys compare as text, so "10" comes before "9"; "é" is last because its first UTF-8 byte,
  // 0xc3, is above all ASCII.
  EXPECT_EQ(encode(o), R"({"10":0,"9":0,"B":0,"_":0,"a":0,"aa":0,"b":0,"é":0})");
}

TEST(Encode, ScalarsAndNaN) {
  EXPECT_EQ(encode(Value()), "null");
  EXPECT_EQ(encode(Value(false)), "false");
  EXPECT_EQ(encode(Value(-7)), "-7");
  EXPECT_EQ(encode(Value(2.5)), "2.5");
  EXPECT_EQ(encode(Value(NAN)), "null");
}

TEST(Encode, RawIsSplicedByteForByte) {
  Value v = Value::newObject();
  v.set("rec", Value::raw(R"({ "z":1.50 ,"a" : "<x>" })"));
  v.set("n", 1);
  // The spaces, the 1.50 and the unescaped '<' survive although escapeHtml is on by default,
  // because raw text is not read here.
  EXPECT_EQ(encode(v), R"({"n":1,"rec":{ "z":1.50 ,"a" : "<x>" }})");
}

// The stored records' form re-reads numbers and raw text; compact here, indented in the record
// writer's tests.
TEST(Encode, ShortestNumbersRereadRawText) {
  Value v = Value::newObject();
  v.set("n", Value::number("1.50").value());
  // This is above 2^53, so it would end in 8 instead of 7 if it went through a double.
  v.set("w", Value::number("12345678901234567").value());
  v.set("r", Value::raw(R"({ "z":1e2 , "s" : "<\u0041>", "t":[true,null] })"));
  EXPECT_EQ(encode(v, {.escapeHtml = false, .shortestNumbers = true}),
            R"({"n":1.5,"r":{"z":100,"s":"<A>","t":[true,null]},"w":12345678901234567})");
  EXPECT_EQ(encode(v, {.escapeHtml = true, .shortestNumbers = true}),
            R"({"n":1.5,"r":{"z":100,"s":"\u003cA\u003e","t":[true,null]},"w":12345678901234567})");
}

TEST(Encode, Indented) {
  auto v = parse(R"({"b":[1,{"c":null},[],{}],"a":"x","r":0})");
  ASSERT_TRUE(v.has_value());
  // The comma and braces inside the string must not be taken for structure, and the empty list
  // must stay on one line. The raw text starts one level deep, so its own members are indented by
  // four spaces.
  v->set("r", Value::raw(R"({"k": [1, "a,{b}"], "e": []})"));
  EXPECT_EQ(encode(*v, {.indent = 2}),
            "{\n"
            "  \"a\": \"x\",\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"c\": null\n"
            "    },\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"r\": {\n"
            "    \"k\": [\n"
            "      1,\n"
            "      \"a,{b}\"\n"
            "    ],\n"
            "    \"e\": []\n"
            "  }\n"
            "}");
  EXPECT_EQ(encode(*parse(R"({"a":[1,2],"b":{}})"), {.indent = 1}),
            "{\n"
            " \"a\": [\n"
            "  1,\n"
            "  2\n"
            " ],\n"
            " \"b\": {}\n"
            "}");
  // An empty container gets no line break even with indentation on.
  EXPECT_EQ(encode(Value::newArray(), {.indent = 2}), "[]");
}

TEST(Writer, KeepsCallOrder) {
  Writer w;
  // "z" stays before "a" because Writer does not sort, while the parsed value under "v" comes out
  // with "p" before "q", in its object's order. The largest 64-bit number must keep all its
  // digits.
  w.beginObject()
      .member("z", 1)
      .member("a", "<b>")
      .key("list")
      .beginArray()
      .value(true)
      .null()
      .value(0.1)
      .value(std::numeric_limits<std::uint64_t>::max())
      .beginObject()
      .endObject()
      .endArray()
      .key("rec")
      .raw(R"({"y":1.50})")
      .member("v", *parse(R"({"q":2,"p":1})"))
      .member("nan", std::nan(""))
      .endObject();
  EXPECT_EQ(w.str(), R"({"z":1,"a":"\u003cb\u003e","list":[true,null,0.1,18446744073709551615,{}],)"
                     R"("rec":{"y":1.50},"v":{"p":1,"q":2},"nan":null})");
}

// Commas and colons are written with the strings next to them, plain or escaped.
TEST(Writer, StringsInListsAndObjects) {
  Writer w;
  // Strings and other values place their commas in different code but share the same flags, so the
  // list mixes them in both orders, with nested containers between.
  w.beginArray().value("a").value("<b>").value(1).value("c").beginArray().value("d\n").value("e").endArray();
  w.beginObject().member("k", "v").member("<k>", "é").key("l").beginArray().endArray().endObject();
  // The empty string still needs its comma after the closed object.
  w.value("").endArray();
  EXPECT_EQ(w.str(), R"(["a","\u003cb\u003e",1,"c",["d\n","e"],{"k":"v","\u003ck\u003e":"é","l":[]},""])");
  Writer top;
  // With no container open, a value gets no separator.
  top.value("only");
  EXPECT_EQ(top.str(), R"("only")");
}

TEST(Writer, IndentedMatchesTheEncoder) {
  // The expected text is the encoder's output for the same document. The keys are written in byte
  // order here, since Writer keeps call order and the encoder sorts; otherwise the two could not
  // match.
  for (int indent : {1, 2}) {
    EncodeOptions opts{.indent = indent, .escapeHtml = false};
    Writer w(opts);
    w.beginObject()
        .member("a", "<x>")
        .key("b")
        .beginArray()
        .value(1)
        .beginObject()
        .member("c", nullptr)
        .endObject()
        .beginArray()
        .endArray()
        .raw("{}")
        .endArray()
        .key("r")
        .raw(R"({"k":[1,2]})")
        .endObject();
    EXPECT_EQ(w.str(), encode(*parse(R"({"a":"<x>","b":[1,{"c":null},[],{}],"r":{"k":[1,2]}})"), opts))
        << indent;
  }
}

}  // namespace
}  // namespace tessary::json
