// The key shop's invoice PDF and receivables through the running program on a fixture data
// folder: the desk needs "see" on invoices, its refusals are plain text, its invoice prints the
// notes, and its receivables are the shared list in cents in the key shop's form.

#include <gtest/gtest.h>

#include <filesystem>

#include "masterkey/source/testsupport.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/operators/operators.h"
#include "shared/pdf/testsupport.h"
#include "shared/receivables/ar.h"
#include "shared/receivables/testsupport.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace zt = tessary::testing;
namespace it = invoicepdf::testing;
namespace pt = pdf::testing;

// The program is told its port as a distance from this base, so the same value goes into the port
// search and into the program's start.
constexpr int kBase = web::baseport::kKeyShop;

// Each test runs its own program on its own copy of the fixture folder, so a test may change
// orders or move the data folder away without harming the next one.
class KeyShopInvoices : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is the local folder that appDataDir picks. Its settings point the program to the data
    // folder beside it and must be written before the start.
    zt::writeFile(root_ / "appdata/TessaryBitwell/settings.json",
                  R"({"dataDir": ")" + (root_ / "data").string() + "\"}");
    it::writeDataFolder(root_ / "data");
    // Ivy sees invoices; Pat only pricing.
    operators::OpFile f;
    f.users = {testing::deskPerson("i", "Ivy", "2222", operators::PermMap{{"invoices", {.see = true}}}),
               testing::deskPerson("p", "Pat", "5555", operators::PermMap{{"pricing", {.see = true}}})};
    zt::writeFile(root_ / "data/zuriredu/operators.json", operators::encodeFile(f));
    port_ = zt::freePortAbove(kBase);
    // The second argument is the distance from kBase: a free port 7 above the base is passed as 7.
    p_ = std::make_unique<zt::Program>(root_.path(), port_ - kBase, std::vector<std::string>{},
                                       TESSARY_TEST_PROGRAM, kBase);
    ASSERT_TRUE(p_->waitReady());
    ivy_ = testing::deskSignIn(port_, "Ivy", "2222");
    pat_ = testing::deskSignIn(port_, "Pat", "5555");
    // Both tokens must be there. With an empty one, a later 403 could mean a failed sign-in
    // instead of a missing right.
    ASSERT_FALSE(ivy_.empty() || pat_.empty());
  }
  zt::Answer get(const std::string& target, const std::string& token) const {
    return zt::http(port_, {.target = target, .headers = {{"Cookie", "wbw_session=" + token}}});
  }

  // Declared before p_, so the folder outlives the program object, which is destroyed first.
  zt::TempDir root_;
  int port_ = 0;
  std::unique_ptr<zt::Program> p_;
  std::string ivy_, pat_;
};

TEST_F(KeyShopInvoices, TheDeskSeesInvoicesWithTheRight) {
  // Pat and Ivy ask for the same invoice, so only the right can make the difference between 403
  // and 200.
  zt::Answer denied = get("/api/invoice.pdf?id=wo-open", pat_);
  EXPECT_EQ(denied.status, 403) << denied.body;
  zt::Answer shown = get("/api/invoice.pdf?id=wo-open", ivy_);
  ASSERT_EQ(shown.status, 200) << shown.body;
  EXPECT_EQ(shown.header("content-disposition"), "inline; filename=\"Invoice 25-1042.pdf\"");
  ASSERT_TRUE(pt::qpdfClean(shown.body));
}

TEST_F(KeyShopInvoices, RefusalsAndTheKeyShopsOwnDrawing) {
  // Ivy has the right, so these refusals come from the route itself: a malformed id, an order that
  // doesn't exist, and an order without an invoice each have their own text, ending in a line
  // break.
  it::expectAnswers([&](const std::string& target) { return get(target, ivy_); },
                    {{"/api/invoice.pdf?id=ab", 400, "bad id\n"},
                     {"/api/invoice.pdf?id=wo-none", 404, "404 page not found\n"},
                     {"/api/invoice.pdf?id=wo-noinv", 404, "this work order has no invoice\n"}});
  // Attachments are the office's and the phones': the desk's invoice is the invoice alone.
  zt::Answer att = get("/api/invoice.pdf?id=wo-open&att=all", ivy_);
  // att=all is passed over, not refused: the answer is still 200 with a single page, and no header
  // speaks of attachments left out.
  ASSERT_EQ(att.status, 200);
  EXPECT_EQ(it::pageTexts(att.body).size(), 1u);
  EXPECT_EQ(att.headers.count("x-not-included"), 0u);

  // A cancelled invoice with notes: the notes, then the notice.
  auto order = it::parsed(it::readFile(root_ / "data/zuriredu/orders/wo-void.json"));
  // The invoice is taken out, given its notes and set back into the order, and only then is the
  // file written.
  json::Value inv = order["invoice"];
  inv.set("notes", "Gate code 4411.");
  order.set("invoice", inv);
  zt::writeFile(root_ / "data/zuriredu/orders/wo-void.json", json::encode(order));
  std::string text = it::words(get("/api/invoice.pdf?id=wo-void&pay=1&download=1", ivy_).body);
  std::size_t notes = text.find("Notes Gate code 4411."), notice = text.find("This invoice was cancelled");
  // Both texts must be found before their places are compared: a missing notice would be npos, the
  // largest value, and the order check would pass without it.
  ASSERT_NE(notes, std::string::npos) << text;
  ASSERT_NE(notice, std::string::npos) << text;
  EXPECT_LT(notes, notice);

  // Moving the folder away under the running program makes it unreachable. This comes last, as no
  // later request could find its data.
  std::filesystem::rename(root_ / "data", root_ / "away");
  zt::Answer gone = get("/api/invoice.pdf?id=wo-open", ivy_);
  EXPECT_EQ(gone.status, 503);
  EXPECT_EQ(gone.body, "data folder not reachable\n");
}

// Receivables in the key shop: the shared list in cents, without promises or payments received,
// and no promise route of its own.
TEST_F(KeyShopInvoices, ReceivablesInCentsWithoutPromises) {
  // Adds the part-paid orders to the fixture, then a promise for one of them, P200, so that there
  // is something the key shop's list has to leave out.
  receivables::testing::writePartPaidFolder(root_ / "data");
  zt::writeFile(root_ / "data/zuriredu/promise/P200.json",
                R"({"id":"P200","date":"2030-01-04","note":"Fridays","by":"Ann","at":"2026-03-01T10:00:00Z",
                    "history":[{"note":"Customer promised payment by 2030-01-04"}]})");
  zt::Answer all = get("/api/ar", ivy_);
  ASSERT_EQ(all.status, 200) << all.body;
  json::Value doc = it::parsed(all.body);
  receivables::testing::expectPartPaidAnswer(doc, false);
  EXPECT_EQ(doc.find("received"), nullptr);
  EXPECT_EQ(doc["buckets"].size(), 4u);
  EXPECT_EQ(all.header("cache-control"), "no-store");
  // Each row is checked for all six keys, P200 included, since even an empty "promise" would be a
  // difference from the key shop's form.
  for (const json::Value& row : doc["rows"].array())
    for (const char* key : {"promise", "promiseNote", "promiseBy", "promiseAt", "promiseN", "expected"})
      EXPECT_EQ(row.find(key), nullptr) << key << " " << json::encode(row);

  // The invoice with a promise on file is aged and bucketed as the dispatch program's full list has it.
  receivables::ArList full = receivables::arBuild((root_ / "data").string(), true);
  int compared = 0;
  // Rows are paired by id, so the two lists may be in different order.
  for (const json::Value& row : doc["rows"].array()) {
    for (const receivables::ArRow& want : full.rows) {
      if (want.id != row["id"].str()) continue;
      ++compared;
      // The five values are joined into one text, so a failure shows the whole row at once. The
      // balance is compared as number text, so an amount in dollars with a decimal point would not
      // match one in whole cents.
      EXPECT_EQ(row["days"].numberText() + " " + row["bucket"].str() + " " + row["due"].str() + " " + (row["pastDue"].asBool() ? "late" : "ok") + " " +
                    row["balance"].numberText(),
                std::to_string(want.days) + " " + want.bucket + " " + want.due + " " + (want.pastDue ? "late" : "ok") + " " + std::to_string(want.balance))
          << want.id;
      // Makes sure the promise file is really read. If it weren't, the missing keys above would
      // prove nothing.
      if (want.id == "P200") {
        EXPECT_EQ(want.promise, "2030-01-04") << "the full list reads the promise";
      }
    }
  }
  // Counts the pairs, so a row that the program's answer lacks fails here instead of being passed
  // over in silence.
  EXPECT_EQ(compared, static_cast<int>(full.rows.size()));

  // Pat lacks the invoices right, so the whole list is refused, while the same address with one
  // customer's key in sys is answered.
  EXPECT_EQ(get("/api/ar", pat_).status, 403);
  zt::Answer own = get(std::string("/api/ar?sys=") + receivables::testing::kPartPaidKey, pat_);
  ASSERT_EQ(own.status, 200) << "one customer's list is open to every desk person";
  receivables::testing::expectPartPaidAnswer(it::parsed(own.body), false);
  // Ivy asks here, so the 404 means that the route doesn't exist and not that a right is missing.
  EXPECT_EQ(get("/api/ar/promise?id=P200", ivy_).status, 404);

  std::filesystem::rename(root_ / "data", root_ / "away");
  zt::Answer gone = get("/api/ar", ivy_);
  EXPECT_EQ(gone.status, 503);
  // Unlike the invoice PDF, which answers in plain text, this route gives its refusal as JSON with
  // a full sentence.
  EXPECT_EQ(gone.body, "{\"error\":\"The data folder can't be reached right now.\"}\n");
}

}  // namespace
}  // namespace tessary::masterkey
