// Operators' addresses found by name, the sender put on a document, and a customer's recipient
// choices, on a real operators file.

#include "shared/mailtext/senders.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::mailtext {
namespace {

using testing::TempDir;

constexpr const char* kOperators = R"({"users":[
  {"name":"Ann Lee","user":"ann","email":" ann@best.test "},
  {"name":"Bob Stone","user":"BStone","email":"bob@best.test"},
  {"name":"Bob Marsh","user":"bmarsh","email":"bmarsh@best.test"},
  {"name":"Carl Diaz","user":"carl","email":"not an address"},
  {"name":"Dee","user":"dee","email":"dee@best"},
  {"name":"Ann Lee","user":"ann2","email":"ann.lee@best.test"},
  {"name":"Eve. Park","user":"evie","email":"eve@best.test"},
  {"name":"Fay Moss","user":"fay","email":7}
]})";

TEST(Senders, ValidAddress) {
  const std::pair<const char*, bool> cases[] = {
      {"a@b.c", true},      {" a@b.c\n", true},      {"a b@c.d", false}, {"a@b", false},
      {"<a@b.c>", false},   {"a@b.c, d@e.f", false}, {"a@@b.c", false},  {"a@b.c;", false},
      {"\"a\"@b.c", false}, {"a@b\tc.d", false},     {"(a)@b.c", false}, {"", false},
  };
  for (auto [email, want] : cases) EXPECT_EQ(validOpEmail(email), want) << email;
}

TEST(Senders, ByName) {
  TempDir dir;
  testing::writeFile(dir / "zuriredu/operators.json", kOperators);
  const std::string d = dir.path().string();
  const std::pair<const char*, const char*> cases[] = {
      {"Ann Lee", "ann.lee@best.test"},              // a later operator of the same name wins
      {"  ANN LEE (office) ", "ann.lee@best.test"},  // the note in parentheses is left out
      {"Ann (desk)", "ann@best.test"},               // not a name: the user name, address trimmed
      {"BMARSH", "bmarsh@best.test"},                // a user name in capitals
      {"bstone", "bob@best.test"},                   // a user name stored in capitals
      {"Bob", ""},                                   // a first name two operators share
      {"Bob Smith", ""},                             // the same by first word
      {"Eve", "eve@best.test"},                      // a first name cut at its full stop
      {"eve adams", "eve@best.test"},
      {"Carl", ""},  // no valid address
      {"Dee", ""},
      {"Fay Moss", ""},  // an address that isn't text
      {"", ""},
      {"(office)", ""},
  };
  for (auto [name, want] : cases) EXPECT_EQ(opEmailByName(d, name), want) << name;
  EXPECT_EQ(opEmailByName("", "Ann Lee"), "");

  auto list = opEmailList(d);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list["ann lee"], "ann.lee@best.test");
  EXPECT_EQ(list["eve. park"], "eve@best.test");
}

TEST(Senders, UnreadableOperatorsFile) {
  for (const char* bytes :
       {R"({"users":[{"name":"Ann","email":"a@b.c"})", R"([{"name":"Ann","email":"a@b.c"}])"}) {
    TempDir dir;
    testing::writeFile(dir / "zuriredu/operators.json", bytes);
    EXPECT_TRUE(opEmailList(dir.path().string()).empty()) << bytes;
    EXPECT_EQ(opEmailByName(dir.path().string(), "Ann"), "") << bytes;
  }
}

TEST(Senders, DocFrom) {
  auto rec = json::parse(R"({"id":"Q-1","total":5})");
  ASSERT_TRUE(rec);
  json::Value got = docFrom(*rec, " ann@best.test ");
  EXPECT_EQ(got["_fromEmail"].str(), "ann@best.test");
  EXPECT_EQ(got["id"].str(), "Q-1");
  EXPECT_EQ(rec->find("_fromEmail"), nullptr);  // the record itself is never changed
  EXPECT_EQ(docFrom(*rec, "  "), *rec);
  EXPECT_TRUE(docFrom(json::Value(), "ann@best.test").isNull());
}

// The cases the web app's twin of mailChoicesFor meets too.
TEST(Senders, MailChoices) {
  auto cases = json::parse(tessary::testing::readFile(MAILCHOICE_CASES));
  ASSERT_TRUE(cases && cases->isArray());
  ASSERT_GT(cases->size(), 5u);
  for (const auto& c : cases->array()) {
    SCOPED_TRACE(c["name"].str());
    std::vector<MailChoice> want;
    for (const auto& w : c["want"].array()) want.push_back({w["label"].str(), w["email"].str()});
    EXPECT_EQ(mailChoicesFor(c["customer"]), want);
  }
}

}  // namespace
}  // namespace tessary::mailtext
