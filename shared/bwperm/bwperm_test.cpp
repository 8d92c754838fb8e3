#include "shared/bwperm/bwperm.h"

#include <gtest/gtest.h>

namespace tessary::bwperm {
namespace {

TEST(Need, RequestsToSectionsAndActions) {
  struct Case {
    const char* method;
    const char* path;
    const char* sys;
    const char* area;
    const char* act;
  };
  const Case cases[] = {
      // One customer's receivables are open; the whole list needs the invoices section.
      {"GET", "/api/ar", "", "invoices", "see"},
      {"GET", "/api/ar", "S-100", "", "any"},
      {"POST", "/api/ar", "S-100", "invoices", "edit"},
      // Taking a payment off is a delete whatever the method; the paid marks read freely.
      {"POST", "/api/invoice/paid/undo", "", "invoices", "del"},
      {"POST", "/api/invoice/paid", "", "invoices", "edit"},
      {"GET", "/api/invoice/paid", "", "", "any"},
      {"HEAD", "/api/po/wostatus", "", "", "any"},
      {"POST", "/api/po/wostatus", "", "pos", "edit"},
      {"DELETE", "/api/system", "", "systems", "del"},
      {"PUT", "/api/system", "", "systems", "edit"},
      {"GET", "/api/system", "", "systems", "see"},
      // Open reading of pricing and settings; changing them still needs the right.
      {"GET", "/api/company", "", "", "any"},
      {"GET", "/api/keytypes", "", "", "any"},
      {"PUT", "/api/company", "", "settings", "edit"},
      {"POST", "/api/company/logo", "", "settings", "edit"},
      {"DELETE", "/api/specs", "", "pricing", "del"},
      // The narrow delete rules stand before the prefix rules that would cover them.
      {"POST", "/api/fsurvey/delete", "", "quotes", "del"},
      {"POST", "/api/fsurveys", "", "quotes", "edit"},
      {"POST", "/api/portal/docs/del", "", "capp", "del"},
      {"GET", "/api/portalx", "", "capp", "see"},
      {"GET", "/api/quote.pdf", "", "quotes", "see"},
      {"POST", "/api/pos", "", "pos", "edit"},
      {"PATCH", "/api/order", "", "orders", "edit"},
      {"POST", "/api/mail/send", "", "", "any"},
      {"POST", "/api/bw/login", "", "", "any"},
      {"POST", "/api/quit", "", "", "any"},
      // Paths no rule names: reads are open, anything else is for administrators.
      {"POST", "/api/unknown", "", "", "admin"},
      {"GET", "/api/unknown", "", "", "any"},
      // Methods are compared as written.
      {"get", "/api/system", "", "systems", "edit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Need(c.method, c.path, c.sys), (Needed{c.area, c.act})) << c.method << " " << c.path;
  }
  EXPECT_EQ(Need("GET", "/api/ar", "", "Acme"), (Needed{"", "any"}));
}

TEST(Need, ReadsTheRequest) {
  auto r = web::Request::make("GET", "/api/ar?name=Acme");
  EXPECT_EQ(Need(r), (Needed{"", "any"}));
  auto del = web::Request::make("DELETE", "/api/doc?id=abc");
  EXPECT_EQ(Need(del), (Needed{"sigcards", "del"}));
}

TEST(Sections, TableAsSentToTheApps) {
  ASSERT_EQ(Sections().size(), 9u);
  EXPECT_EQ(Sections()[7].Key, "pricing");
  for (const auto& s : Sections()) EXPECT_EQ(openToRead(s.Key), s.Open) << s.Key;
  std::string doc = sectionsJSON();
  EXPECT_TRUE(doc.starts_with(
      R"x([{"key":"systems","label":"Customers \u0026 key systems (Key Info too)","edit":true,"del":true,"help":"Change: customers, systems, keying, bitting, key records. Delete: a customer or system","def":{"see":true,"edit":true}},)x"))
      << doc;
  EXPECT_NE(doc.find(R"("def":{"see":true},"readOpen":true})"), std::string::npos) << doc;
  EXPECT_EQ(doc.find(R"("readOpen":false)"), std::string::npos);
}

TEST(Perm, FalseMembersLeftOut) {
  EXPECT_EQ(json::encode(toJSON({.See = true, .Del = true})), R"({"del":true,"see":true})");
  EXPECT_EQ(permFromJSON(json::parse(R"({"see":true,"edit":"yes"})").value()), (Perm{.See = true}));
}

}  // namespace
}  // namespace tessary::bwperm
