// The exchange's number forms: tax keys shared with the office app, dollars from cents, and the
// free-form readers of invoices.

#include "zuriredu/source/qbjobs.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tessary::zuriredu {
namespace {

TEST(QbJobs, TaxKeysMatchTheOfficeApp) {
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/qbtaxkey.cases.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto cases = json::parse(text.str());
  ASSERT_TRUE(cases && cases->size() > 0);
  for (const auto& c : cases->array())
    EXPECT_EQ(qbTaxKey(*c["rate"].asDouble()), c["key"].str()) << c["rate"].numberText();
}

// A line stored without its amount goes to the ledger with the amount the browser apps show.
TEST(QbJobs, LineAmountsMatchTheSharedCases) {
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/money.cases.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto file = json::parse(text.str());
  ASSERT_TRUE(file);
  int seen = 0;
  for (const auto& c : (*file)["lineAmounts"].array()) {
    auto price = json::dollarTextAsCents(c["price"].str());
    if (!price) continue;  // typed with a comma: stored lines hold the number itself
    EXPECT_EQ(qbLineCents(*json::Value::number(c["qty"].str())->asDouble(), static_cast<double>(*price)),
              static_cast<double>(*c["amount"].asInt()))
        << c["qty"].str() << " x " << c["price"].str();
    ++seen;
  }
  EXPECT_GT(seen, 3);
}

TEST(QbJobs, DollarsAndReaders) {
  for (auto [cents, want] : {std::pair<int64_t, const char*>{10825, "108.25"}, {1, "0.01"}, {10000, "100"}, {-150, "-1.5"},
                             {0, "0"}})
    EXPECT_EQ(qbDollars(cents).numberText(), want) << cents;
  auto v = json::parse(R"({"a":12.5,"b":"  word  ","c":true,"n":" 12.5 ","x":"twelve"})");
  EXPECT_EQ(qStr(*v, "a"), "12.5");
  EXPECT_EQ(qStr(*v, "b"), "word");
  EXPECT_EQ(qStr(*v, "c"), "");
  EXPECT_EQ(qNum(*v, "n"), 12.5);
  EXPECT_FALSE(qNum(*v, "x"));
  EXPECT_EQ(qbLinkKey(*json::parse(R"({"systemId":"ab"})"), "W100"), "order:W100");
  EXPECT_EQ(qbLinkKey(*json::parse(R"({"systemId":"abc"})"), "W100"), "sys:abc");
  EXPECT_TRUE(qbKeyOK("billto:abc"));
  EXPECT_FALSE(qbKeyOK("billto:ab"));
  EXPECT_FALSE(qbKeyOK("other:abc"));
}

}  // namespace
}  // namespace tessary::zuriredu
