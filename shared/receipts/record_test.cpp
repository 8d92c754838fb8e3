// The receipt's texts and money, and its entries on purchase orders and the POs offered to it,
// on a data folder of fixture files.

#include <gtest/gtest.h>

#include "shared/receipts/polink.h"
#include "shared/receipts/record.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::receipts {
namespace {

TEST(Receipt, TextsAndMoney) {
  for (auto [cents, text] : {std::pair<int64_t, const char*>{123456, "1,234.56"}, {5, "0.05"}, {-1200, "-12.00"},
                             {0, "0.00"}, {100000000, "1,000,000.00"}, {99999, "999.99"}})
    EXPECT_EQ(rcptMoney(cents), text) << cents;
  // The tab in front and the control character at the end turn into blanks and are trimmed; the
  // line break inside stays as a blank.
  EXPECT_EQ(rcptClip("\t a\nb \x01", 10), "a b");
  EXPECT_EQ(rcptClip("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9") << "characters, not bytes";
  for (auto [cat, job] : {std::pair{" PARTS ", true}, {"parts for a job", true}, {"Locks for a job", true},
                          {"Job parts", true}, {"job materials", true}, {"Partsy", false}, {"Fuel", false}})
    EXPECT_EQ(rcptJobCat(cat), job) << cat;
  // net365 is the longest term taken; net400 falls back to 0, as does a text with more than a
  // number after net.
  for (auto [terms, days] : {std::pair{"net30", 30}, {" Net30 ", 30}, {"net 15", 15}, {"net400", 0}, {"net365", 365},
                             {"net30 days", 0}, {"net", 0}, {"due", 0}})
    EXPECT_EQ(rcptTermsDays(terms), days) << terms;
  EXPECT_TRUE(rcptIDRe("R250120120000abcdef"));
  EXPECT_TRUE(rcptIDRe(rcptNewID()));
  // Twelve bytes make the 24 hex digits a token needs.
  EXPECT_TRUE(rcptTokRe(rcptHex(12) + ".png"));
  EXPECT_FALSE(rcptTokRe(rcptHex(12) + ".gif"));
}

// Each test gets a fixture and folder of its own, so the files of one don't reach the other. po
// gives a null value when the order can't be read.
class OnPO : public ::testing::Test {
 protected:
  std::string dir() const { return tmp_.path().string(); }
  void put(const std::string& rel, const std::string& text) const {
    tessary::testing::writeFile(tmp_.path() / rel, text);
  }
  json::Value po(const std::string& id) const { return store::GetMap(dir(), store::POs, id).value_or(json::Value()); }
  tessary::testing::TempDir tmp_;
};

// Follows one order through a refresh, two receipts entered and one taken off again: its receipts
// go from 1 entry to 2, 3 and back to 2.
TEST_F(OnPO, EntriesAndNotes) {
  put("zuriredu/pos/PO-26-1.json", R"({"id":"PO-26-1","status":"ordered","receipts":[7]})");
  Rcpt r{.id = "R250120120000abcdef", .tech = "Ann", .by = "Ann (phone)", .at = "2025-01-20T12:00:00-06:00",
         .kind = "paid", .date = "2025-01-20", .status = "new", .poId = "PO-26-1"};
  rcptPOLink(dir(), r, false);
  EXPECT_EQ(po("PO-26-1")["receipts"].size(), 1u) << "refreshing adds nothing";
  rcptPOLink(dir(), r, true);
  r.kind = "account";
  r.amount = 123456;
  r.vendor = "Home Supply";
  // A new id makes this another receipt, entered beside the first one.
  r.id = "R250120120000abcde0";
  r.manual = true;
  r.billId = "b1";
  rcptPOLink(dir(), r, true);
  // The second call finds the entry by its id and refreshes it, so there are still three entries
  // and two notes below.
  rcptPOLink(dir(), r, true);
  json::Value p = po("PO-26-1");
  ASSERT_EQ(p["receipts"].size(), 3u);
  EXPECT_EQ(json::encode(p["receipts"].at(0)), "7") << "entries that aren't objects stay";
  // The whole text is compared, so a member added to the entry or left out shows here; poId, for
  // one, isn't copied.
  EXPECT_EQ(json::encode(p["receipts"].at(2)),
            R"x({"amount":123456,"at":"2025-01-20T12:00:00-06:00","billId":"b1","by":"Ann (phone)","date":"2025-01-20",)x"
            R"("id":"R250120120000abcde0","kind":"account","manual":true,"status":"new","tech":"Ann","vendor":"Home Supply"})");
  ASSERT_EQ(p["history"].size(), 2u);
  // The first receipt had no amount and no vendor, so its note stops at the kind and the
  // technician.
  EXPECT_EQ(p["history"].at(0)["note"].str(), "\xF0\x9F\xA7\xBE Paid receipt added (Ann)");
  EXPECT_EQ(p["history"].at(0)["at"].str(), "2025-01-20T12:00:00-06:00");
  EXPECT_EQ(p["history"].at(1)["note"].str(),
            "\xF0\x9F\xA7\xBE Vendor invoice (on account) added - $1,234.56 at Home Supply (Ann)");
  EXPECT_EQ(p["history"].at(1)["status"].str(), "ordered");
  // r holds the second receipt's id by now, so the 7 and the first receipt remain.
  rcptPOUnlink(dir(), "PO-26-1", r.id);
  EXPECT_EQ(po("PO-26-1")["receipts"].size(), 2u);
  EXPECT_EQ(po("PO-26-1")["history"].size(), 2u) << "no note when a resubmit takes it away";
}

// Of the five orders two are offered: PO-26-2 has a receipt, PO-26-3 is cancelled and PO-26-5
// lacks an id.
TEST_F(OnPO, OfferedToANewReceipt) {
  put("systems/sys1.json", R"({"id":"sys1","customer":"Deli Corp"})");
  put("zuriredu/pos/PO-26-1.json", R"({"id":"PO-26-1","status":"draft","receipts":[],"orderNo":1234,"cust":"x",
    "lines":[{"text":"A very long line of parts that goes on and on past the eighty characters a list shows"}]})");
  put("zuriredu/pos/PO-26-2.json", R"({"id":"PO-26-2","status":"received","receipts":[{"id":"R1"}]})");
  put("zuriredu/pos/PO-26-3.json", R"({"id":"PO-26-3","status":"cancel"})");
  // The customer comes from the system's file, Deli Corp, and not from the order's own cust, Deli;
  // forStock is left out when it is false.
  put("zuriredu/pos/PO-26-4.json", R"({"id":"PO-26-4","status":"ordered","systemId":"sys1","cust":{"name":"Deli"},"vendorName":"Home Supply","forStock":false})");
  put("zuriredu/pos/PO-26-5.json", R"({"status":"ordered"})");
  json::Value offered = json::parse(json::encode(rcptOpenPOs(dir()))).value_or(json::Value());
  ASSERT_EQ(offered.size(), 2u) << json::encode(offered);
  // Finds an order by id, so the test doesn't depend on the sequence of the list.
  auto of = [&](const std::string& id) {
    for (const auto& p : offered.array())
      if (p["id"].str() == id) return p;
    return json::Value();
  };
  EXPECT_EQ(json::encode(of("PO-26-4")),
            R"({"customer":"Deli Corp","id":"PO-26-4","lines":0,"status":"ordered","systemId":"sys1","vendor":"Home Supply"})");
  json::Value first = of("PO-26-1");
  // The number 1234 on file is offered as text, and a cust that isn't an object gives no customer.
  EXPECT_EQ(first["orderNo"].str(), "1234");
  EXPECT_FALSE(first.find("customer"));
  EXPECT_EQ(first["lines"].numberText(), "1");
  // Cut at 80 characters, which here leaves the blank after "list".
  EXPECT_EQ(first["first"].str(), "A very long line of parts that goes on and on past the eighty characters a list ");
}

}  // namespace
}  // namespace tessary::receipts
