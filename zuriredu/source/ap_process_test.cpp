// Bills through the running dispatch program: the save's checks and notes, the payment actions,
// a series changed from one of its bills, the bill posting routes, and two programs changing the
// same bills at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "shared/ap/bill.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

// Reads and writes the data folder directly beside the requests, so a test can prove what a
// request left on disk and can plant files the program didn't write.
class ApRoutes : public SignedInTest {
 protected:
  fs::path billFile(const std::string& id) const { return data() / "zuriredu/ap" / (id + ".json"); }
  fs::path qb() const { return data() / "zuriredu/quickbooks"; }
  // Posts the body and returns the parsed answer. A status other than `want` is reported with both
  // bodies, but the test goes on.
  json::Value save(const std::string& body, int want = 200) const {
    auto a = post("/api/ap/bill", body);
    EXPECT_EQ(a.status, want) << body << " -> " << a.body;
    return parsed(a.body);
  }
  // `extra` is spliced in before the closing brace, so it has to start with a comma. The amount is
  // in cents: 5000 is $50.00.
  std::string newBill(const std::string& extra = "") const {
    return save(R"({"vendor":"ACME Supply","date":"2024-01-10","amount":5000)" + extra + "}")["bill"].memberText("id");
  }
};

TEST_F(ApRoutes, SaveChecksEachRefusalLeavingTheBillAsItWas) {
  // net30 from 2024-01-10 would fall on 2024-02-09, so 2024-02-20 is a due date of the bill's own
  // and is stored.
  const std::string id = newBill(R"(,"billNo":"A-7","terms":"net30","dueDate":"2024-02-20")");
  ASSERT_FALSE(id.empty());
  // Kept byte for byte, so that even a rewrite with the same content in another form would show.
  const std::string stored = readFile(billFile(id));
  struct Case {
    // One member without braces, spliced into an otherwise valid bill so that it is the one thing
    // wrong.
    std::string body;
    std::string error;
  } cases[] = {
      {R"("amount":0)", "Type the amount of the bill."},
      {R"("amount":-5)", "Type the amount of the bill."},
      {R"("amount":10000000001)", "Type the amount of the bill."},
      {R"("vendor":"  ")", "Pick or type the vendor."},
      {R"("date":"2024-02-30")", "Type the bill date."},
      {R"("terms":"net60")", "Pick the terms."},
      {R"("dueDate":"2024-01-09")", "The due date is before the bill date."},
      {R"("payUrl":"http://")", "The Pay online address doesn't look right - copy it from the browser's address bar."},
      {R"("payUrl":"pay here.com")", "The Pay online address doesn't look right - copy it from the browser's address bar."},
      {R"("repeat":"daily")", "Pick how often it repeats."},
  };
  for (const auto& c : cases) {
    std::string body = R"({"id":")" + id + R"(","vendor":"ACME Supply","billNo":"A-7","date":"2024-01-10","amount":5000,)" + c.body + "}";
    // The case's member comes last, so it wins over the defaults before it.
    auto a = post("/api/ap/bill", body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(parsed(a.body).memberText("error"), c.error) << c.body;
    // The flag sets a duplicate, which dupOk can override, apart from these plain refusals.
    EXPECT_FALSE(parsed(a.body).memberBool("dup"));
    EXPECT_EQ(readFile(billFile(id)), stored) << c.body;
  }
  // The bounds themselves are saved.
  for (const char* amount : {"1", "10000000000"}) {
    auto b = save(R"({"id":")" + id + R"(","vendor":"ACME Supply","billNo":"A-7","date":"2024-01-10","terms":"net30","dueDate":"2024-02-20","amount":)" + amount + "}");
    // Compared as digits. The upper bound, 10000000000, doesn't fit in 32 bits; one more was
    // refused above.
    EXPECT_EQ(b["bill"]["amount"].numberText(), amount);
  }
  // A due date equal to the terms' is not kept, and the note says so.
  auto b = save(R"({"id":")" + id + R"(","vendor":"ACME Supply","billNo":"A-7","date":"2024-01-10","terms":"net30","dueDate":"2024-02-09","amount":10000000000,"by":"Mallory"})");
  // 30 days from 2024-01-10 is 2024-02-09, the very date sent, so the member is dropped.
  EXPECT_FALSE(b["bill"].find("dueDate"));
  const auto& hist = b["bill"]["history"].array();
  // The loop's last save already left the amount at 10000000000, so the due date is the one change
  // here and the note names nothing else.
  EXPECT_EQ(hist.back().memberText("note"), "Changed: due date from the terms");
  // The `by` in the body is ignored; the history takes the signed-in operator's name.
  EXPECT_EQ(hist.back().memberText("by"), "Admin");
}

TEST_F(ApRoutes, PayOnlineAddressAndDuplicates) {
  struct Case {
    const char* sent;
    const char* stored;
  } cases[] = {{"acme.com/pay", "https://acme.com/pay"}, {"HTTPS://x.com", "HTTPS://x.com"}, {" http://a.b/c ", "http://a.b/c"}};
  for (const auto& c : cases) {
    auto b = save(std::string(R"({"vendor":"V","date":"2024-01-10","amount":5,"payUrl":")") + c.sent + "\"}");
    EXPECT_EQ(b["bill"].memberText("payUrl"), c.stored);
  }
  const std::string first = newBill(R"(,"billNo":"inv-9")");
  // Vendor and bill number match whatever their letter case, while the date and amount differ and
  // don't matter. The sentence quotes the stored bill, its 5000 cents shown as $50.00.
  auto dup = post("/api/ap/bill", R"({"vendor":"acme SUPPLY","date":"2024-02-01","amount":7,"billNo":"INV-9"})");
  EXPECT_EQ(dup.status, 400);
  EXPECT_EQ(trimmed(dup.body), R"({"error":"ACME Supply bill # inv-9 is already on file (2024-01-10, $50.00).","dup":true})");
  // Saving the first bill again doesn't count itself; dupOk saves the second.
  save(R"({"id":")" + first + R"(","vendor":"ACME Supply","date":"2024-01-10","amount":5000,"billNo":"inv-9"})");
  const std::string second =
      save(R"({"vendor":"acme SUPPLY","date":"2024-02-01","amount":7,"billNo":"INV-9","dupOk":true})")["bill"].memberText("id");
  // Voided bills don't count.
  for (const auto& id : {first, second}) {
    // Both have to be voided, since either one left standing would refuse the save that follows.
    EXPECT_EQ(post("/api/ap/void", R"({"id":")" + id + R"(","reason":"typo"})").status, 200);
  }
  // Sent without dupOk, so the 200 that save() expects shows that no voided bill was counted.
  save(R"({"vendor":"ACME Supply","date":"2024-03-01","amount":9,"billNo":"inv-9"})");
}

TEST_F(ApRoutes, PaymentActions) {
  // One bill goes through the steps in order, each relying on the state the one before left: paid,
  // refused a void, unpaid, then paid in the accounting software.
  const std::string id = newBill();
  auto paid = post("/api/ap/pay", R"({"id":")" + id + R"(","date":"2024-01-20","method":"check","ref":"1042","by":"Mallory"})");
  ASSERT_EQ(paid.status, 200) << paid.body;
  json::Value bill = parsed(paid.body)["bill"];
  EXPECT_EQ(bill["paid"].memberText("by"), "Admin");
  EXPECT_EQ(bill["history"].array().back().memberText("note"), "Paid 2024-01-20 - Check #1042");
  auto voided = post("/api/ap/void", R"({"id":")" + id + R"("})");
  // A paid bill can't be voided, so a payment is never left on a void bill by this route.
  EXPECT_EQ(trimmed(voided.body), R"({"error":"Take the payment off first - that bill is marked paid.","dup":false})");
  auto off = post("/api/ap/unpay", R"({"id":")" + id + R"(","reason":"bounced"})");
  // Once `paid` is null again, this note is where the bill still tells the date and method of the
  // payment.
  EXPECT_EQ(parsed(off.body)["bill"]["history"].array().back().memberText("note"),
            "Payment taken off (was 2024-01-20 - Check): bounced");
  EXPECT_TRUE(parsed(off.body)["bill"]["paid"].isNull());
  EXPECT_EQ(parsed(post("/api/ap/unpay", R"({"id":")" + id + R"("})").body).memberText("error"), "That bill isn't marked paid.");

  // A payment the accounting software reported can only be taken off there.
  writeFile(qb() / "status.json", R"({"lastCheckIn":"2024-01-01T00:00:00Z","provider":"xero"})");
  // Keyed by bill id. The bill's own payment was taken off above, so the accounting software is
  // now the one source that calls it paid.
  writeFile(qb() / "billpays.json", "{\"" + id + R"(":{"status":"paid","paidDate":"2024-01-25","ref":"77"}})");
  auto list = program_->send("GET", "/api/ap");
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.header("cache-control"), "no-store");
  EXPECT_TRUE(parsed(list.body).memberBool("qbOn"));
  const std::string before = readFile(billFile(id));
  auto refused = post("/api/ap/unpay", R"({"id":")" + id + R"("})");
  // The name in the sentence follows the provider in status.json, here xero.
  EXPECT_EQ(parsed(refused.body).memberText("error"),
            "It was paid in Xero - take the payment off in Xero; it shows here as not paid within 15 minutes.");
  EXPECT_EQ(readFile(billFile(id)), before);
  EXPECT_EQ(parsed(post("/api/ap/pay", R"({"id":")" + id + R"(","date":"x","method":"check"})").body).memberText("error"),
            "Type the date it was paid.");
}

TEST_F(ApRoutes, RepeatsOffOnOneBillChangesTheSeries) {
  const std::string first = newBill(R"(,"repeat":"monthly","payUrl":"pay.acme.com")");
  const std::string series = parsed(readFile(billFile(first)))["series"].str();
  // The first bill of a series lends it its id, which the later bills carry in `series`.
  EXPECT_EQ(series, first);
  // Two more of the series, as the list would have made them.
  for (const char* day : {"2024-02-10", "2024-03-10"}) {
    // A later bill's id is the first one's id with its own date added.
    std::string id = first + "-" + day;
    writeFile(billFile(id), R"({"id":")" + id + R"(","vendor":"ACME Supply","date":")" + day +
                                R"(","amount":5000,"repeat":"monthly","series":")" + series + R"(","payUrl":"https://pay.acme.com","paid":null})");
  }
  // Leaving `repeat` out of the save is what turns it off, and it is sent for the last bill, so
  // the change has to reach back to the earlier ones.
  auto b = save(R"({"id":")" + first + "-2024-03-10" + R"(","vendor":"ACME Supply","date":"2024-03-10","amount":5000,"payUrl":"pay.acme.com"})");
  EXPECT_FALSE(b.find("seriesError"));
  for (const std::string& id : {first, first + "-2024-02-10"}) {
    // Read from disk rather than from the answer, which covers the bill that was saved and not the
    // others it changed.
    json::Value o = parsed(readFile(billFile(id)));
    EXPECT_FALSE(o.find("repeat")) << id;
    EXPECT_EQ(o["history"].array().back().memberText("note"), "Series changed on the 2024-03-10 bill") << id;
  }
}

TEST_F(ApRoutes, RequestsRefusedBeforeAnything) {
  // get() goes without the header that send() adds, and the refusal is plain text, not JSON.
  auto get = program_->get("/api/ap");  // no X-WDL
  EXPECT_EQ(get.status, 400);
  EXPECT_EQ(trimmed(get.body), "bad request");
  EXPECT_EQ(get.header("content-type").find("json"), std::string::npos);
  // The wrong method gets the same plain refusal, although the header is there.
  auto put = program_->send("PUT", "/api/ap/bill", "{}");
  EXPECT_EQ(trimmed(put.body), "bad request");
  auto big = post("/api/ap/bill", R"({"memo":")" + std::string(2 << 20, 'x') + "\"}");
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(trimmed(big.body), R"({"error":"bad request"})");
  // 1 MiB is read; one byte more is refused.
  auto atCap = post("/api/ap/bill", R"({"memo":")" + std::string((1 << 20) - 11, 'x') + "\"}");
  // The complaint about the vendor shows that the body was read and decoded in full.
  EXPECT_EQ(parsed(atCap.body).memberText("error"), "Pick or type the vendor.");
  // The text around the memo is 11 bytes, nine before and two after, so 2^20 - 11 letters made
  // exactly 1,048,576 bytes and 2^20 - 10 make one more.
  auto overCap = post("/api/ap/bill", R"({"memo":")" + std::string((1 << 20) - 10, 'x') + "\"}");
  EXPECT_EQ(trimmed(overCap.body), R"({"error":"bad request"})");
  // The id becomes a file name in the bills folder, so one holding a path is refused by its form,
  // before the question whether such a bill exists.
  auto badId = post("/api/ap/pay", R"({"id":"../etc","date":"2024-01-01","method":"check"})");
  EXPECT_EQ(trimmed(badId.body), R"({"error":"bad id","dup":false})");
  // An amount sent as text refuses the whole body; it isn't converted to 12.
  EXPECT_EQ(trimmed(post("/api/ap/bill", R"({"amount":"12"})").body), R"({"error":"bad request"})");
}

TEST_F(ApRoutes, PostingRoutes) {
  writeFile(qb() / "status.json", R"({"lastCheckIn":"2024-01-01T00:00:00Z"})");
  writeFile(qb() / "items.json", R"({"accounts":[{"listID":"1","fullName":"Checking","type":"Bank"}],"at":"2024-01-01"})");
  writeFile(data() / "zuriredu/apcategories.json", R"({"categories":["Rent","Other"]})");
  auto got = program_->send("GET", "/api/ap/qb");
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(json::encode(parsed(got.body)["accounts"]), R"([{"fullName":"Checking","listID":"1","type":"Bank"}])");
  // With no settings saved yet the revision is the word "none", which the first save has to send
  // back.
  EXPECT_EQ(parsed(got.body).memberText("rev"), "none");

  // Settings: cleaned, and a stale rev leaves the file as it is.
  std::string accounts;
  // Fifty names, but i % 45 repeats the first five, so 45 are distinct. Each has spaces around it
  // to be trimmed.
  for (int i = 0; i < 50; ++i) accounts += (i ? "," : "") + std::string("\" Acct ") + std::to_string(i % 45) + " \"";
  auto saved = program_->send("PUT", "/api/ap/qb/settings",
                              R"({"rev":"none","data":{"accounts":{" Rent ":{"fullName":"Rent expense"},"fuel":{}},"other":{"fullName":"Misc"},
                                 "payFrom":{"check":{"fullName":"Checking"},"barter":{"fullName":"Goats"}},"payAccounts":[)" + accounts + R"(]},"by":"Mallory"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  json::Value s = parsed(saved.body)["settings"];
  // The key " Rent " is stored trimmed and in lower case, and fuel is dropped because it names no
  // account.
  EXPECT_EQ(json::encode(s["accounts"]), R"({"rent":{"fullName":"Rent expense"}})");
  // barter isn't a payment method the program keeps, so its account goes.
  EXPECT_EQ(json::encode(s["payFrom"]), R"({"check":{"fullName":"Checking"}})");
  // Dropping repeats alone would leave 45, so 40 shows the cap.
  EXPECT_EQ(s["payAccounts"].array().size(), 40u);
  EXPECT_EQ(s["payAccounts"].at(0).str(), "Acct 0");
  EXPECT_EQ(s.memberText("by"), "Admin");
  const std::string file = readFile(qb() / "billsettings.json");
  // "none" was right before the first save and is stale now. The 409 brings the stored settings
  // with it, so the caller can show them at once.
  auto stale = program_->send("PUT", "/api/ap/qb/settings", R"({"rev":"none","data":{}})");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(parsed(stale.body).memberText("error"), "Someone else changed these settings - they've been loaded again.");
  EXPECT_EQ(parsed(stale.body)["settings"]["other"].memberText("fullName"), "Misc");
  EXPECT_EQ(readFile(qb() / "billsettings.json"), file);
  // One that doesn't decode is never rewritten.
  writeFile(qb() / "billsettings.json", "{oops");
  // The revision is fetched fresh, so the refusal comes from the unreadable file and not from a
  // stale revision.
  auto broken = program_->send("PUT", "/api/ap/qb/settings", R"({"rev":")" + parsed(program_->send("GET", "/api/ap/qb").body).memberText("rev") + R"(","data":{}})");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(parsed(broken.body).memberText("error"), "The bill posting settings couldn't be read - nothing was changed.");
  EXPECT_EQ(readFile(qb() / "billsettings.json"), "{oops");
  // Puts the good settings back, since the posting below works with them.
  writeFile(qb() / "billsettings.json", file);

  // Three bills queued in the order of their ids.
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(newBill(R"(,"category":"Typed only")"));
  // The answer's rows come in id order whatever the order sent, so the expected ids are sorted
  // too.
  std::sort(ids.begin(), ids.end());
  // `id` and `ids` are taken together: one bill in the first and three in the second make four
  // rows. The unknown one gets an error in its row without holding up the others.
  auto posted = post("/api/ap/qb/post", R"({"id":")" + ids[1] + R"(","ids":[")" + ids[2] + R"(",")" + ids[0] + R"(","nobill1"]})");
  json::Value rows = parsed(posted.body)["results"];
  ASSERT_EQ(rows.array().size(), 4u) << posted.body;
  EXPECT_EQ(rows.at(0).memberText("id"), ids[0]);
  EXPECT_EQ(rows.at(2).memberText("id"), ids[2]);
  EXPECT_TRUE(rows.at(0).memberBool("ok"));
  EXPECT_EQ(rows.at(3).memberText("error"), "That bill isn't on file anymore.");
  // The queued file carries the signed-in operator's name.
  EXPECT_EQ(parsed(readFile(qb() / ("outbox/bill-" + ids[0] + ".json"))).memberText("queuedBy"), "Admin");
  // The category typed only on a bill gets its row.
  auto cats = json::encode(parsed(program_->send("GET", "/api/ap/qb").body)["cats"]);
  EXPECT_EQ(cats, R"(["Rent","Other","Typed only"])");

  // Taking back: once, then too late.
  EXPECT_EQ(trimmed(post("/api/ap/qb/unqueue", R"({"id":")" + ids[0] + R"("})").body), R"({"ok":true})");
  // Taking a bill back clears both traces of the posting: the file in the outbox and the bill's
  // entry in billposts.json.
  EXPECT_FALSE(fs::exists(qb() / ("outbox/bill-" + ids[0] + ".json")));
  EXPECT_FALSE(parsed(readFile(qb() / "billposts.json")).find(ids[0]));
  // The outbox file is gone, which the program can't tell from one already picked up, so it
  // answers 409 and not ok.
  auto late = post("/api/ap/qb/unqueue", R"({"id":")" + ids[0] + R"("})");
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(parsed(late.body).memberText("error"), "It's no longer waiting - QuickBooks may already have it.");
  EXPECT_EQ(trimmed(post("/api/ap/qb/unqueue", R"({"id":"x"})").body), "bad id");

  // A paid bill neither posted nor queued: postpay writes nothing.
  post("/api/ap/pay", R"({"id":")" + ids[0] + R"(","date":"2024-01-20","method":"check"})");
  EXPECT_EQ(trimmed(post("/api/ap/qb/postpay", R"({"id":")" + ids[0] + R"("})").body), R"({"ok":true})");
  EXPECT_FALSE(fs::exists(qb() / ("outbox/billpay-" + ids[0] + ".json")));
  // This bill is still queued from the posting above but was never paid, so there is no payment to
  // send.
  EXPECT_EQ(parsed(post("/api/ap/qb/postpay", R"({"id":")" + ids[1] + R"("})").body).memberText("error"),
            "That bill isn't marked paid.");

  EXPECT_EQ(trimmed(post("/api/ap/qb/sync", "{}").body), R"({"ok":true})");
  // The request is left as a file for the accounting side to find; the answer doesn't wait for a
  // sync.
  EXPECT_TRUE(fs::exists(qb() / "requests/sync-now"));
}

// A bill file that doesn't decode is listed as a row saying so, and every action on it is
// refused with nothing changed; a bill that isn't there is 404.
TEST_F(ApRoutes, BillsThatCantBeReadStayListedAndUnchanged) {
  const std::string good = newBill();
  // Fixed ids in the form the program accepts, so the requests get past the id check and reach the
  // file, or find none for `gone`.
  const std::string torn = "b260105093000k3v9qa", odd = "b260105093000x7m2pd", gone = "b260105093000zzzzzz";
  // Two ways to be unreadable: the first is cut off inside its date and isn't JSON at all, the
  // second is valid JSON but has its amount as text.
  const std::map<std::string, std::string> stored = {
      {torn, R"({"id":"b260105093000k3v9qa","vendor":"City Power","date":"2026-01-0)"},
      {odd, R"({"id":"b260105093000x7m2pd","vendor":"City Power","date":"2026-01-05","amount":"84.10","paid":null})"}};
  for (const auto& [id, text] : stored) writeFile(billFile(id), text);

  auto list = program_->send("GET", "/api/ap");
  ASSERT_EQ(list.status, 200) << list.body;
  json::Value j = parsed(list.body);
  // The good bill is still listed normally; the damaged files don't fail the whole list.
  ASSERT_EQ(j["bills"].size(), 1u);
  EXPECT_EQ(j["bills"].at(0).memberText("id"), good);
  ASSERT_EQ(j["unreadable"].size(), 2u) << list.body;
  EXPECT_EQ(j["unreadable"].at(0).memberText("id"), torn);
  EXPECT_EQ(j["unreadable"].at(1).memberText("id"), odd);
  EXPECT_EQ(j["unreadable"].at(1).memberText("error"),
            "Bill " + odd + " can't be read (zuriredu/ap/" + odd + ".json in the data folder). Its file is kept as it is "
            "and nothing is saved over it.");

  struct Case {
    std::string path, body;
  } actions[] = {
      {"/api/ap/bill", R"("vendor":"City Power","date":"2026-01-05","amount":8410)"},
      {"/api/ap/pay", R"("date":"2026-01-20","method":"check","ref":"1042")"},
      {"/api/ap/unpay", R"("reason":"bounced")"},
      {"/api/ap/void", R"("reason":"typed twice")"},
  };
  for (const auto& c : actions) {
    // Each action is tried on both damaged files, and the bytes are compared after each, because a
    // save over one would destroy what could still be recovered by hand.
    for (const auto& [id, text] : stored) {
      auto a = post(c.path, R"({"id":")" + id + "\"," + c.body + "}");
      EXPECT_EQ(a.status, 409) << c.path << " " << id;
      EXPECT_EQ(parsed(a.body).memberText("error"), "Bill " + id + " can't be read, so nothing was changed.") << c.path;
      EXPECT_EQ(readFile(billFile(id)), text) << c.path;
    }
    // A save that names an id not on file is a 404 as well, and doesn't make a new bill under that
    // id.
    auto missing = post(c.path, R"({"id":")" + gone + "\"," + c.body + "}");
    EXPECT_EQ(missing.status, 404) << c.path;
    EXPECT_EQ(parsed(missing.body).memberText("error"), "That bill isn't on file anymore.") << c.path;
    EXPECT_FALSE(fs::exists(billFile(gone))) << c.path;
  }
  // Reading a bill's attachment route keeps the same distinction: 409 for a bill that can't be
  // read, 404 for one that isn't there.
  EXPECT_EQ(program_->send("GET", "/api/ap/file?id=" + torn).status, 409);
  EXPECT_EQ(program_->send("GET", "/api/ap/file?id=" + gone).status, 404);
}

// A bills folder that can't be listed is an outage, never a shop that owes nothing.
TEST_F(ApRoutes, ListThatFailsAnswers503) {
  newBill();
  // The folder has to go first, since a link can't be made under a name already taken.
  fs::remove_all(data() / "zuriredu/ap");
  fs::create_directory_symlink("ap", data() / "zuriredu/ap");  // a loop: listing it fails
  auto list = program_->send("GET", "/api/ap");
  EXPECT_EQ(list.status, 503) << list.body;
  EXPECT_EQ(parsed(list.body).memberText("error"), "The bills can't be read right now - try again in a moment.");
  // Nor is a new bill saved without its duplicate test.
  auto saved = post("/api/ap/bill", R"({"vendor":"ACME Supply","billNo":"A-7","date":"2024-01-10","amount":5000})");
  EXPECT_EQ(saved.status, 503) << saved.body;
}

// The office's save of a bill whose stored pay-from holds more than this program knows, sending
// back what it listed: the stored value stays as it was; an account picked replaces it.
TEST_F(ApRoutes, OfficeSaveKeepsAStoredPayFromItDidntChange) {
  struct Case {
    // `kept` is the text expected in the file, with its indentation, so it also checks the member
    // order and that the account number stayed.
    std::string stored, kept;
  } cases[] = {
      {R"({"name":"Shop checking","account":"1234"})",
       "\"payFrom\": {\n    \"name\": \"Shop checking\",\n    \"account\": \"1234\"\n  },"},
      {R"("Petty cash")", "\"payFrom\": \"Petty cash\","},
  };
  const std::string id = "b260105093000k3v9qa";
  for (const auto& c : cases) {
    writeFile(billFile(id), R"({"id":")" + id + R"(","vendor":"City Power","date":"2026-01-05","amount":8410,"payFrom":)" +
                                c.stored + R"(,"paid":null})");
    auto listed = parsed(program_->send("GET", "/api/ap").body)["bills"];
    ASSERT_EQ(listed.size(), 1u);
    // What the list showed for the pay-from, sent back untouched as the office's page would.
    const std::string sent = json::encode(listed.at(0)["payFrom"]);
    // The amount goes from 8410 to 9000, so the file really is rewritten and the pay-from has to
    // survive that, not merely an untouched file.
    save(R"({"id":")" + id + R"(","vendor":"City Power","date":"2026-01-05","amount":9000,"payFrom":)" + sent + "}");
    const std::string file = readFile(billFile(id));
    EXPECT_NE(file.find(c.kept), std::string::npos) << file;
    EXPECT_NE(file.find("\"amount\": 9000"), std::string::npos);
  }
  save(R"({"id":")" + id + R"(","vendor":"City Power","date":"2026-01-05","amount":9000,"payFrom":{"name":"Office Visa"}})");
  // The new account replaces the stored value whole; nothing of "Petty cash", left by the last
  // case, is merged in.
  EXPECT_EQ(json::encode(parsed(readFile(billFile(id)))["payFrom"]), R"({"name":"Office Visa"})");
}

// The list is kept between requests, never past a change: a bill file or an accounting result
// rewritten, torn, removed or added behind the program's back shows in the very next list.
TEST_F(ApRoutes, AChangeBehindTheProgramsBackShowsInTheNextList) {
  // Folds both lists of the answer into one map, so a single comparison shows that a bill is
  // there, with which amount, and that no other is.
  auto listed = [&] {
    auto a = program_->send("GET", "/api/ap");
    EXPECT_EQ(a.status, 200) << a.body;
    std::map<std::string, std::string> out;  // id -> amount, or "unreadable"
    json::Value j = parsed(a.body);
    for (const auto& r : j["bills"].array()) out[r.memberText("id")] = r["amount"].numberText();
    for (const auto& r : j["unreadable"].array()) out[r.memberText("id")] = "unreadable";
    return out;
  };
  const std::string a = newBill(), b = newBill();
  const std::string c = "b260105093000m4t8rw";
  ASSERT_EQ(listed(), (std::map<std::string, std::string>{{a, "5000"}, {b, "5000"}}));
  // Returns the file's text with one piece swapped and writes nothing. `from` has to be in the
  // file, or replace() throws; pieces of equal length keep the size.
  auto changed = [&](const std::string& id, const std::string& from, const std::string& to) {
    std::string text = readFile(billFile(id));
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Written in place and put in by a rename, each keeping the file's size and time: its revision
  // stays as it was, only the folder's change events tell.
  const auto at = fs::last_write_time(billFile(a));
  writeFile(billFile(a), changed(a, "\"amount\": 5000", "\"amount\": 6000"));
  // 5000 and 6000 are equally long, so with the time put back neither size nor time gives the
  // change away.
  fs::last_write_time(billFile(a), at);
  EXPECT_EQ(listed()[a], "6000");
  const fs::path next = billFile(a).string() + ".next";
  writeFile(next, changed(a, "\"amount\": 6000", "\"amount\": 7000"));
  // Set before the rename, which keeps a file's time, so the new file arrives already looking like
  // the old one.
  fs::last_write_time(next, at);
  fs::rename(next, billFile(a));
  EXPECT_EQ(listed()[a], "7000");
  // The first 40 characters are no complete JSON, so this bill turns unreadable. With the removal
  // and the new file below, one list has to pick up three kinds of change.
  writeFile(billFile(a), readFile(billFile(a)).substr(0, 40));
  fs::remove(billFile(b));
  writeFile(billFile(c), R"({"id":")" + c + R"(","vendor":"City Power","date":"2026-01-05","amount":8410,"paid":null})");
  EXPECT_EQ(listed(), (std::map<std::string, std::string>{{a, "unreadable"}, {c, "8410"}}));

  // The accounting software's results the same way: each state shows in the next list.
  auto stateOf = [&](const std::string& id) {
    auto a = program_->send("GET", "/api/ap");
    EXPECT_EQ(a.status, 200) << a.body;
    json::Value j = parsed(a.body);
    for (const auto& r : j["bills"].array())
      if (r.memberText("id") == id) return r["qb"].memberText("state");
    // Tells a bill missing from the list apart from one listed without a state, which gives "".
    return std::string("no bill");
  };
  const fs::path result = qb() / "results" / ("bill-" + c + ".json");
  fs::create_directories(result.parent_path());
  writeFile(result, R"({"status":"posted","qbAmount":84.10})");
  EXPECT_EQ(stateOf(c), "posted");
  const auto resultAt = fs::last_write_time(result);
  // "failed" is as long as "posted", so once more the size stays the same and the time is put
  // back.
  writeFile(result, R"({"status":"failed","qbAmount":84.10})");
  fs::last_write_time(result, resultAt);
  EXPECT_EQ(stateOf(c), "failed");
  const fs::path nextResult = result.string() + ".next";
  writeFile(nextResult, R"({"status":"posted","qbAmount":84.10})");
  fs::last_write_time(nextResult, resultAt);
  fs::rename(nextResult, result);
  EXPECT_EQ(stateOf(c), "posted");
  fs::remove(result);
  // With the result gone the bill is still listed, but without a state.
  EXPECT_EQ(stateOf(c), "");
}

// One program marks bills paid while a second saves their memos: each bill keeps both.
TEST_F(ApRoutes, PaymentAndMemoFromTwoProgramsBothStay) {
  auto second = startSecond();
  ASSERT_TRUE(second);
  for (int round = 0; round < 12; ++round) {
    // A new bill each round, so a payment from an earlier round can't pass for this one's.
    const std::string id = newBill();
    Answer paid, memo;
    // Each thread fills its own Answer, and both are read after the joins, so the test itself has
    // no race.
    std::thread a([&] { paid = post("/api/ap/pay", R"({"id":")" + id + R"(","date":"2024-01-20","method":"cash"})"); });
    std::thread b([&] {
      memo = second->send("POST", "/api/ap/bill",
                          R"({"id":")" + id + R"(","vendor":"ACME Supply","date":"2024-01-10","amount":5000,"memo":"round )" +
                              std::to_string(round) + "\"}");
    });
    a.join();
    b.join();
    // Both must succeed: a program that finds the bill in use has to wait its turn, not refuse or
    // overwrite.
    EXPECT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(memo.status, 200) << memo.body;
    json::Value stored = parsed(readFile(billFile(id)));
    EXPECT_EQ(stored["paid"].memberText("method"), "cash") << "round " << round;
    EXPECT_EQ(stored.memberText("memo"), "round " + std::to_string(round));
    // Three entries: the bill made, paid, and its memo changed. Fewer would mean that one save
    // wrote over the other's history.
    EXPECT_EQ(stored["history"].array().size(), 3u);
  }
}

// Two programs listing at once make a weekly series' missing bills once.
TEST_F(ApRoutes, TwoProgramsListingMakeEachRepeatOnce) {
  auto second = startSecond();
  ASSERT_TRUE(second);
  const std::string today(parsed(program_->send("GET", "/api/ap").body).memberText("asOf"));
  auto day = ap::apDay(today);
  ASSERT_TRUE(day);
  for (int round = 0; round < 4; ++round) {
    // Clears the last round's bills, so the count below belongs to this series alone.
    fs::remove_all(data() / "zuriredu/ap");
    const std::string first = newBill(R"(,"repeat":"weekly")");
    json::Value b = parsed(readFile(billFile(first)));
    // Dated ten weeks back.
    std::string text = readFile(billFile(first));
    std::string old = ap::apDayText(*day - std::chrono::days(70));
    // The text 2024-01-10 is 10 characters long, and its first occurrence is replaced. The file is
    // edited directly, so the program hasn't had the chance to make the missing bills before the
    // two lists run.
    text.replace(text.find("2024-01-10"), 10, old);
    replaceFile(billFile(first), text);
    Answer x, y;
    std::thread a([&] { x = program_->send("GET", "/api/ap"); });
    std::thread c([&] { y = second->send("GET", "/api/ap"); });
    a.join();
    c.join();
    ASSERT_EQ(x.status, 200);
    ASSERT_EQ(y.status, 200);
    // A third listing after both have finished, so it shows what they left together, not what
    // either saw midway.
    auto list = parsed(program_->send("GET", "/api/ap").body)["bills"].array();
    // The first bill and one for each of the ten weeks since; a repeat made twice would give more.
    EXPECT_EQ(list.size(), 11u) << "round " << round;
    // Seventy days is exactly ten weeks, so the last repeat falls on today and is included.
    EXPECT_EQ(list.back().memberText("date"), today);
  }
}

}  // namespace
}  // namespace tessary::zuriredu::testing
