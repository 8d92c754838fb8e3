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

// Every member of the outer two objects as "name=bytes", the nested ones as "parent.name=bytes".
std::string membersOf(std::string_view text, bool& ok) {
  std::vector<RawMember> top;
  std::vector<NestedMember> nested;
  ok = validMembers(text, top, nested);
  std::string out;
  for (const auto& m : top) out += m.key + "=" + std::string(m.raw) + ";";
  for (const auto& m : nested) out += top[m.parent].key + "." + m.key + "=" + std::string(m.raw) + ";";
  return out;
}

TEST(ValidMembers, FindsTheOuterTwoObjectsMembersWhileChecking) {
  struct Case {
    const char* text;
    bool valid;
    const char* members;
  };
  const Case cases[] = {
      {R"({"rev":"1","data":{"id":"o25-1","n":2}})", true,
       R"(rev="1";data={"id":"o25-1","n":2};data.id="o25-1";data.n=2;)"},
      // Spaces around values are not theirs; names are decoded.
      {" { \"a\" :\t[ 1 , {\"x\":1} ] ,\n\"b\" : { \"c\" : { } , \"d\":\"}\" } } ", true,
       R"(a=[ 1 , {"x":1} ];b={ "c" : { } , "d":"}" };b.c={ };b.d="}";)"},
      {R"({"d\u0061ta":{"\u0069d":"x\"y"},"e":[],"f":{}})", true,
       R"(data={"\u0069d":"x\"y"};e=[];f={};data.id="x\"y";)"},
      // Deeper members and members of objects inside arrays are not listed.
      {R"({"a":{"b":{"c":1}},"l":[{"m":1}]})", true, R"(a={"b":{"c":1}};l=[{"m":1}];a.b={"c":1};)"},
      {R"({"a":true,"b":null,"c":-1.5e3,"a":false})", true, "a=true;b=null;c=-1.5e3;a=false;"},
      {R"([{"a":1}])", true, ""},
      {R"("text")", true, ""},
      {R"({"a":1,})", false, ""},
      {R"({"a":{"b":1})", false, ""},
      {"{\"a\":\"\xff\"}", false, ""},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(membersOf(c.text, ok), c.members) << c.text;
    EXPECT_EQ(ok, c.valid) << c.text;
    EXPECT_EQ(ok, valid(c.text)) << c.text;
  }
}

}  // namespace
}  // namespace tessary::json
