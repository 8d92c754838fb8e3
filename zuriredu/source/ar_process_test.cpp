// Receivables through the running dispatch program: the filters of /api/ar and when the payments
// received come along, amounts in cents on the list and the statement, and a promise recorded
// under the signed-in operator's name.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shared/core/timefmt.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/receivables/testsupport.h"
#include "tests/support/files.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

// Plants orders, key systems, payments and promises as JSON files in the data folder and checks
// what the running program makes of them in the receivables list, the promises and the statement
// PDF. SetUp leaves two open invoices, W100 for the system SYS1 and W200 for a customer known only
// by name, and one already paid, W300. Tests then ask over HTTP, or change the files behind the
// program and ask again. Amounts in the planted orders are whole cents, so 20000 is 200.00.
class ARProgram : public SignedInTest {
 protected:
  void file(const std::string& rel, const std::string& text) {
    fs::create_directories((data() / rel).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a request can read the file. It rewrites an existing file in place, unlike the rename used
    // further down.
    std::ofstream(data() / rel) << text;
  }
  void SetUp() override {
    SignedInTest::SetUp();
    file("systems/SYS1.json", R"({"customer":"Acme","terms":"net30"})");
    file("zuriredu/orders/W100.json", R"({"no":"100","systemId":"SYS1","invoice":{"no":"100","date":"2026-03-01T10:00:00Z","total":20000}})");
    file("zuriredu/orders/W200.json", R"({"no":"200","cust":{"name":"Bob Smith"},"invoice":{"no":"200","date":"2026-03-02T10:00:00Z","total":5000}})");
    file("zuriredu/orders/W300.json", R"({"no":"300","systemId":"SYS1","invoice":{"no":"300","date":"2026-03-02T10:00:00Z","total":7500}})");
    // The payment is dated today, not on a fixed day like the invoices, so it stays a fresh one
    // whenever the test is run.
    file("zuriredu/paid/W300.json", R"({"id":"W300","date":")" + timefmt::chicagoToday() + R"(","method":"check","checkNo":"12"})");
  }
  // Ids come out in the order of the answer, so comparing them checks the sorting as well as the
  // content.
  std::vector<std::string> ids(const json::Value& doc, const char* list = "rows") {
    std::vector<std::string> out;
    for (const auto& r : doc[list].array()) out.push_back(r["id"].str());
    return out;
  }
};

TEST_F(ARProgram, FiltersAndReceivedPayments) {
  struct Case {
    std::string query;
    std::vector<std::string> rows;
    bool received;
  };
  // Blank filters count as none, and only an unfiltered list brings the payments received. With
  // both filters given the system wins: SYS1 with Bob Smith gives W100, where applying both would
  // give nothing. Names match without regard to case or outer spaces.
  for (const Case& c : std::vector<Case>{{"", {"W100", "W200"}, true},
                                         {"?sys=&name=%20", {"W100", "W200"}, true},
                                         {"?sys=SYS1", {"W100"}, false},
                                         {"?sys=SYS1&name=Bob%20Smith", {"W100"}, false},
                                         {"?name=%20bob%20SMITH", {"W200"}, false}}) {
    Answer a = program_->get("/api/ar" + c.query);
    ASSERT_EQ(a.status, 200) << c.query << a.body;
    json::Value doc = parsed(a.body);
    EXPECT_EQ(ids(doc), c.rows) << c.query;
    EXPECT_EQ(doc.find("received") != nullptr, c.received) << c.query;
    EXPECT_EQ(doc["buckets"].size(), 4u);
    EXPECT_EQ(a.header("cache-control"), "no-store");
  }
  json::Value all = parsed(program_->get("/api/ar").body);
  EXPECT_EQ(ids(all, "received"), std::vector<std::string>{"W300"});
  EXPECT_EQ(all["received"].at(0)["method"].str(), "Check");
  EXPECT_EQ(all["rows"].at(0)["custKey"].str(), "SYS1");
  // An order without a system is keyed by its customer's name in lower case behind "name:". The
  // statement route takes the same key.
  EXPECT_EQ(all["rows"].at(1)["custKey"].str(), "name:bob smith");
}

TEST_F(ARProgram, PartPaymentInCentsInTheListAndTheStatement) {
  // The shared helper writes the folder, and its two companions check the list and the PDF made
  // from it, so a change to that fixture has to suit both.
  receivables::testing::writePartPaidFolder(data());
  Answer a = program_->get("/api/ar");
  ASSERT_EQ(a.status, 200) << a.body;
  receivables::testing::expectPartPaidAnswer(parsed(a.body), true);
  Answer pdf = program_->get(std::string("/api/ar/statement.pdf?key=") + receivables::testing::kPartPaidKey);
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  receivables::testing::expectPartPaidStatement(pdf.body);
}

TEST_F(ARProgram, PromiseIsRecordedUnderTheSession) {
  // The body claims to be from Mallory; the saved name must be filled in, but not from there.
  Answer saved = post("/api/ar/promise", R"({"id":"W100","date":"2026-04-01","note":"Fridays","by":"Mallory"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  json::Value p = parsed(saved.body)["promise"];
  EXPECT_EQ(p["date"].str(), "2026-04-01");
  EXPECT_FALSE(p["by"].str().empty());
  EXPECT_EQ(p["by"].str().find("Mallory"), std::string::npos) << "who acts comes from the session";
  EXPECT_EQ(parsed(program_->get("/api/ar/promise?id=W100").body)["promise"]["note"].str(), "Fridays");
  EXPECT_EQ(parsed(program_->get("/api/ar?sys=SYS1").body)["rows"].at(0)["promise"].str(), "2026-04-01");

  // A body that isn't an object is a malformed request, 400. A readable request that can't be
  // accepted, with a wrong date or a paid invoice, is 409.
  EXPECT_EQ(post("/api/ar/promise", "[1]").status, 400);
  Answer bad = post("/api/ar/promise", R"({"id":"W100","date":"03/05/2026"})");
  EXPECT_EQ(bad.status, 409);
  EXPECT_EQ(parsed(bad.body)["error"].str(), "Pick the date the customer said to expect payment.");
  EXPECT_EQ(post("/api/ar/promise", R"({"id":"W300","date":"2026-04-01"})").status, 409) << "already paid";
  // An unknown order has a null promise, not an error, so a caller must look at the value and not
  // only at the status.
  EXPECT_TRUE(parsed(program_->get("/api/ar/promise?id=nope").body)["promise"].isNull());
}

// A promise the disk can't take is the computer's failure (5xx), never a 409 that reads as the
// user's; nothing is kept of it.
TEST_F(ARProgram, PromiseTheDiskCantTakeIsAServerFailure) {
  // A plain file under the folder's name makes the save fail whatever rights the test runs with,
  // which taking away write permission wouldn't do for root.
  file("zuriredu/promise", "a file where the promises folder should be");
  Answer failed = post("/api/ar/promise", R"({"id":"W100","date":"2026-04-01"})");
  EXPECT_EQ(failed.status, 500) << failed.body;
  std::string why = parsed(failed.body)["error"].str();
  EXPECT_TRUE(why.starts_with("The promise couldn't be saved: ")) << why;
  // The reason is shown to the user, so it must not carry the path of the data folder.
  EXPECT_EQ(why.find(data().string()), std::string::npos) << "no folder of this computer: " << why;
  EXPECT_EQ(tessary::testing::readFile(data() / "zuriredu/promise"), "a file where the promises folder should be");
  EXPECT_TRUE(parsed(program_->get("/api/ar/promise?id=W100").body)["promise"].isNull());
  // A refusal stays a 409.
  EXPECT_EQ(post("/api/ar/promise", R"({"id":"W300","date":"2026-04-01"})").status, 409) << "already paid";
}

TEST_F(ARProgram, StatementPDF) {
  // The slash and colon can't stay in a file name, so "A/B: Co" is expected as "AB Co" in the
  // header below.
  file("systems/SYS1.json", R"({"customer":"A/B: Co","terms":"net30"})");
  // Only download=1 asks for an attachment; download=true is still shown inline.
  Answer inl = program_->get("/api/ar/statement.pdf?key=SYS1&download=true");
  ASSERT_EQ(inl.status, 200) << inl.body;
  EXPECT_EQ(inl.header("content-type"), "application/pdf");
  EXPECT_EQ(inl.header("cache-control"), "no-store");
  std::string disp = inl.header("content-disposition");
  EXPECT_TRUE(disp.starts_with("inline; filename=\"Open invoices - AB Co - ")) << disp;
  EXPECT_TRUE(inl.body.starts_with("%PDF"));
  EXPECT_TRUE(program_->get("/api/ar/statement.pdf?key=SYS1&download=1").header("content-disposition").starts_with("attachment;"));

  // A key is refused when blank or longer than 200 characters. Exactly 200 passes that check and
  // ends as a customer with no open invoices, 404 instead of 400.
  invoicepdf::testing::expectAnswers([&](const std::string& t) { return program_->get(t); },
                                     {{"/api/ar/statement.pdf?key=", 400, "bad customer\n"},
                                      {"/api/ar/statement.pdf?key=%20%20", 400, "bad customer\n"},
                                      {"/api/ar/statement.pdf?key=" + std::string(201, 'k'), 400, "bad customer\n"},
                                      {"/api/ar/statement.pdf?key=" + std::string(200, 'k'), 404,
                                       "This customer has no open invoices.\n"}});
  EXPECT_EQ(program_->get("/api/ar/statement.pdf?key=name%3Abob%20smith").status, 200);
}

// The answer is kept between polls: every kind of file it is made from, changed on the disk
// behind the program's back, shows in the very next answer.
TEST_F(ARProgram, FilesChangedOnDiskShowInTheNextAnswer) {
  // A missing row comes back as a null value, which the paid step relies on to see that W100 has
  // left the list.
  auto row = [](const json::Value& doc, const std::string& id) {
    for (const auto& r : doc["rows"].array())
      if (r["id"].str() == id) return r;
    return json::Value();
  };
  // The text goes to a side file that is then renamed over the real one, so a reader finds either
  // the old or the new content, never half of it.
  auto renamedIn = [&](const std::string& rel, const std::string& text) {
    file(rel + ".part", text);
    fs::rename(data() / (rel + ".part"), data() / rel);
  };
  // The file written again with its size and modification time as they were, as two writes
  // within one tick of the file clock leave them: its revision doesn't move.
  auto keepingTime = [&](const std::string& rel, const std::function<void()>& write) {
    auto was = fs::last_write_time(data() / rel);
    write();
    fs::last_write_time(data() / rel, was);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::function<void(const json::Value&)> check;
  };
  // The steps build on each other and can't be reordered or run alone. W200, for one, is raised to
  // 6000 early on, part paid by the report, billed to Carol Jones and at last removed.
  const std::vector<Step> steps = {
      {"an order rewritten in place",
       [&] { file("zuriredu/orders/W100.json", R"({"no":"100","systemId":"SYS1","invoice":{"no":"100","date":"2026-03-01T10:00:00Z","total":30000}})"); },
       [&](const json::Value& d) { EXPECT_EQ(row(d, "W100")["balance"].asInt().value_or(0), 30000); }},
      {"an order saved as a save writes it (a new file renamed in)",
       [&] { renamedIn("zuriredu/orders/W200.json", R"({"no":"200","cust":{"name":"Bob Smith"},"invoice":{"no":"200","date":"2026-03-02T10:00:00Z","total":6000}})"); },
       [&](const json::Value& d) { EXPECT_EQ(row(d, "W200")["total"].asInt().value_or(0), 6000); }},
      {"a key system renamed",
       [&] { renamedIn("systems/SYS1.json", R"({"customer":"Apex","terms":"net30"})"); },
       [&](const json::Value& d) { EXPECT_EQ(row(d, "W100")["customer"].str(), "Apex"); }},
      {"a promise to pay written",
       [&] { file("zuriredu/promise/W200.json", R"({"id":"W200","date":"2026-04-10","history":[]})"); },
       [&](const json::Value& d) { EXPECT_EQ(row(d, "W200")["promise"].str(), "2026-04-10"); }},
      {"the payment report written",
       [&] { file("zuriredu/quickbooks/payments.json", R"({"W200":{"status":"partly paid","balance":10.00}})"); },
       [&](const json::Value& d) {
         // The report gives dollars and the list gives cents: 10.00 becomes 1000, in place of the
         // invoice's full 6000.
         EXPECT_EQ(row(d, "W200")["balance"].asInt().value_or(0), 1000);
         EXPECT_TRUE(row(d, "W200")["partPaid"].asBool());
       }},
      {"the payment report changed again",
       [&] { file("zuriredu/quickbooks/payments.json", R"({"W200":{"status":"partly paid","balance":20.00}})"); },
       [&](const json::Value& d) { EXPECT_EQ(row(d, "W200")["balance"].asInt().value_or(0), 2000); }},
      {"a paid record written",
       [&] { file("zuriredu/paid/W100.json", R"({"id":"W100","date":")" + timefmt::chicagoToday() + R"(","method":"cash"})"); },
       [&](const json::Value& d) {
         EXPECT_TRUE(row(d, "W100").isNull());
         // Once paid, W100 moves from the open rows to the payments received, beside W300 from
         // SetUp.
         EXPECT_EQ(ids(d, "received"), (std::vector<std::string>{"W100", "W300"}));
       }},
      {"a new order",
       [&] { file("zuriredu/orders/W050.json", R"({"no":"50","systemId":"SYS1","invoice":{"no":"50","date":"2026-02-01T10:00:00Z","total":100}})"); },
       [&](const json::Value& d) { EXPECT_EQ(ids(d), (std::vector<std::string>{"W050", "W200"})) << "oldest first"; }},
      {"an order's invoice dated again, its revision as it was: its row takes its new place",
       [&] {
         // The two texts differ only in the digits of the date, so size and time both stay the
         // same and a check of those alone would miss the change. The date goes from 1 February to
         // 3 March, which puts W050 behind W200 of 2 March.
         keepingTime("zuriredu/orders/W050.json", [&] {
           renamedIn("zuriredu/orders/W050.json", R"({"no":"50","systemId":"SYS1","invoice":{"no":"50","date":"2026-03-03T10:00:00Z","total":100}})");
         });
       },
       [&](const json::Value& d) { EXPECT_EQ(ids(d), (std::vector<std::string>{"W200", "W050"})); }},
      {"an order billed to another customer: each customer's list follows",
       [&] { renamedIn("zuriredu/orders/W200.json", R"({"no":"200","cust":{"name":"Carol Jones"},"invoice":{"no":"200","date":"2026-03-02T10:00:00Z","total":6000}})"); },
       [&](const json::Value&) {
         // The filtered lists are asked for here because the unfiltered one would still hold W200
         // if a customer's own list had gone stale. Carol's must gain the order and Bob's must
         // lose it.
         EXPECT_EQ(ids(parsed(program_->get("/api/ar?name=Carol%20Jones").body)), std::vector<std::string>{"W200"});
         EXPECT_TRUE(ids(parsed(program_->get("/api/ar?name=Bob%20Smith").body)).empty());
       }},
      {"an order removed",
       [&] { fs::remove(data() / "zuriredu/orders/W200.json"); },
       [&](const json::Value& d) { EXPECT_EQ(ids(d), std::vector<std::string>{"W050"}); }},
  };
  // One answer is fetched before the first change, so that the first step already tests a kept
  // answer and not a first build.
  ASSERT_EQ(program_->get("/api/ar").status, 200);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    Answer a = program_->get("/api/ar");
    ASSERT_EQ(a.status, 200) << a.body;
    s.check(parsed(a.body));
    // Asked again with nothing changed: the kept answer, the same bytes.
    EXPECT_EQ(program_->get("/api/ar").body, a.body);
  }
  // W050 is what remains open for SYS1, since W100 was paid along the way.
  Answer one = program_->get("/api/ar?sys=SYS1");
  EXPECT_EQ(ids(parsed(one.body)), std::vector<std::string>{"W050"}) << one.body;
}

TEST_F(ARProgram, UnreachableDataFolder) {
  fs::remove_all(data());
  // The list and the promise answer with a JSON error, the two PDF routes with plain text. Bodies
  // are compared whole, down to the closing newline.
  invoicepdf::testing::expectAnswers(
      [&](const std::string& t) { return program_->get(t); },
      {{"/api/ar", 503, "{\"error\":\"The data folder can't be reached right now.\"}\n"},
       {"/api/ar/promise?id=W100", 503, "{\"error\":\"The data folder can't be reached right now.\"}\n"},
       {"/api/ar/statement.pdf?key=SYS1", 503, "data folder not reachable\n"},
       {"/api/history.pdf?sys=SYS1", 503, "data folder not reachable\n"}});
}

}  // namespace
}  // namespace tessary::zuriredu::testing
