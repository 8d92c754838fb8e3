/*
 * Checks bill-to ids, payment terms and the choice of accounting link against tables of cases. The
 * id test reads its cases from a JSON fixture, while the terms test carries its records inline.
 * The link test writes small key-system records to a temporary folder, because qbResolveLink reads
 * them through the store, and removes the folder at the end.
 */
#include "shared/billto/billto.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tessary::billto {
namespace {

namespace fs = std::filesystem;

// A text that doesn't parse marks the test as failed but yields a null value, so the caller runs
// on without dereferencing an empty result.
json::Value parsed(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// The office app's test reads the same file: both sides must form the same ids.
TEST(BillTo, SharedVectorOfIds) {
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/billto.cases.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  json::Value file = parsed(s.str());
  const json::Value& cases = file["cases"];
  // A fixture with an empty list would otherwise pass, as the loop would compare nothing.
  ASSERT_GT(cases.size(), 10u);
  for (const auto& c : cases.array()) {
    const json::Value& sys = c["sys"];
    // A null "sys" in a case is passed as a null pointer, which exercises the first check of
    // sysBillToID.
    EXPECT_EQ(sysBillToID(sys.isNull() ? nullptr : &sys), c["want"].str()) << c["what"].str();
  }
  // The ideographic space U+3000 and the CR LF pair count as white space and merge with their
  // neighbours into one blank.
  EXPECT_EQ(btNorm("  Big\u3000 Box\r\nStores  "), "big box stores");
  EXPECT_EQ(btIDFromName("Acme Property Management"), btIDFromName(" ACME  property\tmanagement "));
}

TEST(BillTo, TermsAndDueDates) {
  struct Case {
    const char* name;
    std::string sys;
    std::string label;
    int days;
    std::string date;
    std::string due;
  };
  // The billTo object is left open here: each case appends its own terms and then closes both
  // objects with "}}".
  const std::string mgmt = R"("thirdParty":true,"billTo":{"name":"Mgmt Co")";
  const Case cases[] = {
      {"own terms", R"({"terms":"net30"})", "Net 30", 30, "2025-03-01T10:00:00-06:00", "March 31, 2025"},
      {"bill-to's terms win", "{\"terms\":\"net30\"," + mgmt + R"(,"terms":"net15"}})", "Net 15", 15,
       "2025-03-01T10:00:00-06:00", "March 16, 2025"},
      {"bill-to's unknown terms", "{\"terms\":\"net30\"," + mgmt + R"(,"terms":"net99"}})", "Net 30", 30, "",
       ""},
      {"bill-to's empty terms", "{\"terms\":\"net30\"," + mgmt + R"(,"terms":""}})", "Net 30", 30, "", ""},
      {"third party as text",
       R"({"terms":"net30","thirdParty":"true","billTo":{"name":"M","terms":"net15"}})", "Net 30", 30, "",
       ""},
      {"bill-to without a name",
       R"({"terms":"net30","thirdParty":true,"billTo":{"name":" ","terms":"net15"}})", "Net 30", 30, "", ""},
      {"unknown terms", R"({"terms":"net60"})", "Due on Receipt", 0, "2025-03-01T10:00:00-06:00", ""},
      {"no terms", "{}", "Due on Receipt", 0, "2025-03-01T10:00:00-06:00", ""},
      {"terms not text", R"({"terms":30})", "Due on Receipt", 0, "", ""},
      {"across a month end", R"({"terms":"net30"})", "Net 30", 30, "2025-01-31T23:30:00-06:00",
       "March 2, 2025"},
      {"leap year", R"({"terms":"net15"})", "Net 15", 15, "2024-02-20T12:00:00-06:00", "March 6, 2024"},
      {"UTC moment that is still the day before in Chicago", R"({"terms":"net10"})", "Net 10", 10,
       "2025-04-01T03:00:00Z", "April 10, 2025"},
      {"calendar days across the clock change", R"({"terms":"net10"})", "Net 10", 10,
       "2025-03-05T23:30:00-06:00", "March 15, 2025"},
      {"year end", R"({"terms":"net45"})", "Net 45", 45, "2025-12-15T09:00:00-06:00", "January 29, 2026"},
      {"plain date", R"({"terms":"net30"})", "Net 30", 30, "2025-03-01", ""},
  };
  for (const auto& c : cases) {
    json::Value sys = parsed(c.sys);
    Terms t = termsOf(sys);
    EXPECT_EQ(t.label, c.label) << c.name;
    EXPECT_EQ(t.days, c.days) << c.name;
    // Cases with an empty date check the chosen terms only.
    if (!c.date.empty()) {
      EXPECT_EQ(termsDue(sys, c.date), c.due) << c.name;
    }
  }
  ASSERT_EQ(termsList().size(), 5u);
  EXPECT_EQ(termsList().front().key, "due");
}

TEST(BillTo, AccountingLinkPreference) {
  // The process id keeps test runs going on at the same time out of each other's folder, and
  // remove_all clears what an earlier run with the same id left behind.
  fs::path dir = fs::temp_directory_path() / ("qb-link-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "systems");
  std::ofstream(dir / "systems/site1.json")
      << R"({"id":"site1","thirdParty":true,"billTo":{"name":"Acme Mgmt"}})";
  std::ofstream(dir / "systems/site2.json")
      << R"({"id":"site2","thirdParty":true,"billTo":{"name":" ACME  mgmt "}})";
  // This record can't be parsed although a case gives it a usable link, so the search has to pass
  // over it and go on to site2.
  std::ofstream(dir / "systems/site0.json") << "not json";
  std::ofstream(dir / "systems/site3.json") << R"({"id":"site3","customer":"Self billed"})";
  const std::string bt = "billto:" + btIDFromName("Acme Mgmt");
  auto link = [](std::string listID) { return QbLink{.listID = std::move(listID)}; };
  struct Case {
    const char* name;
    std::string order;
    std::map<std::string, QbLink> links;
    std::string key;
    std::string listID;  // "-" for no link
  };
  // site1 and site2 share a bill-to despite the different spelling, so the link of one can serve
  // the other. In the third case site2's link has just a fullName, which is enough for usable().
  const Case cases[] = {
      {"bill-to link before the site's own",
       R"({"systemId":"site1"})",
       {{bt, link("BT")}, {"sys:site1", link("L1")}, {"sys:site2", link("L2")}},
       bt,
       "BT"},
      {"site's own before another site's",
       R"({"systemId":"site2"})",
       {{bt, link("")}, {"sys:site1", link("L1")}, {"sys:site2", link("L2")}},
       "sys:site2",
       "L2"},
      {"another site of the same bill-to",
       R"({"systemId":"site1"})",
       {{"sys:site0", link("L0")}, {"sys:site2", QbLink{.fullName = "Acme Mgmt"}}, {"sys:site3", link("L3")}},
       "sys:site2",
       ""},
      {"nothing usable",
       R"({"systemId":"site1"})",
       {{"sys:site1", link("")}, {"sys:site3", link("L3")}},
       bt,
       "-"},
      {"self-billed site: its own key, usable or not",
       R"({"systemId":"site3"})",
       {{"sys:site3", link("")}},
       "sys:site3",
       ""},
      {"no key system", R"({"systemId":"s/1"})", {{"order:o25-1", link("O")}}, "order:o25-1", "O"},
  };
  for (const auto& c : cases) {
    ResolvedLink got = qbResolveLink(dir.string(), parsed(c.order), "o25-1", c.links);
    EXPECT_EQ(got.key, c.key) << c.name;
    // The dash tells a missing link from one whose listID is empty, as with the self-billed site3,
    // whose unusable link is still returned.
    EXPECT_EQ(got.link ? got.link->listID : "-", c.listID) << c.name;
  }
  auto withSys = qbResolveLink(dir.string(), parsed(R"({"systemId":"site3"})"), "o1", {});
  EXPECT_EQ(withSys.sys["customer"].str(), "Self billed");
  EXPECT_FALSE(withSys.link);
  // An order without a systemId reads no record, so sys stays null.
  EXPECT_TRUE(qbResolveLink(dir.string(), parsed("{}"), "o1", {}).sys.isNull());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessary::billto
