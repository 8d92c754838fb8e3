/*
 * Runs the customer rules against record files written into a temporary directory, and the pure
 * text rules against literal tables. Each test that needs files builds its own directory, so the
 * tests don't depend on each other. Many cases expect the quiet default, since a bad id, broken
 * JSON or a value of the wrong type must look like a record that says nothing.
 */
#include "shared/custrules/custrules.h"

#include <optional>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::custrules {
namespace {

TEST(CustomerRules, ReadOnlyBooleansAndKnownTypesOfAValidRecord) {
  tessary::testing::TempDir tmp;
  const std::string dir = tmp.path().string();
  auto put = [&](const std::string& rel, std::string_view text) { tessary::testing::writeFile(tmp.path() / rel, text); };
  put("systems/acme.json", R"({"poRequired":true,"taxExempt":true,"custType":"  commercial "})");
  // None of these values may count: "true" is text, 1 is a number, and Business is not on the type
  // list.
  put("systems/texts.json", R"({"poRequired":"true","taxExempt":1,"custType":"Business"})");
  put("systems/gov-1.json", R"({"custType":"GOVERNMENT"})");
  put("systems/broken.json", R"({"poRequired":true,)");
  // A record reached only through a path in the id is never read.
  put("acme2.json", R"({"poRequired":true,"taxExempt":true,"custType":"Residential"})");
  // The file exists and is well formed, so only the id length rule can explain the false results
  // for "ab".
  put("systems/ab.json", R"({"poRequired":true,"taxExempt":true,"custType":"Residential"})");

  struct Case {
    const char* id;
    bool po, exempt;
    const char* type;
  } const cases[] = {
      {"acme", true, true, "Commercial"},
      {"texts", false, false, ""},
      {"gov-1", false, false, "Government"},
      {"broken", false, false, ""},
      {"missing", false, false, ""},
      {"../acme2", false, false, ""},
      {"ab", false, false, ""},  // shorter than 3 characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(systemPoRequired(dir, c.id), c.po) << c.id;
    EXPECT_EQ(systemTaxExempt(dir, c.id), c.exempt) << c.id;
    EXPECT_EQ(systemCustType(dir, c.id), c.type) << c.id;
  }
}

// The whole trimmed text has to match, so both the prefix "Gov" and the longer "Residential s"
// give no type.
TEST(CustomerRules, TypesAreMatchedByCaseFoldingAndSpeltAsTheList) {
  struct Case {
    const char* text;
    std::optional<std::string> type;
  } const cases[] = {
      {" residential ", "Residential"}, {"COMMERCIAL", "Commercial"}, {"gOvErNmEnT", "Government"},
      {"Business", std::nullopt},       {"", std::nullopt},            {"Residential s", std::nullopt},
      // The long s folds to s: Unicode case folding, not ASCII lower-casing; Unicode blanks trim.
      {"re\u017Fidential", "Residential"}, {"\u00a0Government\u2003", "Government"}, {"Gov", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(custTypeClean(c.text), c.type) << c.text;
}

TEST(CustomerRules, BillToBlockHasNineTrimmedCutMembers) {
  std::string e;
  // Each é takes two bytes, so e is 60 characters but 120 bytes. With a city limit of 60, cutting
  // by characters keeps all of e and drops "xyz"; cutting by bytes would leave only 30.
  for (int i = 0; i < 60; ++i) e += "\u00e9";
  json::Value in = json::Value::newObject();
  in.set("name", "  Parent Inc  ");
  in.set("state", " tx ");
  // A member outside the fixed table, which must not reach the result.
  in.set("terms", "net45");
  // A number, not text, so zip is expected to come out empty rather than as "78701".
  in.set("zip", 78701);
  in.set("city", e + "xyz");
  const std::string before = json::encode(in);
  json::Value b = cleanBillTo(in);
  EXPECT_EQ(json::encode(in), before) << "the input is left as it is";
  EXPECT_EQ(json::encode(b),
            R"({"addr1":"","addr2":"","attn":"","city":")" + e +
                R"(","email":"","name":"Parent Inc","phone":"","state":"TX","zip":""})")
      << "nine members, cut by characters; a member that isn't text is empty";
  // A null value and an empty object must both give the full block of empty members.
  EXPECT_EQ(json::encode(cleanBillTo(json::Value())), json::encode(cleanBillTo(json::Value::newObject())));
}

TEST(CustomerRules, RegistrationMasterSetUpBeatsPendingJobSitesAndCustomersOnlyNever) {
  tessary::testing::TempDir tmp;
  const std::string dir = tmp.path().string();
  auto put = [&](const std::string& rel, std::string_view text) { tessary::testing::writeFile(tmp.path() / rel, text); };
  // The file names set the id order that decides ties. For AB12 the pending a-pend is met first,
  // b-site and b-only are passed over, c-set replaces a-pend, and d-set comes too late.
  put("systems/a-pend.json", R"({"regNo":"AB 12","keySetup":"pending"})");
  put("systems/b-site.json", R"({"regNo":"AB12","keySys":"c-set"})");
  put("systems/b-only.json", R"({"regNo":"AB12","keySetup":"none"})");
  put("systems/c-set.json", R"({"regNo":"ab12","keySetup":""})");
  put("systems/d-set.json", R"({"regNo":"AB12"})");
  // With no set-up record for this number, the earlier of the two pending ones must stay.
  put("systems/e-pend.json", R"({"regNo":"ZZ 9","keySetup":"pending"})");
  put("systems/f-pend.json", R"({"regNo":"zz9","keySetup":"pending"})");
  // Cut-off JSON: the scan has to skip it, so QQ1 finds nothing and the other numbers are still
  // found.
  put("systems/g-bad.json", R"({"regNo":"QQ1",)");
  struct Case {
    const char* number;
    const char* id;
  } const cases[] = {
      {" ab\t1 2 ", "c-set"}, {"AB12", "c-set"}, {"zz9", "e-pend"}, {"QQ1", ""}, {"   ", ""}, {"AB1", ""},
  };
  for (const auto& c : cases) {
    RegMaster m = findRegMaster(dir, c.number);
    EXPECT_EQ(m.id, c.id) << c.number;
    // *c.id is the first character of the expected id, zero for "", so rec must be an object
    // exactly when a master is expected.
    EXPECT_EQ(m.rec.isObject(), *c.id != 0) << c.number;
  }
  EXPECT_EQ(findRegMaster(dir, "AB12").rec["regNo"].str(), "ab12");
  EXPECT_EQ(findRegMaster((tmp.path() / "nowhere").string(), "AB12").id, "") << "a listing that fails finds none";
}

}  // namespace
}  // namespace tessary::custrules
