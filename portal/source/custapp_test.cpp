// The customer routes in process on a real data folder: locations and expansions, invoices with
// their paid rules, terms and due days, the pay link through the fake pay service, and the order
// list; frozen clocks where time decides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "portal/source/custapp_fixture.h"
#include "portal/source/invoices.h"
#include "portal/source/me.h"
#include "portal/source/schedule.h"
#include "portal/source/sites.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/paylink/fakepay.h"
#include "shared/paylink/payservice.h"
#include "shared/pdf/testsupport.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "tests/support/tempdir.h"

namespace tessary::portal {
namespace {

using namespace tessary::portal::testing;

// The expansion map outlives a single test, so it is reset before the systems are written and
// again afterwards. Time stands still at noon of May 1, 2026 in Chicago until a test moves clock_.
class CustApp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    resetExpansionsForTest();
    writeABC(dir_);
  }
  void TearDown() override { resetExpansionsForTest(); }
  // The members text is pasted right behind the id, so it has to begin with a comma, or be empty.
  void order(const std::string& id, const std::string& members) {
    ASSERT_TRUE(store::Write(dir_, store::Orders, id, R"({"id":")" + id + R"(")" + members + "}"));
  }
  std::vector<std::string> ids(const std::vector<SysInfo>& sites) {
    std::vector<std::string> out;
    for (const auto& s : sites) out.push_back(s.id);
    return out;
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
  FakeClock clock_{timefmt::parseRfc3339("2026-05-01T17:00:00Z").value()};
  // Built from clock_, so it is declared after it: members are destroyed in reverse order, and the
  // clock is still there when this one goes.
  ScopedClock fixed_{clock_};
};

// Follows the chain from A to B to C and checks which records take part in it. The three functions
// narrow the result step by step: accountSysIDs gives ids, accountSites the systems behind them,
// and accountLocations one system for each address.
TEST_F(CustApp, ExpansionsLocationsAndLabels) {
  writeSystem(dir_, "sysD", R"(,"expands":{"id":"sysD"})");                  // itself
  writeSystem(dir_, "sysE", R"(,"deleted":true,"expands":{"id":"sysA"})");  // deleted
  writeSystem(dir_, "sysF", R"(,"expands":{"id":""})");                     // no origin
  writeSystem(dir_, "sys.G", R"(,"expands":{"id":"sysA"})");                // id with a full stop
  writeSystem(dir_, "sysH", R"(,"expands":{"id":"sysA"})");
  // The record stored as sysH now calls itself sysOther, and it is this inner id that
  // accountSysIDs gives.
  ASSERT_TRUE(store::Write(dir_, store::Systems, "sysH", R"({"id":"sysOther","expands":{"id":"sysA"}})"));
  auto a = sessionFor({"sysA", "sysA"}).account;
  // sysA is listed twice in the account but comes once. Its direct expansions follow by name, then
  // sysC, which is one step further away. The record that expands itself, the deleted one and the
  // one with an empty origin are left out.
  EXPECT_EQ(accountSysIDs(dir_, a), (std::vector<std::string>{"sysA", "sys.G", "sysB", "sysOther", "sysC"}));
  // sys.G and sysOther drop out here: one has a full stop in its id, the other has no record
  // stored under that name.
  EXPECT_EQ(ids(accountSites(dir_, a)), (std::vector<std::string>{"sysA", "sysB", "sysC"}));
  // C lies at B's address written differently: no location of its own, and B's label.
  EXPECT_EQ(ids(accountLocations(dir_, a)), (std::vector<std::string>{"sysA", "sysB"}));
  auto labels = siteLabels(dir_, a);
  // sysA has no site, so the customer's name is its label.
  EXPECT_EQ(labels["sysA"], "Ann's Deli");
  EXPECT_EQ(labels["sysB"], "Warehouse");
  EXPECT_EQ(labels["sysC"], "Warehouse");
  auto b = sessionFor({"sysB"}).account;
  // Expansions are followed downward only: an account that lists B gets C, but not A, which B
  // expands.
  EXPECT_EQ(accountSysIDs(dir_, b), (std::vector<std::string>{"sysB", "sysC"}));

  // A new expansion shows once the map is a minute old.
  writeSystem(dir_, "sysN", R"(,"site":"Annex","expands":{"id":"sysC"},"sigCard":{"contact":{"addr1":"9 Elm","zip":"1"}})");
  // At 59 seconds the old map still answers; the two seconds added below make it 61, and the map
  // is built again.
  clock_.advance(std::chrono::seconds(59));
  EXPECT_EQ(accountSysIDs(dir_, b), (std::vector<std::string>{"sysB", "sysC"}));
  clock_.advance(std::chrono::seconds(2));
  EXPECT_EQ(accountSysIDs(dir_, b), (std::vector<std::string>{"sysB", "sysC", "sysN"}));
  // sysN has an address of its own and so becomes a location, while sysC stays folded into sysB.
  EXPECT_EQ(ids(accountLocations(dir_, b)), (std::vector<std::string>{"sysB", "sysN"}));
}

// Turns an existing system into an expansion of A by changing its origin from sysX to sysA, with
// no new file to give the change away.
TEST_F(CustApp, ExpansionChangedInPlaceShowsOnceTheMapIsAMinuteOld) {
  writeSystem(dir_, "sysD", R"(,"expands":{"id":"sysX"})");
  auto a = sessionFor({"sysA"}).account;
  EXPECT_EQ(accountSysIDs(dir_, a), (std::vector<std::string>{"sysA", "sysB", "sysC"}));
  // The same size and modification time: only the folder's change events tell.
  std::string file = store::recPath(dir_, store::Systems, "sysD");
  auto t = std::filesystem::last_write_time(file);
  // Written straight to the file and not through store::Write. The old and new origin have four
  // letters each, so the size stays equal, and the next line puts the old modification time back.
  std::ofstream(file, std::ios::trunc) << R"({"id":"sysD","expands":{"id":"sysA"}})";
  std::filesystem::last_write_time(file, t);
  clock_.advance(std::chrono::seconds(61));
  // sysD now expands A directly, so it comes before sysC, which hangs on B.
  EXPECT_EQ(accountSysIDs(dir_, a), (std::vector<std::string>{"sysA", "sysB", "sysD", "sysC"}));
}

// Checks that an answer of handleMe ages together with the expansion map it was made from. If the
// answer made at 59 seconds were kept for a time of its own, the request two seconds later would
// still show sysB alone.
TEST_F(CustApp, MeShowsANewExpansionOnceTheMapIsAMinuteOld) {
  resetMeForTest();
  auto s = sessionFor({"sysB"});
  auto sites = [&] {
    std::string out;
    auto me = answerOf(callRoute(handleMe, dir_, s, "GET", "/api/me"));
    for (const auto& site : me["sites"].array()) out += site.memberText("id") + " ";
    return out;
  };
  // sysC belongs to the account as well, but it lies at sysB's address and gets no entry.
  EXPECT_EQ(sites(), "sysB ");
  writeSystem(dir_, "sysN", R"(,"site":"Annex","expands":{"id":"sysC"},"sigCard":{"contact":{"addr1":"9 Elm","zip":"1"}})");
  // The records changed, but the map is kept for its minute: the answer made now must not outlive it.
  clock_.advance(std::chrono::seconds(59));
  EXPECT_EQ(sites(), "sysB ");
  clock_.advance(std::chrono::seconds(2));
  EXPECT_EQ(sites(), "sysB sysN ");
  // Asked again at the same moment, so that a repeated answer is checked as well as a fresh one.
  EXPECT_EQ(sites(), "sysB sysN ");
}

// Checks the normal forms first and then the comparison built on them. addrNorm lowers the case,
// shortens words such as Street and Suite, and turns punctuation and runs of blanks into single
// blanks; zip5 keeps at most the first five digits.
TEST(SameLocation, AddressesAndPostalCodes) {
  EXPECT_EQ(addrNorm("100 North Main Street, Suite 4"), "100 n main st ste 4");
  EXPECT_EQ(addrNorm("100 N. Main St Ste 4"), "100 n main st ste 4");
  // The letter outside ASCII is dropped, the hyphen parts two words and the double blank becomes
  // one.
  EXPECT_EQ(addrNorm("Ünter  Weg-Avenue"), "nter weg ave");
  EXPECT_EQ(zip5("78701-1234"), "78701");
  EXPECT_EQ(zip5("TX 7 8 7"), "787");
  // What is missing counts as a match. In the third case an empty postal code leaves the decision
  // to the street, and in the last an empty street makes the two the same although 78701 and 78702
  // differ.
  struct Case {
    const char *a1, *z1, *a2, *z2;
    bool same;
  } cases[] = {
      {"12 Oak Avenue", "78701", "12 oak ave.", "78701-1234", true},
      {"12 Oak Avenue", "78701", "12 oak ave.", "78702", false},
      {"12 Oak Avenue", "", "12 oak ave.", "78702", true},
      {"12 Oak Avenue", "78701", "14 Oak Avenue", "78701", false},
      {"", "78701", "14 Oak Avenue", "78702", true},
  };
  for (const auto& c : cases) {
    SysInfo x{.addr1 = c.a1, .zip = c.z1}, y{.addr1 = c.a2, .zip = c.z2};
    EXPECT_EQ(sameLocation(x, y), c.same) << c.a1 << " / " << c.a2 << " " << c.z1 << " / " << c.z2;
  }
}

// Asks for the account's orders before the first change and after each one, so a list kept from an
// earlier call would show up as a wrong answer.
TEST_F(CustApp, AccountOrdersFollowEveryChangeOfTheOrders) {
  auto a = sessionFor({"sysB"}).account;  // B and its expansion C
  // Hides the fixture's ids, which takes systems; this one joins order ids, each followed by a
  // blank.
  auto ids = [&] {
    std::string out;
    for (const auto& o : accountOrders(dir_, a)) out += o.memberText("id") + " ";
    return out;
  };
  order("o2612300915", R"(,"systemId":"sysB")");
  order("o2612300916", R"(,"systemId":"sysA")");
  order("o2612300917", R"(,"systemId":"sysC","total":12.50)");
  // The order of sysA is missing because the account lists only sysB, and expansions don't lead
  // back up.
  EXPECT_EQ(ids(), "o2612300915 o2612300917 ");
  EXPECT_EQ(accountOrders(dir_, a)[1]["total"].numberText(), "12.50");  // numbers as written
  // Each step starts from what the steps before it left, so their order matters: 916 can be
  // removed in the fourth only because the second moved it to the account.
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* want;
  } steps[] = {
      {"an order moved to another system", [&] { order("o2612300915", R"(,"systemId":"sysA")"); }, "o2612300917 "},
      {"an order moved to the account", [&] { order("o2612300916", R"(,"systemId":"sysB")"); },
       "o2612300916 o2612300917 "},
      {"a new order, before the others by its name", [&] { order("o2612300900", R"(,"systemId":"sysC")"); },
       "o2612300900 o2612300916 o2612300917 "},
      {"an order removed", [&] { ASSERT_TRUE(store::Delete(dir_, store::Orders, "o2612300916")); },
       "o2612300900 o2612300917 "},
      {"an order no longer readable",
       [&] { std::ofstream(store::recPath(dir_, store::Orders, "o2612300917"), std::ios::trunc) << "{\"id\":"; },
       "o2612300900 "},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(ids(), step.want);
  }
}

// Sets one order for each paid rule and reads them back through the list, the single invoice and
// the PDF. The orders differ mainly in how they are paid, so a wrong row points at one rule.
TEST_F(CustApp, InvoiceTable) {
  // The ledger below calls the same order unpaid, so this record shows which of the two wins.
  ASSERT_TRUE(store::Write(dir_, store::Paid, "oPaidRec", R"({"date":"2026-04-02","method":"check"})"));
  ASSERT_TRUE(store::Save(dir_ + "/zuriredu/quickbooks/payments.json",
                          R"({"oPaidRec":{"status":"unpaid"},"oLedger":{"status":"paid"},
                              "oPart":{"status":"partly paid","balance":10.125},
                              "oPartZero":{"status":"partly paid","balance":0}})"));
  const std::string inv = R"(,"systemId":"sysA","no":"26-1001","po":"P9","type":"Key order - new keys / additional keys")";
  // 23:30 UTC on March 31 is 18:30 that day in Chicago, but already 08:30 on April 1 in Tokyo. The
  // hour is what makes the time zone loop below tell the two apart.
  order("oPaidRec", inv + R"(,"invoice":{"no":"1","date":"2026-03-31T23:30:00Z","total":5000})");
  order("oLedger", inv + R"(,"invoice":{"no":"2","date":"2026-03-31T23:30:00Z","total":5000})");
  order("oZero", inv + R"(,"invoice":{"no":"3","date":"2026-03-31T23:30:00Z","total":0})");
  order("oPart", inv + R"(,"invoice":{"no":"4","date":"2026-03-31T23:30:00Z","total":5000})");
  order("oPartZero", inv + R"(,"invoice":{"no":"5","date":"2026-03-31T23:30:00Z","total":5000})");
  order("oVoid", inv + R"(,"invoice":{"no":"6","date":"2026-03-31T23:30:00Z","total":5000,"void":"x"})");
  order("oNoInv", inv);
  order("oOther", R"(,"systemId":"sysZ","invoice":{"no":"7","date":"2026-03-31T23:30:00Z","total":5000})");
  order("oC", R"(,"systemId":"sysC","invoice":{"no":"8","date":"2026-04-01T10:00:00Z","total":700})");
  Session s = sessionFor({"sysA"});

  // The machine's own zone must not matter. Net 30 from March 31 is April 30; days counted in
  // Tokyo's zone would start at April 1 and end at May 1.
  for (const char* tz : {"America/Chicago", "Asia/Tokyo"}) {
    ::setenv("TZ", tz, 1);
    ::tzset();
    clock_.set(timefmt::parseRfc3339("2026-05-01T04:59:59Z").value());  // April 30, 23:59:59 in Chicago
    auto list = answerOf(callRoute(handleInvoices, dir_, s, "GET", "/api/invoices"));
    std::map<std::string, json::Value> byNo;
    for (const auto& v : list["invoices"].array()) byNo[v["no"].str()] = v;
    // Numbers 1 to 5 and 8. The void invoice, the order without one and the order of sysZ are left
    // out; number 8 belongs to sysC, which the account reaches through sysB.
    ASSERT_EQ(byNo.size(), 6u) << tz << " " << list.str();
    EXPECT_EQ(list["invoices"].array()[0]["no"].str(), "8") << "newest first";
    EXPECT_EQ(byNo["1"]["paid"]["date"].str(), "2026-04-02") << "the paid record beats the ledger";
    EXPECT_EQ(byNo["1"]["paid"]["method"].str(), "check");
    EXPECT_EQ(byNo["2"]["paid"]["date"].str(), "");
    EXPECT_EQ(byNo["3"]["paid"]["date"].str(), "") << "a total of 0 is paid";
    EXPECT_EQ(byNo["3"].find("due"), nullptr);
    // The ledger holds dollars and the answer cents: 10.125 is 1012.5 cents, rounded up to 1013.
    EXPECT_EQ(byNo["4"]["balance"].asInt().value_or(0), 1013) << "10.125 dollars";
    // A partly paid row with nothing left to pay shows no balance member at all, not a zero.
    EXPECT_EQ(byNo["5"].find("balance"), nullptr);
    EXPECT_EQ(byNo["4"]["terms"].str(), "Net 30");
    EXPECT_EQ(byNo["4"]["due"].str(), "2026-04-30") << tz << ": March 31 in Chicago";
    // The due day itself is not overdue yet; one second later it is May 1 in Chicago and the same
    // invoice is.
    EXPECT_FALSE(byNo["4"]["overdue"].asBool());
    EXPECT_EQ(byNo["4"].find("payable"), nullptr) << "pay links off";
    EXPECT_EQ(byNo["4"].find("lines"), nullptr) << "the list has no lines";
    EXPECT_EQ(byNo["8"]["site"].str(), "Warehouse");
    // sysC has no terms, and the net30 of sysA is not handed down to it, so the invoice is due on
    // its own day.
    EXPECT_EQ(byNo["8"]["terms"].str(), "Due on Receipt");
    EXPECT_EQ(byNo["8"]["due"].str(), "2026-04-01");
    clock_.advance(std::chrono::seconds(1));  // May 1 in Chicago
    list = answerOf(callRoute(handleInvoices, dir_, s, "GET", "/api/invoices"));
    for (const auto& v : list["invoices"].array()) {
      if (v["no"].str() == "4") {
        EXPECT_TRUE(v["overdue"].asBool()) << tz;
      }
    }
  }
  ::unsetenv("TZ");
  ::tzset();
  // Terms are matched with their exact case: only "net30" gives 30 days, and other spellings fall
  // back to the invoice's day. A date that can't be read gives no due day.
  EXPECT_EQ(termsLabel("Net30"), "Due on Receipt");
  EXPECT_EQ(dueDay("2026-03-31T23:30:00Z", "NET30"), "2026-03-31");
  EXPECT_EQ(dueDay("March 31", "net30"), "");

  auto one = callRoute(handleInvoices, dir_, s, "GET", "/api/invoices?id=oPart");
  ASSERT_EQ(one.status(), 200);
  auto v = answerOf(one);
  // The order's type is cut at " - ", which leaves the part before it for the customer.
  EXPECT_EQ(v["invoice"]["type"].str(), "Key order");
  EXPECT_TRUE(v["invoice"]["lines"].isNull());
  EXPECT_TRUE(v["company"].isObject());
  // A void invoice, an order without one, another customer's order and an unknown id get the same
  // status and words, so the answer doesn't tell them apart. The PDF route sends the words as
  // plain text, not as JSON.
  for (const char* id : {"oVoid", "oNoInv", "oOther", "nope"}) {
    auto miss = callRoute(handleInvoices, dir_, s, "GET", std::string("/api/invoices?id=") + id);
    EXPECT_EQ(miss.status(), 404) << id;
    EXPECT_EQ(answerOf(miss)["error"].str(), "That invoice wasn't found.");
    auto pdf = callRoute(handleInvoicePDF, dir_, s, "GET", std::string("/api/invoice.pdf?id=") + id);
    EXPECT_EQ(pdf.status(), 404) << id;
    EXPECT_EQ(pdf.body(), "That invoice wasn't found.");
  }
  // The PDF of the paid one says so; a download is an attachment.
  auto pdf = callRoute(handleInvoicePDF, dir_, s, "GET", "/api/invoice.pdf?id=oPaidRec&download=1");
  ASSERT_EQ(pdf.status(), 200) << pdf.body();
  EXPECT_EQ(pdf.headers().get("Content-Type"), "application/pdf");
  EXPECT_TRUE(pdf.headers().get("Content-Disposition").starts_with("attachment; filename=\""));
  EXPECT_EQ(pdf.headers().get("Cache-Control"), "private, no-store");
  // The words are looked for in the text that pdftotext draws from the PDF, so that program must
  // be installed where the test runs.
  std::string text = pdf::testing::runOn(pdf.body(), {"pdftotext", "-raw"}, {"-"}).out;
  EXPECT_NE(text.find("PAID"), std::string::npos) << text;
  EXPECT_NE(text.find("1"), std::string::npos);
}

// One CA for the whole process: the pay client reads TESSARY_TEST_CA once.
std::filesystem::path caDir() {
  static tessary::testing::TempDir dir;
  return dir.path();
}

// Goes from the settings to a link and then to a failing service. The two environment variables
// must be set before the first route call, because the client reads the first of them only once.
TEST_F(CustApp, PayLinkThroughThePayService) {
  paylink::testing::FakePay fake(caDir());
  ::setenv("TESSARY_TEST_CA", fake.caFile().c_str(), 1);
  ::setenv("TESSARY_PAY_TEST", fake.credentials().c_str(), 1);
  fake.ready();
  paylink::StSettings st;
  // With these settings saved an unpaid invoice is marked payable; InvoiceTable saves none and
  // finds no such member.
  st.on = true;
  st.ready = true;
  st.account = "acct_1Test";
  ASSERT_TRUE(paylink::stSave(dir_, st));
  order("oOwe", R"(,"systemId":"sysA","no":"26-1001","invoice":{"no":"26-1001","date":"2026-04-01T10:00:00Z","total":5000})");
  order("oZero", R"(,"systemId":"sysA","invoice":{"no":"3","total":0})");
  order("oOther", R"(,"systemId":"sysZ","invoice":{"no":"7","total":5000})");
  Session s = sessionFor({"sysA"});
  auto list = answerOf(callRoute(handleInvoices, dir_, s, "GET", "/api/invoices"));
  for (const auto& v : list["invoices"].array()) {
    if (v["id"].str() == "oOwe") {
      EXPECT_TRUE(v["payable"].asBool());
    }
  }
  auto ok = callRoute(handlePay, dir_, s, "GET", "/api/pay?id=oOwe");
  ASSERT_EQ(ok.status(), 200) << ok.body();
  EXPECT_FALSE(answerOf(ok)["url"].str().empty());
  // A total of 0 leaves nothing to pay, which is a conflict on an invoice the customer may see;
  // the order of sysZ below is answered as not found.
  EXPECT_EQ(callRoute(handlePay, dir_, s, "GET", "/api/pay?id=oZero").status(), 409);
  EXPECT_EQ(answerOf(callRoute(handlePay, dir_, s, "GET", "/api/pay?id=oZero"))["error"].str(),
            "There's nothing to pay on this invoice online.");
  EXPECT_EQ(callRoute(handlePay, dir_, s, "GET", "/api/pay?id=oOther").status(), 404);
  fake.answer("/v1/pay/link", 500, R"({"error":"down"})");
  // The link file of oOwe is taken away so that the next request has to ask the service, which now
  // answers 500.
  ASSERT_TRUE(store::Remove(paylink::stLinkPath(dir_, "oOwe")));
  auto down = callRoute(handlePay, dir_, s, "GET", "/api/pay?id=oOwe");
  // The service's 500 reaches the customer as a 502 with fixed words; its own "down" is not passed
  // on.
  EXPECT_EQ(down.status(), 502) << down.body();
  EXPECT_EQ(answerOf(down)["error"].str(), "Paying online isn't working right now - please call us, or try again later.");
}

// Sorts eight orders into open and past and checks what the customer is shown of each. Ages are
// counted back from the frozen clock, so the limits hold on whatever day the test runs.
TEST_F(CustApp, OrderListTable) {
  auto days = [](int n) { return timefmt::formatUtc(tessary::now() - std::chrono::days(n)); };
  order("o1", R"(,"no":"26-1","systemId":"sysA","status":"new","due":"2026-05-09","window":"9-11","created":")" + days(1) + "\"");
  order("o2", R"(,"no":"26-2","systemId":"sysA","status":"scheduled","due":"2026-05-03","window":"1-3","created":")" + days(5) + "\"");
  order("o3", R"(,"no":"26-3","systemId":"sysB","status":"dispatched","due":"2026-05-03","created":")" + days(2) + "\"");
  // Last changed 61 days ago, so it is gone from the past list, while o5 at 59 days is still
  // there. o5 has an empty updated, and its created day stands in for it.
  order("o4", R"(,"no":"26-4","systemId":"sysA","status":"done","created":")" + days(90) + R"(","updated":")" + days(61) + "\"");
  order("o5", R"(,"no":"26-5","systemId":"sysA","status":"done","created":")" + days(59) + R"(","updated":"")");
  // A status the list doesn't know counts as open, and open orders don't drop out by age: this one
  // is 400 days old.
  order("o6", R"(,"no":"26-6","systemId":"sysA","status":"odd","type":"Key order - duplicate keys","created":")" + days(400) +
                   R"(","fromPortal":{"rid":"x"},"notes":"📱 Work request from the customer app - Ann:\nThe side door\nsticks")");
  order("o7", R"(,"no":"26-7","systemId":"sysA","status":"cancel","type":"Key order","created":")" + days(3) +
                   R"(","updated":")" + days(3) + R"(","notes":"📱 office typed this\nsecond")");
  order("o8", R"(,"no":"26-8","systemId":"sysA","status":"hold","due":"2026-05-02","window":"x","created":")" + days(9) + "\"");
  Session s = sessionFor({"sysA"});
  auto v = answerOf(callRoute(handleSchedule, dir_, s, "GET", "/api/schedule"));
  std::vector<std::string> open, past;
  for (const auto& e : v["open"].array()) open.push_back(e["no"].str());
  for (const auto& e : v["past"].array()) past.push_back(e["no"].str());
  // The two with a day to show come first; the others follow from newest to oldest, at 1, 9 and
  // 400 days.
  EXPECT_EQ(open, (std::vector<std::string>{"26-3", "26-2", "26-1", "26-8", "26-6"})) << v.str();
  EXPECT_EQ(past, (std::vector<std::string>{"26-7", "26-5"}));
  std::map<std::string, json::Value> byNo;
  for (const auto& list : {v["open"], v["past"]})
    for (const auto& e : list.array()) byNo[e["no"].str()] = e;
  // The record has a due day and a window, but a new order shows neither, and one on hold (26-8)
  // shows no day either. Only the scheduled and dispatched orders here show theirs.
  EXPECT_EQ(byNo["26-1"]["due"].str(), "");
  EXPECT_EQ(byNo["26-1"]["window"].str(), "");
  EXPECT_EQ(byNo["26-1"]["statusText"].str(), "Received - not scheduled yet");
  EXPECT_EQ(byNo["26-8"]["due"].str(), "");
  EXPECT_EQ(byNo["26-2"]["window"].str(), "1-3");
  EXPECT_EQ(byNo["26-3"]["site"].str(), "Warehouse");
  EXPECT_EQ(byNo["26-5"]["updated"].str(), byNo["26-5"]["created"].str());
  EXPECT_EQ(byNo["26-6"]["type"].str(), "Key order");
  EXPECT_EQ(byNo["26-6"]["statusText"].str(), "In progress");
  // For an order with fromPortal the heading line of the notes is taken off and the customer's own
  // lines stay. 26-7 begins with the same sign but has no fromPortal, so nothing is cut.
  EXPECT_EQ(byNo["26-6"]["work"].str(), "The side door\nsticks");
  EXPECT_TRUE(byNo["26-6"]["fromApp"].asBool());
  EXPECT_EQ(byNo["26-7"]["work"].str(), "📱 office typed this\nsecond") << "not from the app: kept whole";
  EXPECT_EQ(byNo["26-7"]["type"].str(), "Key order");
  EXPECT_FALSE(byNo["26-7"]["fromApp"].asBool());
  // An account without systems gets two empty lists, not an error.
  Session none = sessionFor({});
  EXPECT_EQ(callRoute(handleSchedule, dir_, none, "GET", "/api/schedule").body(), "{\"open\":[],\"past\":[]}\n");
}

}  // namespace
}  // namespace tessary::portal
