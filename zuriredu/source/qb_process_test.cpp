// The accounting exchange through the running dispatch program: invoice and payment jobs from
// fixture orders, the settings' revision check, customer links and their adoption, and the
// combined revision the office app polls.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "shared/exchange/exchange.h"
#include "shared/json/json.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

// Dates of moments are days of the shop's zone.
struct ChicagoZone {
  // Set while the file's statics are initialised, before any test runs, and the last argument
  // replaces a TZ that is already there. The txnDate checks for moments depend on it.
  ChicagoZone() { setenv("TZ", "America/Chicago", 1); }
} chicagoZone;

// Fixtures go straight into the data folder as files, while the actions under test go through the
// program's routes. A test can therefore put the exchange folder into a given state, such as
// posted, damaged or half set up, without the sync program.
class QBProgram : public SignedInTest {
 protected:
  fs::path qb() const { return data() / "zuriredu/quickbooks"; }
  // Makes missing parent folders first, since opening a stream doesn't. The stream is a temporary
  // that closes at the end of the statement, so the file is complete before the next request is
  // sent.
  void write(const fs::path& p, const std::string& text) const {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // The id is the file name and the one the routes take; the "no" inside the order is a separate
  // number that shows up only in texts such as the memo.
  void order(const std::string& id, const std::string& json) const {
    write(data() / ("zuriredu/orders/" + id + ".json"), json);
  }
  // Decides both the name used in the sentences and the limit on invoice numbers: 11 characters
  // for qbd, 21 for qbo.
  void provider(const std::string& p) const {
    write(qb() / "status.json", R"({"provider":")" + p + R"(","lastCheckIn":"2026-03-05T10:00:00Z"})");
  }
  // The usual setup: a linked key system, items for labor and parts, the 8.25% tax item.
  void ledger() const {
    // The key has to be "sys:" plus the systemId that invoiceOrder writes, or the orders would be
    // refused as unlinked.
    write(qb() / "links.json", R"({"sys:site1":{"listID":"80-1","fullName":"Acme Corp"}})");
    // Labor has a listID and a name, parts only a name, so both forms of a ref get used. The tax
    // key is the percentage as text: a rate of 0.0825 is looked up as "8.25". Only checks have a
    // payment method here.
    write(qb() / "settings.json", R"({"cat":{"labor":{"listID":"I-1","fullName":"Labor"},"part":{"fullName":"Parts"}},
      "tax":{"8.25":{"listID":"T-1","fullName":"Travis"}},"pay":{"check":{"listID":"P-1","fullName":"Check"}}})");
  }
  // An invoice of one labor line of $100.00 and $8.25 tax; extra members replace the invoice's.
  static std::string invoiceOrder(const std::string& invoiceExtra, const std::string& orderExtra = "") {
    // The extras come after the defaults in their object, so a repeated member such as "no" counts
    // with its later value. There is no taxRate, which makes the 8.25% default apply unless an
    // extra sets one.
    return R"({"no":"5001","systemId":"site1")" + orderExtra + R"(,"invoice":{"no":"26-1001","date":"2026-03-05T16:00:00Z",
      "taxable":true,"subtotal":10000,"tax":825,"total":10825,
      "lines":[{"cat":"labor","text":"Rekey","qty":1,"price":10000}])" + invoiceExtra + "}}";
  }
  // Posts a single id, so the one row of the results is its own. The route answers 200 even when
  // the invoice is refused; the refusal is in the row's "error".
  json::Value postOne(const std::string& id) const {
    Answer a = post("/api/qb/post", R"({"ids":[")" + id + R"("],"by":""})");
    EXPECT_EQ(a.status, 200) << a.body;
    return parsed(a.body)["results"].at(0);
  }
  // Takes the name relative to the outbox, for example "invoice-W101.json", and gives the job as
  // the sync program would find it.
  json::Value job(const std::string& name) const {
    json::Value v;
    exchange::store{qb().string()}.read("outbox/" + name, v);
    return v;
  }
  std::string rev() const { return parsed(program_->get("/api/revs").body)["qbRev"].str(); }
};

// Each order differs from a good one in the thing its sentence names, so the text shows which
// check refused it. Later parts replace settings.json as a whole, which also drops everything
// ledger() put there.
TEST_F(QBProgram, InvoiceChecksRefuseWithTheirSentences) {
  ledger();
  provider("qbd");
  write(qb() / "results/invoice-Wposted.json", R"({"status":"posted","qbRefNumber":"88"})");
  // This order is cancelled and posted at once; the cancellation is expected to be the reason
  // given, so that check has to come first.
  write(qb() / "results/invoice-Wvoidposted.json", R"({"status":"posted","qbRefNumber":"89"})");
  // Paid by card while the settings only name a method for checks, so the method has to be guessed
  // from items.json.
  write(data() / "zuriredu/paid/Wvisa.json", R"({"method":"card","confirmNo":"C1","amount":10825})");
  // Two card methods and none called "credit card": the guess is ambiguous and must give nothing
  // rather than pick one.
  write(qb() / "items.json", R"({"paymentMethods":[{"listID":"V","name":"Visa","type":"Visa"},{"listID":"M","name":"MC","type":"MasterCard"}]})");
  // An empty error means the post must succeed. Wcent has three lines of 3333 cents, 9999 in all
  // against a subtotal of 10000. Wcent1 shows that even one cent of tax needs a tax item. Wold
  // passes because the settings have no cutover yet.
  struct Case {
    std::string id, order, error;
  } cases[] = {
      {"Wvoid", invoiceOrder(R"(,"void":{"at":"x"})"), "Invoice 26-1001 was cancelled - it isn't posted"},
      {"Wvoidposted", invoiceOrder(R"(,"void":{"at":"x"})"), "Invoice 26-1001 was cancelled - it isn't posted"},
      {"Wposted", invoiceOrder(""), "Invoice 26-1001 is already in QuickBooks (#88)"},
      {"Wcent", R"({"systemId":"site1","invoice":{"no":"7","date":"2026-03-05","subtotal":10000,"lines":[
         {"qty":1,"price":3333},{"qty":1,"price":3333},{"qty":1,"price":3333}]}})",
       "the lines on Invoice 7 add up to $99.99 but its subtotal is $100.00"},
      {"Wkey", invoiceOrder(R"(,"lines":[{"cat":"key","text":"KW1 blank","qty":1,"price":10000}])"),
       "the line \"KW1 blank\" (Keys) isn't matched to a QuickBooks item - Settings > Integration > Items"},
      {"Wtax7", invoiceOrder(R"(,"taxRate":0.07)"),
       "no QuickBooks sales tax item is set for the 7% rate - Settings > Integration > Sales tax"},
      {"Wcent1", invoiceOrder(R"(,"taxRate":0.07,"tax":1)"),
       "no QuickBooks sales tax item is set for the 7% rate - Settings > Integration > Sales tax"},
      {"Wunlinked", invoiceOrder("", R"(,"systemId":"zz")"), "the customer isn't linked to a QuickBooks customer yet"},
      {"Wlong", invoiceOrder(R"(,"no":"123456789012")"),
       "invoice # 123456789012 is longer than the 11 characters QuickBooks allows"},
      {"Wold", invoiceOrder(R"(,"date":"2025-12-31")", ""), ""},
      {"Wvisa", invoiceOrder(""), "Invoice 26-1001 was paid by credit card - pick the QuickBooks payment method for "
                                  "Credit card in Settings > Integration > Payment methods"},
  };
  for (const auto& c : cases) order(c.id, c.order);
  for (const auto& c : cases) {
    json::Value row = postOne(c.id);
    EXPECT_EQ(row["error"].str(), c.error) << c.id;
    // Ties the two members together: a row is ok exactly when no error is expected.
    EXPECT_EQ(row["ok"].asBool(), c.error.empty()) << c.id;
  }
  // The only card method of the ledger's list is the card payment's.
  write(qb() / "items.json", R"({"paymentMethods":[{"listID":"V","name":"Visa","type":"Visa"},{"listID":"K","name":"Check","type":"Check"}]})");
  // With Visa as the only method of a card type, the same order that was refused above now goes
  // through; the Check entry doesn't count as a card.
  ASSERT_TRUE(postOne("Wvisa")["ok"].asBool());
  // The expected text has fullName before listID although the guess sets listID first, so the
  // order in which members are set must not matter to the encoded job.
  EXPECT_EQ(json::encode(job("invoice-Wvisa.json")["payment"]["methodRef"]), R"({"fullName":"Visa","listID":"V"})");
  // Tax 0 without an item for its rate posts; a line without category is labor.
  order("Wzero", invoiceOrder(R"(,"taxRate":0.07,"tax":0,"total":10000,"lines":[{"text":"Rekey","qty":1,"price":10000}])"));
  EXPECT_TRUE(postOne("Wzero")["ok"].asBool());
  // The 7% rate has no item in the settings. Without tax that is no obstacle, and the member is
  // left out instead of being written empty.
  EXPECT_FALSE(job("invoice-Wzero.json").object().contains("salesTaxItem"));
  // A line without category is looked up, and named, as labor; a missing rate is the 8.25% one.
  write(qb() / "settings.json", R"({"cat":{"part":{"fullName":"Parts"}}})");
  order("Wnocat", invoiceOrder(R"(,"lines":[{"text":"Trip","qty":1,"price":10000}])"));
  // The settings match parts only, so this refusal proves that the line was looked up under labor
  // and not under an empty category.
  EXPECT_EQ(postOne("Wnocat")["error"].str(),
            "the line \"Trip\" (Labor) isn't matched to a QuickBooks item - Settings > Integration > Items");
  write(qb() / "settings.json", R"({"cat":{"labor":{"fullName":"Labor"}},"tax":{"7":{"fullName":"T7"}}})");
  order("Wnorate", invoiceOrder(""));
  // Labor is matched, which gets the order past the line check. The tax table only knows "7", so
  // the sentence has to name the rate that was assumed.
  EXPECT_EQ(postOne("Wnorate")["error"].str(),
            "no QuickBooks sales tax item is set for the 8.25% rate - Settings > Integration > Sales tax");
  // The start date keeps older invoices out; a plain day posts as that day.
  write(qb() / "settings.json", R"({"cutover":"2026-01-01","cat":{"labor":{"fullName":"Labor"}},"tax":{"8.25":{"fullName":"T"}}})");
  order("Wold2", invoiceOrder(R"(,"date":"2025-12-31")"));
  // The day before the cutover is refused. Both days are year-first text of the same length, so
  // comparing them as text gives the order of the calendar.
  EXPECT_EQ(postOne("Wold2")["error"].str(),
            "Invoice 26-1001 is dated 2025-12-31, before the QuickBooks start date (2026-01-01) - KVT handled "
            "invoices from before then");
  order("Wday", invoiceOrder(R"(,"date":"2026-03-05")"));
  ASSERT_TRUE(postOne("Wday")["ok"].asBool());
  EXPECT_EQ(job("invoice-Wday.json")["txnDate"].str(), "2026-03-05");
  // A moment is its day in the computer's zone: 02:00 UTC is the evening before in Chicago.
  order("Wmoment", invoiceOrder(R"(,"date":"2026-03-06T02:00:00Z")"));
  ASSERT_TRUE(postOne("Wmoment")["ok"].asBool());
  // Chicago is six hours behind UTC on that date, so the moment is 20:00 on March 5. Taking the
  // first ten characters of the text would give March 6.
  EXPECT_EQ(job("invoice-Wmoment.json")["txnDate"].str(), "2026-03-05");
}

// The same 12-character number that is refused for qbd in the test above passes for qbo; with 22
// characters it is one over that limit too.
TEST_F(QBProgram, InvoiceNumberLimitsFollowTheProvider) {
  ledger();
  order("W12", invoiceOrder(R"(,"no":"123456789012")"));
  order("W22", invoiceOrder(R"(,"no":"1234567890123456789012")"));
  provider("qbo");
  EXPECT_TRUE(postOne("W12")["ok"].asBool());
  EXPECT_EQ(postOne("W22")["error"].str(),
            "invoice # 1234567890123456789012 is longer than the 21 characters QuickBooks Online allows");
}

// Compares a whole job, so a member that is added, dropped or renamed shows up here. The expected
// job is what the sync program gets to read, and a change to it changes that agreement.
TEST_F(QBProgram, InvoiceJobWithItsFieldPaymentEqualsTheGoldenJob) {
  ledger();
  provider("qbd");
  // The address comes from the key system's contact. The spaces around addr1 must be trimmed, and
  // "zip" must arrive as "postalCode".
  write(data() / "systems/site1.json", R"({"sigCard":{"contact":{"addr1":" 1 Main St ","city":"Austin","state":"TX","zip":"78701"}}})");
  // The first line has no amount and is worked out as 2 x 4000 = 8000 cents; the second brings its
  // own 2000, and together they meet the subtotal of 10000. The PO has 30 characters, of which the
  // job keeps 25.
  order("W101", invoiceOrder(
                  R"(,"tech":"Sam","source":"Key order","lines":[{"cat":"labor","text":"Rekey","no":"3","qty":2,"price":4000},
                     {"cat":"part","text":"Cylinder","qty":1,"price":2000,"amount":2000}])",
                  R"(,"po":"PO-123456789012345678901234567")"));
  // Marked paid before the invoice was corrected: the payment posted is the invoice's total.
  write(data() / "zuriredu/paid/W101.json",
        R"J({"method":"check","checkNo":"1042","date":"2026-03-06","amount":9900,"by":"Sam (phone)"})J");
  ASSERT_TRUE(postOne("W101")["ok"].asBool());
  json::Value got = job("invoice-W101.json");
  // Who queued the job and when differ from run to run, so they are checked loosely here and then
  // erased before the exact comparison.
  EXPECT_FALSE(got["queuedBy"].str().empty());
  EXPECT_TRUE(got["queuedAt"].str().starts_with("20"));
  got.erase("queuedBy");
  got.erase("queuedAt");
  // Stored cents appear as dollars: a price of 4000 is a rate of 40, and the total of 10825 is
  // 108.25. The payment carries that total too, not the 9900 from the paid record.
  auto want = json::parse(R"J({"id":"W101","refNumber":"26-1001","txnDate":"2026-03-05",
    "customer":{"listID":"80-1","fullName":"Acme Corp"},"poNumber":"PO-1234567890123456789012",
    "memo":"Work order #5001 (key order) - Sam","billTo":{"addr1":"1 Main St","city":"Austin","state":"TX","postalCode":"78701"},
    "salesTaxItem":{"listID":"T-1","fullName":"Travis"},"customerTaxCode":"Tax",
    "lines":[{"item":{"listID":"I-1","fullName":"Labor"},"desc":"Rekey #3","qty":2,"rate":40,"amount":80,"taxable":true},
             {"item":{"fullName":"Parts"},"desc":"Cylinder","qty":1,"rate":20,"amount":20,"taxable":true}],
    "subtotal":100,"tax":8.25,"total":108.25,
    "payment":{"method":"check","methodRef":{"listID":"P-1","fullName":"Check"},"refNumber":"1042","txnDate":"2026-03-06",
               "amount":108.25,"memo":"Invoice 26-1001 - paid by check #1042 (taken by Sam (phone))"}})J");
  // Both sides are encoded by the same function, so the layout of the literal above doesn't
  // matter, only its members and values.
  EXPECT_EQ(json::encode(got), json::encode(*want));
  // Queueing also leaves a line in the log, kept under the order's id, with the customer's name
  // and the total in dollars.
  json::Value posts = parsed(program_->get("/api/qb").body)["posts"]["W101"];
  EXPECT_EQ(posts["no"].str(), "26-1001");
  EXPECT_EQ(posts["customer"].str(), "Acme Corp");
  EXPECT_EQ(posts["total"].numberText(), "108.25");

  // Taken back: the job and its log line go; a second take-back names the provider.
  ASSERT_EQ(post("/api/qb/unqueue", R"({"id":"W101"})").status, 200);
  // The job file and the log line are checked separately, since a take-back has to remove both.
  EXPECT_FALSE(fs::exists(qb() / "outbox/invoice-W101.json"));
  EXPECT_FALSE(parsed(program_->get("/api/qb").body)["posts"].object().contains("W101"));
  Answer again = post("/api/qb/unqueue", R"({"id":"W101"})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(parsed(again.body)["error"].str(),
            "It's no longer waiting - QuickBooks may already have it. Check its status.");
  // No separate payment job was queued, because the payment travelled inside the invoice job;
  // there is nothing of its own to take back.
  Answer pay = post("/api/qb/unqueuepay", R"({"id":"W101"})");
  EXPECT_EQ(pay.status, 409);
  EXPECT_EQ(parsed(pay.body)["error"].str(), "It's no longer waiting - QuickBooks may already have it.");
  // An id becomes part of a file name, so one with a slash is turned away as malformed and not
  // reported as "no longer waiting".
  EXPECT_EQ(trimmed(post("/api/qb/unqueue", R"({"id":"a/b"})").body), "invalid request");
}

// Covers a payment marked after its invoice was posted. The invoice is no longer in the outbox, so
// the payment needs a job that points at the posted invoice.
TEST_F(QBProgram, PaymentOfAPostedInvoiceGoesAsItsOwnJob) {
  ledger();
  provider("qbo");
  order("W102", invoiceOrder(""));
  write(data() / "zuriredu/paid/W102.json",
        R"({"method":"card","confirmNo":"123456789012345678901","date":"2026-03-07","amount":1,"by":"Jo"})");
  // Posted, but without a txnID or a customer. The first attempt below expects this to count as
  // not being in the books yet.
  write(qb() / "results/invoice-W102.json", R"({"status":"posted","qbRefNumber":"26-1001"})");
  // Sends the same two ids again at each call, so a row changes only because of the files changed
  // in between. The rows come back in the order of the ids: W102 first, then the malformed "x".
  auto rowOf = [&] { return parsed(post("/api/qb/postpay", R"({"ids":["W102","x"]})").body)["results"]; };
  json::Value rows = rowOf();
  EXPECT_EQ(rows.at(0)["error"].str(),
            "the invoice isn't in QuickBooks Online yet - post the invoice (it takes the payment with it)");
  EXPECT_EQ(rows.at(1)["error"].str(), "bad id");
  write(qb() / "results/invoice-W102.json",
        R"J({"status":"posted","qbRefNumber":"26-1001","txnID":"TX-9","customer":{"listID":"80-9","fullName":"Acme (ledger)"}})J");
  // Replaces the settings of ledger(), which had no method for cards; without this the payment
  // would be refused for want of one.
  write(qb() / "settings.json", R"({"pay":{"card":{"listID":"P-2","fullName":"Visa"}}})");
  ASSERT_TRUE(rowOf().at(0)["ok"].asBool());
  // The customer is the one in the posting result, not the linked "Acme Corp". The 21-digit
  // confirmation number is cut to 20 in refNumber but stands in full in the memo, and the amount
  // is the invoice's total, not the 1 cent on record.
  json::Value got = job("payment-W102.json");
  got.erase("queuedBy");
  got.erase("queuedAt");
  auto want = json::parse(R"J({"id":"W102","invoiceRef":"26-1001","invoiceTxnID":"TX-9",
    "customer":{"listID":"80-9","fullName":"Acme (ledger)"},
    "payment":{"method":"card","methodRef":{"listID":"P-2","fullName":"Visa"},"refNumber":"12345678901234567890",
      "txnDate":"2026-03-07","amount":108.25,
      "memo":"Invoice 26-1001 - paid by credit card, confirmation # 123456789012345678901 (taken by Jo)"}})J");
  EXPECT_EQ(json::encode(got), json::encode(*want));
  write(qb() / "results/payment-W102.json", R"({"status":"posted"})");
  // The result file of the payment is what blocks a second one, so the same money isn't entered
  // twice.
  EXPECT_EQ(rowOf().at(0)["error"].str(), "its payment is already in QuickBooks Online");
}

// A save has to name the revision it was based on. The steps go from a first save through a stale
// one to bad content, and end with a file that can't be read.
TEST_F(QBProgram, SettingsSaveChecksTheRevisionAtTheWrite) {
  auto put = [&](const std::string& body) { return program_->send("PUT", "/api/qb/settings", body); };
  // An empty revision stands for "no settings file yet", so it is right for this first save and
  // stale for the next.
  Answer first = put(putBody("", R"({"cutover":"2026-01-01","by":"Mallory"})"));
  ASSERT_EQ(first.status, 200) << first.body;
  std::string by = parsed(program_->get("/api/qb").body)["settings"]["by"].str();
  EXPECT_FALSE(by.empty());
  EXPECT_NE(by, "Mallory") << "who saved comes from the session";
  std::string rev = parsed(first.body)["rev"].str();
  Answer stale = put(putBody("", R"({"cutover":"2026-02-01"})"));
  EXPECT_EQ(stale.status, 409);
  // The refusal brings the current revision and data along, so the office app can show what was
  // saved meanwhile without asking again.
  EXPECT_EQ(parsed(stale.body)["rev"].str(), rev);
  EXPECT_EQ(parsed(stale.body)["data"]["cutover"].str(), "2026-01-01");
  // Sent with the current revision, so that the refusal can only be about the impossible month.
  Answer bad = put(putBody(rev, R"({"cutover":"2026-13-01"})"));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(trimmed(bad.body), "bad cutover date");
  // Four MiB of text in one member, again with a good revision, so it is the size of the data that
  // gets it refused.
  Answer big = put(putBody(rev, R"({"by":")" + std::string(4 << 20, 'x') + R"("})"));
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(trimmed(big.body), "invalid data");
  EXPECT_EQ(program_->send("POST", "/api/qb/settings", "{}").status, 405);
  // A file that doesn't decode reads as empty but is never written over.
  write(qb() / "settings.json", "{not json");
  EXPECT_EQ(parsed(program_->get("/api/qb").body)["settings"].size(), 0u);
  // Uses the revision that the program reports for the damaged file. The revision check passes
  // that way, and the 500 shows that a separate check protects the file.
  Answer over = put(putBody(parsed(program_->get("/api/qb").body)["settingsRev"].str(), "{}"));
  EXPECT_EQ(over.status, 500);
  EXPECT_EQ(readFile(qb() / "settings.json"), "{not json");
}

// Walks through the life of a link: made by hand, removed, asked for as a new customer, adopted
// once the customer exists, and changed by hand afterwards. The steps build on each other's files.
TEST_F(QBProgram, CustomersAndLinks) {
  // The prefix is a known one, as "billto:bt-9" further down is accepted, so the part after it
  // must be what is refused.
  EXPECT_EQ(trimmed(post("/api/qb/link", R"({"key":"billto:ab","ref":null})").body), "invalid request");
  Answer linked = post("/api/qb/link", R"({"key":"sys:site1","ref":{"listID":"80-1","fullName":"Acme"},"by":"Mallory"})");
  ASSERT_EQ(linked.status, 200) << linked.body;
  json::Value link = parsed(linked.body)["links"]["sys:site1"];
  EXPECT_EQ(link["fullName"].str(), "Acme");
  EXPECT_NE(link["by"].str(), "Mallory") << "who links comes from the session";
  // A null ref removes the link, and the key goes with it instead of staying behind empty.
  EXPECT_EQ(parsed(post("/api/qb/link", R"({"key":"sys:site1","ref":null})").body)["links"].size(), 0u);

  // The answer to an earlier attempt. A new request must clear it, or the old "name-in-use" would
  // be taken for the answer to the new one.
  write(qb() / "results/customer-sys-site2.json", R"({"status":"name-in-use","fullName":"Acme"})");
  std::string name45(45, 'n');
  Answer made = post("/api/qb/customer", R"({"key":"sys:site2","customer":{"name":"  )" + name45 +
                                             R"( ","phone":"555","billTo":{"city":"Austin"},"id":"x"}})");
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_FALSE(fs::exists(qb() / "results/customer-sys-site2.json"));
  json::Value cust = job("customer-sys-site2.json");
  // The leading spaces are trimmed before the cut, so all 41 places go to the name itself.
  EXPECT_EQ(cust["name"].str(), std::string(41, 'n'));
  // The id is made from the key with the colon turned into a dash, which makes it fit for a file
  // name; the "x" sent in the body is ignored.
  EXPECT_EQ(cust["id"].str(), "sys-site2");
  EXPECT_EQ(cust["keySystemId"].str(), "sys:site2");
  EXPECT_EQ(cust["billTo"]["city"].str(), "Austin");
  // The cut counts characters, never halving one.
  std::string accents;
  // Each of these characters takes two bytes in UTF-8, so 41 of them are 82 bytes. A cut at 41
  // bytes would end in the middle of the 21st.
  for (int i = 0; i < 45; ++i) accents += "\u00e9";
  ASSERT_EQ(post("/api/qb/customer", R"({"key":"sys:site5","customer":{"name":")" + accents + R"("}})").status, 200);
  EXPECT_EQ(job("customer-sys-site5.json")["name"].str(), accents.substr(0, 41 * 2));
  Answer blank = post("/api/qb/customer", R"({"key":"sys:site3","customer":{"name":"   "}})");
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(parsed(blank.body)["error"].str(), "Type the customer's name as it should appear in your accounting software.");

  // The whole job, members in the table's form; who asked is the session, never the body's name.
  ASSERT_EQ(post("/api/qb/customer", R"J({"key":"billto:bt-9","by":"Mallory","customer":{"name":"Oak Ridge Mgmt",
    "companyName":"Oak Ridge Mgmt LLC","contact":"Pat","phone":"555-0101","altPhone":"555-0102","email":"ap@oak.test",
    "taxCode":"Non","billTo":{"addr1":"1 Main St","addr2":"Suite 2","city":"Austin","state":"TX","postalCode":"78701"},
    "queuedBy":"x","keySystemId":"sys:zzz"}})J").status, 200);
  json::Value whole = job("customer-billto-bt-9.json");
  EXPECT_FALSE(whole["queuedBy"].str().empty());
  // The body tries two ways to name someone else, through "by" and through the customer's own
  // queuedBy. Neither may reach the job.
  EXPECT_NE(whole["queuedBy"].str(), "Mallory");
  EXPECT_NE(whole["queuedBy"].str(), "x");
  EXPECT_TRUE(whole["queuedAt"].str().starts_with("20"));
  whole.erase("queuedBy");
  whole.erase("queuedAt");
  // keySystemId is the key of the request, not the "sys:zzz" sent along, so a body can't direct
  // the new customer to another link.
  auto golden = json::parse(R"J({"id":"billto-bt-9","keySystemId":"billto:bt-9","name":"Oak Ridge Mgmt",
    "companyName":"Oak Ridge Mgmt LLC","contact":"Pat","phone":"555-0101","altPhone":"555-0102","email":"ap@oak.test",
    "taxCode":"Non","billTo":{"addr1":"1 Main St","addr2":"Suite 2","city":"Austin","state":"TX","postalCode":"78701"}})J");
  EXPECT_EQ(json::encode(whole), json::encode(*golden));

  // A created customer is linked once; a later change by hand stays.
  write(qb() / "results/customer-sys-site2.json",
        R"({"status":"created","keySystemId":"sys:site2","listID":"80-7","fullName":"N Co","at":"2026-03-05T10:00:00Z"})");
  // Reading the overview is what adopts the customer: the created result becomes a link under its
  // keySystemId.
  json::Value adopted = parsed(program_->get("/api/qb").body)["links"]["sys:site2"];
  EXPECT_EQ(adopted["by"].str(), "QuickBooks (created)");
  EXPECT_EQ(adopted["listID"].str(), "80-7");
  post("/api/qb/link", R"({"key":"sys:site2","ref":{"listID":"80-8","fullName":"Other"}})");
  // The created result is still in its folder at this point. Adopting it again would bring back
  // 80-7 and undo the choice made by hand.
  EXPECT_EQ(parsed(program_->get("/api/qb").body)["links"]["sys:site2"]["listID"].str(), "80-8");

  ASSERT_EQ(post("/api/qb/request", R"({"what":"sync-now"})").status, 200);
  EXPECT_TRUE(fs::exists(qb() / "requests/sync-now"));
  ASSERT_EQ(post("/api/qb/request", R"({"what":"sync-now"})").status, 200);
  // The file is named after the request, so asking twice rewrites one file and doesn't pile up
  // work for the sync program.
  EXPECT_EQ(std::distance(fs::directory_iterator(qb() / "requests"), fs::directory_iterator()), 1) << "one request file";
  EXPECT_TRUE(readFile(qb() / "requests/sync-now").starts_with("20"));
  // The value is used as a file name; a path must not lead out of the requests folder.
  EXPECT_EQ(trimmed(post("/api/qb/request", R"({"what":"../x"})").body), "invalid request");
}

// Links and the queue log that are there but don't decode are never written over.
TEST_F(QBProgram, FilesThatDontDecodeAreKept) {
  // A created customer waiting for its link gives the program a reason to write links.json when
  // the overview is read, which is what must not happen over a damaged file.
  write(qb() / "results/customer-sys-site2.json",
        R"({"status":"created","keySystemId":"sys:site2","listID":"80-7","fullName":"N Co"})");
  // One text isn't JSON at all; the other is valid JSON but a list where an object belongs. Both
  // have to count as unreadable.
  for (const std::string bad : {"{bad links", "[1]"}) {
    write(qb() / "links.json", bad);
    EXPECT_EQ(parsed(program_->get("/api/qb").body)["links"].size(), 0u) << bad;
    EXPECT_EQ(readFile(qb() / "links.json"), bad) << "no adoption over a damaged file";
    // The request itself is in order, so the 500 comes from the state of the file alone.
    Answer link = post("/api/qb/link", R"({"key":"sys:site1","ref":{"fullName":"Acme"}})");
    EXPECT_EQ(link.status, 500) << bad;
    EXPECT_EQ(trimmed(link.body), "The customer links (links.json) couldn't be read - nothing was changed.");
    EXPECT_EQ(readFile(qb() / "links.json"), bad);
  }
  // Valid JSON of the wrong kind, as with the links above: the save must fail although the text
  // decodes.
  write(qb() / "settings.json", "[]");
  EXPECT_EQ(program_->send("PUT", "/api/qb/settings", putBody(parsed(program_->get("/api/qb").body)["settingsRev"].str(), "{}")).status, 500);
  EXPECT_EQ(readFile(qb() / "settings.json"), "[]");

  // The jobs still go; the log stays as it is for a look.
  ledger();
  // Written after ledger() has put good links and settings back, so the queue log is the only
  // damaged file from here on.
  write(qb() / "posts.json", "[bad posts");
  order("W201", invoiceOrder(""));
  EXPECT_TRUE(postOne("W201")["ok"].asBool());
  EXPECT_TRUE(fs::exists(qb() / "outbox/invoice-W201.json"));
  EXPECT_EQ(readFile(qb() / "posts.json"), "[bad posts");
  // The take-back works without a readable log as well, and leaves the damaged text alone just as
  // queueing did.
  EXPECT_EQ(post("/api/qb/unqueue", R"({"id":"W201"})").status, 200);
  EXPECT_EQ(readFile(qb() / "posts.json"), "[bad posts");
}

// While another computer holds the queue log, a take-back is refused and the job stays queued.
TEST_F(QBProgram, TakeBackWaitsForTheQueueLog) {
  ledger();
  order("W301", invoiceOrder(""));
  ASSERT_TRUE(postOne("W301")["ok"].asBool());
  {
    // Takes the lock on the log's path from within the test, in the part of another computer. It
    // is let go at the end of the inner block, which is why the second take-back stands outside
    // it.
    auto held = tessary::store::LockPath((qb() / "posts.json").string());
    ASSERT_TRUE(held);
    Answer busy = post("/api/qb/unqueue", R"({"id":"W301"})");
    EXPECT_NE(busy.status, 200) << busy.body;
    EXPECT_NE(busy.body.find("being saved on another computer"), std::string::npos) << busy.body;
    // Had the job been removed before the lock was tried, it would be gone here while its log line
    // stayed behind.
    EXPECT_TRUE(fs::exists(qb() / "outbox/invoice-W301.json"));
  }
  ASSERT_EQ(post("/api/qb/unqueue", R"({"id":"W301"})").status, 200);
  EXPECT_FALSE(parsed(program_->get("/api/qb").body)["posts"].object().contains("W301"));
}

// The save needs to leave exactly one entry, filed under the area's display name.
TEST_F(QBProgram, SettingsSavesAreInTheChangeLog) {
  ASSERT_EQ(program_->send("PUT", "/api/qb/settings", putBody("", R"({"cutover":"2026-01-01"})")).status, 200);
  json::Value log = parsed(program_->get("/api/changelog").body)["entries"];
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.at(0)["area"].str(), "Integration (accounting)");
}

// Both programs change the same links.json. If the reading, changing and writing of one were not
// kept apart from the other's, the later write would drop links just added.
TEST_F(QBProgram, TwoProgramsLinkingAtOnceKeepBoth) {
  auto second = startSecond();
  ASSERT_TRUE(second);
  constexpr int kEach = 10;
  // The prefixes keep the keys of the two threads apart, so each link can only vanish by being
  // overwritten, never by sharing a key.
  auto linkMany = [](const Program& p, const std::string& prefix) {
    for (int i = 0; i < kEach; ++i)
      p.send("POST", "/api/qb/link",
             R"({"key":"sys:)" + prefix + std::to_string(i) + R"(","ref":{"fullName":"C"}})");
  };
  // A thread copies its arguments, so the programs are handed over by reference wrappers.
  std::thread a(linkMany, std::cref(*program_), "one");
  std::thread b(linkMany, std::cref(*second), "two");
  a.join();
  b.join();
  EXPECT_EQ(parsed(program_->get("/api/qb").body)["links"].size(), 2u * kEach);
}

// The same race for posts.json: the job files have names of their own, but the log lines share one
// file and could be lost.
TEST_F(QBProgram, TwoProgramsQueueingAtOnceKeepEveryLogLine) {
  ledger();
  constexpr int kEach = 10;
  // The orders are written before either thread starts, so the race is about queueing alone.
  for (const char* prefix : {"Wone", "Wtwo"})
    for (int i = 0; i < kEach; ++i) order(prefix + std::to_string(i), invoiceOrder(""));
  auto second = startSecond();
  ASSERT_TRUE(second);
  auto postMany = [](const Program& p, const std::string& prefix) {
    for (int i = 0; i < kEach; ++i)
      p.send("POST", "/api/qb/post", R"({"ids":[")" + prefix + std::to_string(i) + R"("]})");
  };
  std::thread a(postMany, std::cref(*program_), "Wone");
  std::thread b(postMany, std::cref(*second), "Wtwo");
  a.join();
  b.join();
  // Ten orders from each program must leave 20 lines, one for each order id.
  EXPECT_EQ(parsed(program_->get("/api/qb").body)["posts"].size(), 2u * kEach);
}

// Two computers saving from the same revision: one save wins, the other is told to reload.
TEST_F(QBProgram, TwoProgramsSavingSettingsAtOnceNeverBothWin) {
  auto second = startSecond();
  ASSERT_TRUE(second);
  // Repeated because a single round may happen to run one save after the other; more rounds make a
  // real overlap likelier.
  for (int round = 0; round < 8; ++round) {
    // Read once for each round and sent by both, so at most one of the saves can still be based on
    // the current file.
    std::string rev = parsed(program_->get("/api/qb").body)["settingsRev"].str();
    int statuses[2] = {0, 0};
    auto save = [&](const Program& p, int slot) {
      // Each thread writes its own slot, and the array is read only after both joins, so it needs
      // no lock. The slot also gives each save a different day.
      statuses[slot] = p.send("PUT", "/api/qb/settings",
                              putBody(rev, R"({"cutover":"2026-01-0)" + std::to_string(slot + 1) + R"("})")).status;
    };
    std::thread a(save, std::cref(*program_), 0);
    std::thread b(save, std::cref(*second), 1);
    a.join();
    b.join();
    // Which program wins is left open; sorting puts the 200 first whichever it was.
    std::sort(std::begin(statuses), std::end(statuses));
    EXPECT_EQ(statuses[0], 200) << "round " << round;
    EXPECT_EQ(statuses[1], 409) << "round " << round;
  }
}

// The office app reloads when this text changes, so a source missing from it would leave the
// screen out of date.
TEST_F(QBProgram, RevisionFollowsEachSourceButNotTheBillFiles) {
  std::string last = rev();
  // Seven files are each followed by a bar and three folders each preceded by one, with the paid
  // stamp in between: ten bars.
  EXPECT_EQ(std::count(last.begin(), last.end(), '|'), 10);
  const std::string sources[] = {"settings.json", "links.json", "posts.json", "status.json", "payments.json",
                                 "customers.json", "items.json", "outbox/invoice-W101.json", "results/invoice-W101.json",
                                 "requests/sync-now"};
  for (const auto& f : sources) {
    // None of these exists yet, so each step is the appearance of one file; for a folder, its
    // count goes from 0 to 1.
    write(qb() / f, "{}");
    std::string now = rev();
    EXPECT_NE(now, last) << f;
    last = now;
  }
  write(data() / "zuriredu/paid/W101.json", "{}");
  // Paid marks lie outside the exchange folder but still count, because the overview's payment
  // state depends on them.
  EXPECT_NE(rev(), last);
  last = rev();
  write(qb() / "billsettings.json", "{}");
  EXPECT_EQ(rev(), last);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
