// Aging and received payments on a real data folder at a fixed clock (noon, March 5, 2026 in
// Chicago): which invoices count, their balance, age, terms and promise, and which payments show.
// Stored amounts are cents; the accounting program's payment report alone is in dollars.

#include "shared/receivables/ar.h"

#include <map>

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "shared/store/testsupport.h"
#include "tests/support/tempdir.h"

namespace tessary::store::testing {
// Only the mount of the store's test targets is used here; their suite runs in store_test.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StoreConformance);
}  // namespace tessary::store::testing

namespace tessary::receivables {
namespace {

// Each test gets its own empty folder and the same fixed moment. Records go in through the store
// and the answers are read back through the public functions, so reading, row making and ordering
// are tested together.
class Aging : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path().string(); }
  // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
  // reported.
  void put(const store::Coll& c, const std::string& id, const std::string& json) {
    ASSERT_TRUE(store::Write(dir_, c, id, json));
  }
  // A work order with a $200.00 invoice: extra members go into the invoice.
  void order(const std::string& id, const std::string& inv, const std::string& rest = R"("systemId":"S1")") {
    // The invoice is dated March 1, four days before the fixed clock. inv is pasted in after the
    // total, so it has to be whole JSON members without a leading comma. rest defaults to key
    // system S1, which a test has to store itself if it wants a customer name or terms.
    put(store::Orders, id,
        R"({"no":")" + id + R"(",)" + rest + R"(,"invoice":{"no":"I-)" + id +
            R"(","date":"2026-03-01T10:00:00-06:00","total":20000)" + (inv.empty() ? "" : "," + inv) + "}}");
  }
  // Written as a plain file at the path paymentReport reads, not as a record of a collection. A
  // second call replaces the whole report.
  void report(const std::string& json) {
    ASSERT_TRUE(store::MkdirAll(dir_ + "/zuriredu/quickbooks"));
    ASSERT_TRUE(store::WriteFile(dir_ + "/zuriredu/quickbooks/payments.json", json));
  }
  // The pointer leads into the list's rows: it is good until that list is assigned again or
  // destroyed. Null means the order has no open row.
  const ArRow* row(const ArList& l, const std::string& id) {
    for (const auto& r : l.rows)
      if (r.id == id) return &r;
    return nullptr;
  }

  // 18:00 UTC is noon in Chicago, still on winter time on this day, so the UTC day and the shop's
  // day agree. The clock is declared before fixed_, which refers to it, and so outlives it.
  FakeClock clock_{timefmt::parseRfc3339("2026-03-05T18:00:00Z").value()};
  ScopedClock fixed_{clock_};
  tessary::testing::TempDir tmp_;
  std::string dir_;
};

// Runs each reason for which openRow keeps or drops an invoice against one key system on 30 day
// terms.
TEST_F(Aging, WhichInvoicesCountAndWhatTheyOwe) {
  put(store::Systems, "S1", R"({"customer":"Acme","site":"Main St","terms":"net30"})");
  order("vobj", R"("void":{"at":"x"})");
  // Any value but null cancels, so false drops the invoice just as an object does; only vnull
  // below stays listed.
  order("vfalse", R"("void":false)");
  order("vnull", R"("void":null)");
  order("plain", "");
  put(store::Orders, "zero", R"({"systemId":"S1","invoice":{"no":"1","date":"2026-03-01T10:00:00Z","total":0}})");
  // Totals are cents, so 0.4 rounds to 0 and the invoice is dropped, while 0.5 rounds up to one
  // cent and is listed.
  put(store::Orders, "tiny", R"({"systemId":"S1","invoice":{"no":"2","date":"2026-03-01T10:00:00Z","total":0.4}})");
  put(store::Orders, "half", R"({"systemId":"S1","invoice":{"no":"3","date":"2026-03-01T10:00:00Z","total":0.5}})");
  put(store::Orders, "odd", R"({"systemId":"S1","invoice":{"no":"4","date":"2026-03-01T10:00:00Z","total":10823.5}})");
  order("paidrec", "");
  // Has no amount: being in the paid records is enough to take the invoice off the open list.
  put(store::Paid, "paidrec", R"({"id":"paidrec","date":"2026-03-02","method":"cash"})");
  order("over", "");
  order("none", "");
  order("part", "");
  order("cents", "");
  order("qbpaid", "");
  // Balances here are dollars. 250.00 is above the $200.00 total and is ignored, 120.00 becomes
  // 12000 cents, and 0 means nothing is owed. 0.285 has to give 29 cents; multiplying the binary
  // double by 100 gives slightly less than 28.5 and would round to 28.
  report(R"({"over":{"status":"partly paid","balance":250.00},"none":{"status":"partly paid","balance":0},
             "part":{"status":"partly paid","balance":120.00},"cents":{"status":"partly paid","balance":0.285},
             "qbpaid":{"status":"paid"}})");
  ArList l = arBuild(dir_);
  EXPECT_EQ(l.asOf, "2026-03-05");
  struct Case {
    std::string id;
    bool listed;
    int64_t balance;
    bool partPaid;
    int64_t total = 20000;
  };
  for (const Case& c : std::vector<Case>{{"vobj", false, 0, false},
                                         {"vfalse", false, 0, false},
                                         {"vnull", true, 20000, false},
                                         {"plain", true, 20000, false},
                                         {"zero", false, 0, false},
                                         {"tiny", false, 0, false},
                                         {"half", true, 1, false, 1},
                                         {"odd", true, 10824, false, 10824},
                                         {"paidrec", false, 0, false},
                                         {"over", true, 20000, false},
                                         {"none", false, 0, false},
                                         {"part", true, 12000, true},
                                         {"cents", true, 29, true},
                                         {"qbpaid", false, 0, false}}) {
    const ArRow* r = row(l, c.id);
    // Has to stop the test on a mismatch, as the lines below use the pointer.
    ASSERT_EQ(r != nullptr, c.listed) << c.id;
    if (r == nullptr) continue;
    EXPECT_EQ(r->total, c.total) << c.id;
    EXPECT_EQ(r->balance, c.balance) << c.id;
    EXPECT_EQ(r->partPaid, c.partPaid) << c.id;
  }
  const ArRow* p = row(l, "plain");
  EXPECT_EQ(p->customer, "Acme");
  EXPECT_EQ(p->site, "Main St");
  EXPECT_EQ(p->custKey, "S1");
  EXPECT_EQ(p->terms, "Net 30");
  EXPECT_EQ(p->date, "2026-03-01");
  // March 1 plus 30 days. Without a promise the expected day is the due day.
  EXPECT_EQ(p->due, "2026-03-31");
  EXPECT_EQ(p->expected, "2026-03-31");
  EXPECT_EQ(p->days, 4);
}

// Checks the edges of the age: a date still to come, the last day in time and the first day late,
// a late evening in Chicago, and orders lacking a date or a customer.
TEST_F(Aging, AgeTermsAndCustomer) {
  put(store::Systems, "N30", R"({"customer":"Net Co","terms":"net30"})");
  put(store::Systems, "DUE", R"({"customer":"Due Co"})");
  auto dated = [&](const std::string& id, const std::string& sys, const std::string& date) {
    put(store::Orders, id,
        R"({"systemId":")" + sys + R"(","invoice":{"no":")" + id + R"(","date":")" + date + R"(","total":1000}})");
  };
  // One day ahead of the clock, so the age of -1 has to be held at 0.
  dated("tomorrow", "N30", "2026-03-06T09:00:00-06:00");
  // February 2026 has 28 days: from February 3 to March 5 is 25 + 5 = 30 days, the last day in
  // time on net 30. The next order is one day older and past due.
  dated("d30", "N30", "2026-02-03T09:00:00-06:00");
  dated("d31", "N30", "2026-02-02T09:00:00-06:00");
  // Already March 5 in UTC, but March 4 in Chicago. Counted by the UTC day it would be 0 days old
  // and not past due.
  dated("receipt", "DUE", "2026-03-04T23:30:00-06:00");
  dated("old", "DUE", "2025-12-01T12:00:00Z");
  // The invoice's date cannot be parsed, so the order's created day is used. The next order has
  // neither and gets no row, since it has no age.
  put(store::Orders, "bycreated", R"({"created":"2026-01-05T12:00:00Z","invoice":{"no":"c","date":"junk","total":5}})");
  put(store::Orders, "undated", R"({"invoice":{"no":"u","total":5}})");
  // A name of blanks is trimmed to nothing: the row shows "(no customer)" while its key is the
  // bare "name:".
  put(store::Orders, "noname", R"({"cust":{"name":"  "},"invoice":{"no":"n","date":"2026-03-05T08:00:00Z","total":5}})");
  put(store::Orders, "typed", R"({"cust":{"name":" Bob SMITH ","site":"Home"},"invoice":{"no":"t","date":"2026-03-05T08:00:00Z","total":5}})");
  ArList l = arBuild(dir_);

  const ArRow* t = row(l, "tomorrow");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->days, 0);
  EXPECT_EQ(t->bucket, "current");
  EXPECT_EQ(row(l, "d30")->days, 30);
  EXPECT_EQ(row(l, "d30")->bucket, "d30");
  EXPECT_FALSE(row(l, "d30")->pastDue);
  EXPECT_TRUE(row(l, "d31")->pastDue);
  EXPECT_EQ(row(l, "receipt")->days, 1);
  EXPECT_TRUE(row(l, "receipt")->pastDue);
  EXPECT_EQ(row(l, "receipt")->terms, "Due on Receipt");
  // No days are added for terms due on receipt, so the invoice is due on its own day and late from
  // the next.
  EXPECT_EQ(row(l, "receipt")->due, "2026-03-04");
  EXPECT_EQ(row(l, "old")->bucket, "d90");
  EXPECT_EQ(row(l, "bycreated")->date, "2026-01-05");
  EXPECT_EQ(row(l, "undated"), nullptr);
  EXPECT_EQ(row(l, "noname")->customer, "(no customer)");
  EXPECT_EQ(row(l, "noname")->custKey, "name:");
  EXPECT_EQ(row(l, "typed")->customer, "Bob SMITH");
  // The key is trimmed and lower-cased so that different spellings of one typed name fall
  // together; the customer shown keeps its capitals.
  EXPECT_EQ(row(l, "typed")->custKey, "name:bob smith");
  EXPECT_EQ(row(l, "typed")->site, "Home");
  // Oldest first.
  for (size_t i = 1; i < l.rows.size(); ++i) EXPECT_LE(l.rows[i - 1].date, l.rows[i].date);
}

// Follows a standing promise and one taken off, then changes the records after a first answer to
// see that rows already made are not given out again.
TEST_F(Aging, PromisesAndTheCache) {
  order("kept", "");
  order("off", "");
  // Two of the three history notes count, the first promise and the moved date; a changed note is
  // no new promise, so promiseN is 2.
  put(store::Promises, "kept",
      R"({"id":"kept","date":"2026-03-20","note":"Fridays","by":"Ann","at":"2026-03-01T10:00:00Z",
          "history":[{"note":"Customer promised payment by 2026-03-13"},{"note":"Promise date moved from 2026-03-13 to 2026-03-20"},{"note":"Promise note changed"}]})");
  // With its date empty the promise no longer sets the row's promise, but the one made earlier
  // still counts.
  put(store::Promises, "off",
      R"j({"id":"off","date":"","history":[{"note":"Customer promised payment by 2026-03-13"},{"note":"Promise date taken off (was 2026-03-13)"}]})j");
  ArList l = arBuild(dir_);
  const ArRow* k = row(l, "kept");
  EXPECT_EQ(k->promise, "2026-03-20");
  EXPECT_EQ(k->promiseNote, "Fridays");
  EXPECT_EQ(k->promiseBy, "Ann");
  EXPECT_EQ(k->expected, "2026-03-20");
  EXPECT_EQ(k->promiseN, 2);
  const ArRow* o = row(l, "off");
  EXPECT_EQ(o->promise, "");
  EXPECT_EQ(o->promiseN, 1);
  // The temporary list lives to the end of this statement, long enough for the pointer into it.
  EXPECT_EQ(row(arBuild(dir_, false), "kept")->promise, "");

  // A changed record is read again; a removed one is gone.
  put(store::Orders, "kept", R"({"systemId":"S1","invoice":{"no":"k","date":"2026-03-01T10:00:00Z","total":30000}})");
  ASSERT_TRUE(store::Delete(dir_, store::Orders, "off"));
  // Assigning the list ends the life of the rows k and o point to; they must not be used below.
  l = arBuild(dir_);
  EXPECT_EQ(row(l, "kept")->total, 30000);
  EXPECT_EQ(row(l, "off"), nullptr);
}

// Compares the exact text, so adding, renaming or moving a member in writeArRow fails here. The
// members left out are the empty optional ones; "expected" stays although it is empty.
TEST_F(Aging, RowJsonKeepsItsOrderAndLeavesOutEmptyMembers) {
  ArRow r{.id = "w", .customer = "C", .custKey = "name:c", .total = 5, .balance = 5, .bucket = "current"};
  json::Writer w;
  w.beginObject();
  writeArRow(w, r);
  w.endObject();
  EXPECT_EQ(w.str(),
            R"({"id":"w","orderNo":"","invoiceNo":"","customer":"C","custKey":"name:c","date":"","total":5,)"
            R"("balance":5,"days":0,"bucket":"current","terms":"","termsDays":0,"due":"","pastDue":false,"expected":""})");

  // The key shop's row ends at partPaid, whatever promise the row holds.
  r.partPaid = true;
  // Set on purpose so that the short form has something to leave out.
  r.promise = r.expected = "2026-04-01";
  r.promiseN = 1;
  json::Writer k;
  k.beginObject();
  writeArRow(k, r, false);
  k.endObject();
  EXPECT_EQ(k.str(),
            R"({"id":"w","orderNo":"","invoiceNo":"","customer":"C","custKey":"name:c","date":"","total":5,)"
            R"("balance":5,"days":0,"bucket":"current","terms":"","termsDays":0,"due":"","pastDue":false,"partPaid":true})");
}

// A data folder that lives elsewhere (a mount) is read where it lives, never from the files an
// earlier copy left at its path on this disk (as many as a first answer reads at once), and a
// change there shows in the next answer.
TEST_F(Aging, AMountedDataFolderIsReadWhereItLives) {
  // The same ids are saved on both sides with different customer, technician and invoice number,
  // so a value read from the wrong side can be told apart.
  const int n = 12;
  auto saved = [&](int i, const std::string& no, const std::string& tech) {
    std::string id = "o" + std::to_string(i);
    put(store::Orders, id,
        R"({"no":")" + id + R"(","systemId":"S)" + std::to_string(i) + R"(","invoice":{"no":")" + no +
            R"(","date":"2026-03-01T10:00:00-06:00","total":20000,"tech":")" + tech + R"("}})");
  };
  auto systems = [&](const std::string& customer) {
    for (int i = 0; i < n; ++i) put(store::Systems, "S" + std::to_string(i), R"({"customer":")" + customer + R"("})");
  };
  // Left on this disk.
  systems("Here Co");
  for (int i = 0; i < n; ++i) saved(i, "I-here", "Cy");
  // The order matters: what was put before this line lies on the local disk under dir_, and what
  // is put after it goes to the mounted folder.
  store::Mount(dir_, store::testing::makeDirFS(tmp_.path().string() + "-elsewhere"));
  systems("There Co");
  for (int i = 0; i < n; ++i) saved(i, "I-there", "Ann");
  // Counts rows by customer, technician and invoice number together. A single stale field in a
  // single row makes a second key and fails the comparison.
  auto rowsOf = [&] {
    auto v = json::parse(arAnswer(dir_, false, "", "", false)->text());
    EXPECT_TRUE(v && v->isObject());
    std::map<std::string, int> out;
    for (const json::Value& r : (*v)["rows"].array())
      ++out[r["customer"].str() + "|" + r["tech"].str() + "|" + r["invoiceNo"].str()];
    return out;
  };
  EXPECT_EQ(rowsOf(), (std::map<std::string, int>{{"There Co|Ann|I-there", n}}));
  saved(3, "I-again", "Bo");
  // One of the twelve orders was saved again, so eleven keep the old text and one shows the new.
  EXPECT_EQ(rowsOf(), (std::map<std::string, int>{{"There Co|Ann|I-there", n - 1}, {"There Co|Bo|I-again", 1}}));
}

// Covers the start of the two years, the choice between paid record and payment report, and the
// entries that give no payment.
TEST_F(Aging, ReceivedPayments) {
  put(store::Systems, "S1", R"({"customer":"Acme","terms":"net15"})");
  order("edge", "");
  // Exactly two years before the fixed day, so it is the first day still shown; "older", one day
  // earlier, is dropped.
  put(store::Paid, "edge", R"({"date":"2024-03-05","method":"check","checkNo":"101","amount":5000})");
  order("older", "");
  put(store::Paid, "older", R"({"date":"2024-03-04","method":"cash","amount":5000})");
  order("zeroamt", "");
  // An amount of 0 gives way to the invoice's total of 20000, and with no check number the
  // confirmation number becomes the reference.
  put(store::Paid, "zeroamt", R"({"date":"2026-01-10","method":"card","confirmNo":"C9","amount":0})");
  order("both", "");
  // Also has a reported payment below. Only the paid record shows, with 12345.5 rounded to 12346
  // and the unlisted method shown as "Paid".
  put(store::Paid, "both", R"({"date":"2026-02-01","method":"wire","amount":12345.5})");
  order("qb", "");
  order("qbvoid", "");
  order("cancelled", R"("void":{})");
  // A cancelled invoice shows no payment, even with a full paid record.
  put(store::Paid, "cancelled", R"({"date":"2026-02-01","method":"cash","amount":20000})");
  // Only the first "qb" payment counts: its time is cut off and 80.285 dollars become 8029 cents.
  // The others are not an object, have no date or have no amount. The voided entry's payment is
  // left out altogether.
  report(R"({"both":{"status":"paid","payments":[{"date":"2026-02-01","amount":200}]},
             "qb":{"status":"partly paid","payments":[{"date":"2026-03-05T00:00:00","amount":80.285,"ref":"R1"},
                   "junk",{"date":"","amount":5},{"date":"2026-03-01","amount":0}]},
             "qbvoid":{"status":"voided","payments":[{"date":"2026-03-01","amount":10}]}})");
  auto got = arReceived(dir_);
  std::vector<std::string> seen;
  for (const auto& p : got) seen.push_back(p.row.id + " " + p.paid + " " + std::to_string(p.amount) + " " + p.method + " " + p.ref);
  // The list is in order of the day paid, not in the order the records were saved.
  EXPECT_EQ(seen, (std::vector<std::string>{"edge 2024-03-05 5000 Check 101", "zeroamt 2026-01-10 20000 Credit card C9",
                                            "both 2026-02-01 12346 Paid ", "qb 2026-03-05 8029 QuickBooks R1"}));
  EXPECT_EQ(got[0].row.terms, "Net 15");
  EXPECT_EQ(got[0].row.customer, "Acme");
  EXPECT_EQ(got[0].row.date, "2026-03-01");
}


// A first answer of a big book is made on several threads: every order's row is its own (its
// total, its key system's customer, its promise, its payment), none is left out or made twice,
// and a file changed behind the program's back afterwards shows in the next answer.
TEST_F(Aging, ABigBookMadeAtOnceHoldsEveryOrdersOwnRow) {
  // Four orders share each key system, and each order has a total of its own, so a row mixed up
  // with another shows in the comparison.
  const int n = 600, systems = 150;
  for (int k = 0; k < systems; ++k)
    put(store::Systems, "sys" + std::to_string(k), R"({"customer":"Cust )" + std::to_string(k) + R"("})");
  for (int i = 0; i < n; ++i) {
    std::string id = "ord" + std::to_string(i);
    put(store::Orders, id,
        R"({"no":")" + id + R"(","systemId":"sys)" + std::to_string(i % systems) + R"(","invoice":{"no":"I-)" + id +
            R"(","date":"2026-03-01T10:00:00-06:00","total":)" + std::to_string(100 + i) + "}}");
    // i % 9 gives one digit from 0 to 8, so the dates run from March 20 to 28 and are all real
    // days.
    if (i % 7 == 0) put(store::Promises, id, R"({"id":")" + id + R"(","date":"2026-03-2)" + std::to_string(i % 9) + R"("})");
    // The amount is i + 1 so that order 0 is not paid 0, which would show its invoice total
    // instead. Order 77 has both a promise and a payment; the payment decides.
    if (i % 11 == 0) put(store::Paid, id, R"({"date":"2026-02-01","method":"cash","amount":)" + std::to_string(i + 1) + "}");
  }
  auto rowsOf = [&] {
    auto v = json::parse(arAnswer(dir_, false, "", "", false)->text());
    EXPECT_TRUE(v && v->isObject());
    std::map<std::string, std::string> out;
    // Open rows are assigned and payments appended, so an order found in both lists ends up with a
    // joined text that matches neither form.
    for (const json::Value& r : (*v)["rows"].array())
      out[r["id"].str()] = r["customer"].str() + " open " + std::to_string(r["total"].asInt().value_or(-1)) + " " +
                           r["promise"].str();
    for (const json::Value& r : (*v)["received"].array())
      out[r["id"].str()] += r["customer"].str() + " paid " + std::to_string(r["amount"].asInt().value_or(-1));
    return out;
  };
  // A paid order is no longer open: its payment shows instead.
  auto want = [&](int i) {
    std::string cust = "Cust " + std::to_string(i % systems);
    if (i % 11 == 0) return cust + " paid " + std::to_string(i + 1);
    return cust + " open " + std::to_string(100 + i) + " " + (i % 7 == 0 ? "2026-03-2" + std::to_string(i % 9) : "");
  };
  auto rows = rowsOf();
  ASSERT_EQ(rows.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) EXPECT_EQ(rows["ord" + std::to_string(i)], want(i)) << i;

  // Order 401 moves from sys101 to sys1 with a new total. It has neither promise nor payment, so
  // its text ends in the blank before the empty promise. Order 400, left alone, has to keep its
  // row.
  put(store::Orders, "ord401",
      R"({"no":"ord401","systemId":"sys1","invoice":{"no":"I-ord401","date":"2026-03-01T10:00:00-06:00","total":5}})");
  rows = rowsOf();
  EXPECT_EQ(rows["ord401"], "Cust 1 open 5 ");
  EXPECT_EQ(rows["ord400"], want(400));
}

// A key system's rows and a customer's (one without a key system) come from the rows kept for the
// whole list: after one change, after many at once (the list then made again), after a removal
// and moves between a key system and none, each is exactly the whole answer's rows of that system
// or customer, in its order.
TEST_F(Aging, AKeySystemsAndACustomersRowsFollowTheWholeList) {
  // Every fourth order has no key system, the others go by i % 5. Both kinds are changed, removed
  // and moved below.
  const int n = 150, systems = 5, customers = 3;
  for (int k = 0; k < systems; ++k)
    put(store::Systems, "sys" + std::to_string(k), R"({"customer":"Cust )" + std::to_string(k) + R"("})");
  // Each order's key system, or -1 for none: then its own customer, Walk In (i % customers).
  std::map<int, int> sysOf;
  auto write = [&](int i, int total) {
    // Chosen only on the first write, so a system set by hand before a later write is kept.
    if (!sysOf.contains(i)) sysOf[i] = i % 4 == 0 ? -1 : i % systems;
    std::string id = "ord" + std::to_string(1000 + i);
    std::string who = sysOf[i] < 0 ? R"("cust":{"name":"Walk In )" + std::to_string(i % customers) + R"("})"
                                   : R"("systemId":"sys)" + std::to_string(sysOf[i]) + R"(")";
    // The days run from February 10 to 24, ten orders on each, so the order among equal dates is
    // compared as well.
    put(store::Orders, id,
        R"({"no":")" + id + R"(",)" + who + R"(,"invoice":{"no":"I-)" + id + R"(","date":"2026-02-)" +
            std::to_string(10 + i % 15) + R"(T10:00:00-06:00","total":)" + std::to_string(total) + "}}");
  };
  auto rows = [&](const std::string& sys, const std::string& name) {
    // Give a system id, or a name with sys empty; both empty asks for the whole list.
    auto v = json::parse(arAnswer(dir_, false, sys, name, false)->text());
    std::vector<std::pair<int, std::string>> out;
    // An unreadable answer comes back as no rows, which the size check in check turns into a
    // failure.
    if (!v || !v->isObject()) return out;
    // Turns "ord1031" back into 31, the number sysOf is keyed by.
    for (const json::Value& r : (*v)["rows"].array())
      out.emplace_back(std::stoi(r["id"].str().substr(3)) - 1000, r["id"].str() + " " + r["customer"].str() + " " +
                                                                   std::to_string(r["total"].asInt().value_or(-1)));
    return out;
  };
  auto check = [&](const std::string& step) {
    auto whole = rows("", "");
    ASSERT_EQ(whole.size(), sysOf.size()) << step;
    // Filters the whole answer without sorting it, so the comparisons below test the order of the
    // rows as well as which ones are there.
    auto only = [&](auto keep) {
      std::vector<std::pair<int, std::string>> out;
      for (const auto& r : whole)
        if (keep(r.first)) out.push_back(r);
      return out;
    };
    for (int k = 0; k < systems; ++k)
      EXPECT_EQ(rows("sys" + std::to_string(k), ""), only([&](int i) { return sysOf[i] == k; })) << step << " sys" << k;
    // Asked for in lower case, the form arCust keeps in custKey after "name:".
    for (int c = 0; c < customers; ++c)
      EXPECT_EQ(rows("", "walk in " + std::to_string(c)), only([&](int i) { return sysOf[i] < 0 && i % customers == c; }))
          << step << " Walk In " << c;
  };
  for (int i = 0; i < n; ++i) write(i, 100 + i);
  check("first");
  write(7, 7);
  check("one changed");
  // A hundred of the 150 orders change between two answers, in contrast to the single change
  // before.
  for (int i = 20; i < 120; ++i) write(i, 5000 + i);
  check("many changed");
  ASSERT_TRUE(store::Delete(dir_, store::Orders, "ord1030"));
  // The expectation has to drop the order too, or the size check would still wait for it.
  sysOf.erase(30);
  // Order 31 leaves sys1 and becomes Walk In 1, as 31 % 3 is 1. Order 32 goes the other way, from
  // Walk In 2 to sys4. Each has to vanish from the old list and appear in the new one.
  sysOf[31] = -1;
  write(31, 31);
  sysOf[32] = 4;
  write(32, 32);
  check("one gone, two moved");
}

}  // namespace
}  // namespace tessary::receivables
