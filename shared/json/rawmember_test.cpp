#include "shared/json/rawmember.h"

#include <gtest/gtest.h>

namespace tessary::json {
namespace {

TEST(RawMember, KeepsTheBytesAsSent) {
  struct Case {
    const char* body;
    const char* want;  // nullptr: no member
  };
  const Case cases[] = {
      {R"({"rev":"1","data":{"b":1.50, "a":[1,"x}"]}})", R"({"b":1.50, "a":[1,"x}"]})"},
      {R"({ "data" :  "a\"b" , "rev":""})", R"("a\"b")"},
      {R"({"DATA":[ ]})", "[ ]"},           // letter case ignored
      {R"({"Data":1,"data":2e3})", "2e3"},  // the exact name wins
      {R"({"data":null})", "null"},
      {R"({"data":1,"data":22})", "22"},  // the last of a duplicate, as the parser keeps
      {R"({"rev":"x"})", nullptr},
      {R"({"d\u0061ta":true})", "true"},  // an escaped key
      // A quote after an even run of backslashes ends its string, after an odd run it doesn't.
      {R"({"data":"a\\","rev":"1"})", R"("a\\")"},
      {R"({"data":"\\\"}\"","x":1})", R"("\\\"}\"")"},
      {R"({"data":{"k\\":"\\"},"rev":""})", R"({"k\\":"\\"})"},
      {R"({"rev":"\\","data":2})", "2"},
      // The same past a string's first bytes, and an escape across them.
      {R"({"data":"0123456789abcdefghij\\","rev":"1"})", R"("0123456789abcdefghij\\")"},
      {R"({"data":"0123456789abcdefghij\"}\\\"x","x":1})", R"("0123456789abcdefghij\"}\\\"x")"},
      {R"({"data":"012345678901234\"}abc","x":1})", R"("012345678901234\"}abc")"},
  };
  for (const auto& c : cases) {
    auto obj = json::parse(c.body);
    ASSERT_TRUE(obj) << c.body;
    auto got = rawMember(c.body, *obj, "data");
    if (c.want == nullptr) {
      EXPECT_FALSE(got) << c.body;
    } else {
      ASSERT_TRUE(got) << c.body;
      EXPECT_EQ(*got, c.want) << c.body;
    }
  }
}

}  // namespace
}  // namespace tessary::json
