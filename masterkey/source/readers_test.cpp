/*
 * Checks the readers against small files in temporary folders: which name each accounting status
 * gives, and that numbers keep their digits.
 */
#include "masterkey/source/readers.h"

#include <gtest/gtest.h>

#include "masterkey/source/testsupport.h"

namespace tessary::masterkey {
namespace {

TEST(Readers, AccountingName) {
  testing::TempFolders t;
  auto status = t.data() / "zuriredu/quickbooks/status.json";
  EXPECT_EQ(acctName(), "your accounting software") << "no status file";
  // A known provider decides the name by itself; an unknown one gives QuickBooks only with a
  // check-in time. Each case overwrites the same file, so the name has to be read afresh.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"provider":"qbo"})", "QuickBooks Online"},
      {R"({"provider":"sage50","lastCheckIn":"x"})", "Sage 50"},
      {R"({"provider":"other","lastCheckIn":"2026-01-01T00:00:00Z"})", "QuickBooks"},
      {R"({"provider":"other"})", "your accounting software"},
      {R"({broken)", "your accounting software"},
  };
  for (auto [doc, want] : cases) {
    testing::writeFile(status, doc);
    EXPECT_EQ(acctName(), want) << doc;
  }
}

TEST(Readers, ExactNumbers) {
  testing::TempFolders t;
  // As a double, 1.50 would lose its last zero and the long number its final digits.
  testing::writeFile(t.data() / "k.json",
                     R"({"a":1.50,"b":"x","c":true,"d":null,"e":[1],"f":12345678901234567890})");
  auto v = kiRead((t.data() / "k.json").string());
  ASSERT_TRUE(v);
  const std::pair<const char*, const char*> cases[] = {
      {"a", "1.50"}, {"b", "x"}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", "12345678901234567890"}, {"g", ""}};
  // The absent "g" reads as empty, just as the null "d" does.
  for (auto [k, want] : cases) EXPECT_EQ(kiStr((*v)[k]), want) << k;
  testing::writeFile(t.data() / "list.json", "[1]");
  EXPECT_FALSE(kiRead((t.data() / "list.json").string()));
  EXPECT_FALSE(kiRead((t.data() / "none.json").string()));
}

}  // namespace
}  // namespace tessary::masterkey
