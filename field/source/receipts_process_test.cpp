// Purchase receipts sent from the phones and from the office, reviewed in the office, on purchase
// orders: the dispatch and field programs as processes on one data folder (and, built with
// RECEIPTS_ON_PG, in the shop's database).

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "field/source/twoprograms.h"
#include "shared/json/json.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "tests/support/forked.h"
#include "tests/support/http.h"
#ifdef RECEIPTS_ON_PG
#include "tests/support/db.h"
#endif

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::http;

// Drives the dispatch program as the office and the field program as the phones of Ann and Bob,
// both working on the same records. SetUp seeds vendors, work orders and four purchase orders,
// starts dispatch, saves Bob through it, and only then starts the field program and signs him in.
// A test acts through office(), ann() or bob() and then reads the stored records itself, so an
// answer and what was really saved are checked apart. The last test sends requests from parallel
// processes to make both programs write the same records at once.
const std::string kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\n";

// Text that isn't JSON becomes a default Value, so a bad answer shows up as a failed comparison
// and not as access to an empty optional.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// A body's members over the base body.
std::string with(std::string base, const std::string& more) {
  // The base must be a non-empty object ending in its brace: {"a":1} with "b":2 gives
  // {"a":1,"b":2}. A member the base already has is then there twice, and the cases count on the
  // later one winning: kHand with "category":"Parts" is saved as Parts.
  if (more.empty()) return base;
  base.pop_back();
  return base + "," + more + "}";
}

class ReceiptsTest : public testing::TwoProgramsTest {
 protected:
  void SetUp() override {
    TwoProgramsTest::SetUp();
#ifdef RECEIPTS_ON_PG
    // The database has to exist and be named in the settings under root_ before either program
    // starts.
    tdb_ = std::make_unique<tessary::testing::TempDatabase>();
    testing::pointAtDatabase(root_, tdb_->dsn());
#endif
    // A fatal failure inside startDispatch only leaves that function. Without this wrapper SetUp
    // would go on and use a dispatch program that isn't there.
    ASSERT_NO_FATAL_FAILURE(both_.startDispatch(root_));
    Answer bob = office().send("POST", "/api/operators/save", R"({"name":"Bob Roe","rv":{"on":true,"pin":"135790"}})");
    ASSERT_EQ(bob.status, 200) << bob.body;
    // The terms cover the forms the due date rules must tell apart: plain net15 and net30, one
    // with blanks and a capital, one with too many days and one with an extra word.
    save("zuriredu/vendors.json", R"({"vendors":[
      {"id":"v1","name":"Home Supply","terms":"net15"},{"id":"v2","name":"Lock Depot","terms":" Net30 "},
      {"id":"v3","name":"Long Terms","terms":"net400"},{"id":"v4","name":"Wordy","terms":"net30 days"},
      {"id":"v5","name":"Plain","terms":"net30"}]})");
    // Orders 26-1001 and 26-1002 name the same customer in different case and spacing, and 26-1003
    // names another. POLinks needs both the match and the mismatch.
    save("zuriredu/orders/o26-1001.json", R"({"id":"o26-1001","no":"26-1001","systemId":"sys1","cust":{"name":"Deli Corp"}})");
    save("zuriredu/orders/o26-1002.json", R"({"id":"o26-1002","no":"26-1002","cust":{"name":" DELI corp "}})");
    save("zuriredu/orders/o26-1003.json", R"({"id":"o26-1003","no":"26-1003","systemId":"sys2","cust":{"name":"Bakery"}})");
    // The four purchase orders differ in what can be done with them: 1001 is linked to a work
    // order, 1002 has a customer but no work order, 1003 is for stock and 1004 is cancelled.
    po("PO-26-1001", R"("vendorId":"v1","vendorName":"Home Supply","orderId":"o26-1001","orderNo":"26-1001","systemId":"sys1","status":"ordered","lines":[{"text":"Mortise cylinder"}])");
    po("PO-26-1002", R"("vendorId":"v1","vendorName":"Home Supply","status":"received","cust":{"name":"Deli Corp"})");
    po("PO-26-1003", R"("vendorName":"Lock Depot","status":"ordered","forStock":true)");
    po("PO-26-1004", R"("vendorId":"v2","vendorName":"Lock Depot","status":"cancel")");
    ASSERT_NO_FATAL_FAILURE(both_.startField(root_));
    // Bob can sign in only now: the office had to save him with his PIN first, and the field
    // program has to be running.
    bob_ = testing::phoneSignIn(both_.field->port(), "bob roe", "135790");
    ASSERT_FALSE(bob_.empty());
  }
  void TearDown() override {
    // Both programs are let go before the base class cleans up. The temporary database, where
    // there is one, lasts longer, since it goes only with the fixture's members.
    both_.field.reset();
    both_.dispatch.reset();
    TwoProgramsTest::TearDown();
  }

  tessary::testing::Program& office() const { return *both_.dispatch; }
  // Takes the members without braces and needs at least one, because a comma already follows the
  // id. It writes a whole record, so a second call for the same id replaces the first, along with
  // any receipts and history on it.
  void po(const std::string& id, const std::string& members) const {
    save("zuriredu/pos/" + id + ".json", R"({"id":")" + id + R"(",)" + members + "}");
  }
  json::Value poRec(const std::string& id) const {
    return store::GetMap(dir(), store::POs, id).value_or(json::Value());
  }
  // With no body the default POST turns into a GET, so a bare ann(target) reads. An empty POST
  // can't be sent this way. Any other method, such as the PUT in UploadsAndSaves, goes out as
  // given.
  Answer ann(const std::string& target, const std::string& body = "", const std::string& method = "POST") const {
    return both_.phone(target, body.empty() && method == "POST" ? "GET" : method, body);
  }
  // Sends Bob's own cookie, as both_.phone carries Ann's session. Method and body come in the
  // opposite order to ann().
  Answer bob(const std::string& target, const std::string& method = "GET", const std::string& body = "") const {
    return http(both_.field->port(),
                {.method = method, .target = target, .headers = {{"Cookie", bob_}, {"X-WDL", "1"}}, .body = body});
  }
  // A fresh upload's token through the office.
  std::string upload(const std::string& bytes = kPdf) const {
    Answer a = office().send("POST", "/api/receipt/upload", bytes);
    EXPECT_EQ(a.status, 200) << a.body;
    return parsed(a.body)["tok"].str();
  }
  std::vector<json::Value> receipts() const {
    std::vector<json::Value> out;
    // A receipt that can't be read as a record is left out, so sizes taken from this list count
    // readable receipts only.
    for (const auto& id : store::IDs(dir(), store::Receipts))
      if (auto v = store::GetMap(dir(), store::Receipts, id)) out.push_back(*v);
    return out;
  }

#ifdef RECEIPTS_ON_PG
  // Declared before both_, so it is destroyed after the programs that use it.
  std::unique_ptr<tessary::testing::TempDatabase> tdb_;
#endif
  testing::Office both_;
  std::string bob_;
};

// A complete hand-typed receipt that saves as it stands; cases change it through with(). Amounts
// are in cents, so 1250 is $12.50. Its vendor is on the seeded list with net15 terms.
const std::string kHand = R"({"manual":true,"vendor":"Home Supply","amount":1250,"date":"2025-01-20","category":"Office supplies"})";

TEST_F(ReceiptsTest, RecordRules) {
  // One upload serves every case built on pic, because each of those is refused and so doesn't use
  // it up.
  const std::string tok = upload();
  ASSERT_FALSE(tok.empty());
  const std::string pic = R"({"tok":")" + tok + R"(","date":"2025-01-20","category":"Office supplies"})";
  // Due dates count from the receipt's date, 2025-01-20: net15 gives February 4 (20 + 15 = 35,
  // less 31) and net30 gives February 19. Terms that don't fit, net400 and "net30 days", make it
  // due on the receipt's own date. The impossible February 30 is dropped in favour of the vendor's
  // terms. The first case lacks a date as well as a category, which fixes the order of the checks:
  // the category is asked for first.
  struct Case {
    std::string name, body;
    std::string error;                              // "" : saved
    std::vector<std::pair<std::string, std::string>> want;  // member -> encoded value ("-" absent)
  } cases[] = {
      {"blank category first", R"({"manual":true,"vendor":"A","amount":1,"category":"  "})",
       "Pick the category - what the money was spent on.", {}},
      {"Parts for no job", with(kHand, R"("category":"Parts")"), "", {{"orderId", "-"}, {"category", R"("Parts")"}}},
      {"parts for a job needs one", with(kHand, R"("category":"parts for a job")"),
       "Pick the work order the parts were for.", {}},
      {"Parts with a missing order", with(kHand, R"("category":"Parts","orderId":"o-missing")"),
       "Pick the work order the parts were for.", {}},
      {"PO names the work order", with(kHand, R"("category":"Parts for a job","poId":" PO-26-1001 ")"), "",
       {{"orderId", R"("o26-1001")"}, {"orderNo", R"("26-1001")"}, {"job", R"("Deli Corp")"},
        {"po", R"("PO-26-1001")"}, {"poId", R"("PO-26-1001")"}}},
      {"cancelled PO", with(kHand, R"("poId":"PO-26-1004")"), "Purchase order PO-26-1004 was cancelled - pick another.", {}},
      {"PO not on file", with(kHand, R"("poId":"PO-26-1999")"),
       "Purchase order PO-26-1999 isn't on file any more - pick another.", {}},
      {"Account is paid", with(kHand, R"("kind":"Account")"), "", {{"kind", R"("paid")"}}},
      {"no date", R"({"manual":true,"vendor":"A","amount":1,"category":"x"})", "Pick the date on the receipt.", {}},
      {"-1 cent", with(pic, R"("amount":-1)"), "Check the amount.", {}},
      {"too much", with(pic, R"("amount":100000001)"), "Check the amount.", {}},
      {"a million", with(kHand, R"("amount":100000000)"), "", {{"amount", "100000000"}}},
      {"fraction", with(kHand, R"("amount":12.5)"), "Bad request.", {}},
      {"hand typed needs a vendor", with(kHand, R"("vendor":" ")"), "Pick or type the vendor / store.", {}},
      {"list's spelling", with(kHand, R"("vendor":"home supply")"), "",
       {{"vendor", R"("Home Supply")"}, {"vendorId", R"("v1")"}, {"vendorNew", "-"}}},
      {"new vendor", with(kHand, R"("vendor":"Corner Hardware")"), "", {{"vendorNew", "true"}, {"vendorId", "-"}}},
      {"net15 due", with(kHand, R"("kind":"account")"), "", {{"dueDate", R"("2025-02-04")"}}},
      {"bad due day uses terms", with(kHand, R"("kind":"account","dueDate":"2025-02-30")"), "",
       {{"dueDate", R"("2025-02-04")"}}},
      {"paid has no due", with(kHand, R"("dueDate":"2025-03-01")"), "", {{"dueDate", "-"}}},
      {" Net30 ", with(kHand, R"("kind":"account","vendor":"Lock Depot")"), "", {{"dueDate", R"("2025-02-19")"}}},
      {"net30", with(kHand, R"("kind":"account","vendor":"Plain")"), "", {{"dueDate", R"("2025-02-19")"}}},
      {"net400", with(kHand, R"("kind":"account","vendor":"Long Terms")"), "", {{"dueDate", R"("2025-01-20")"}}},
      {"net30 days", with(kHand, R"("kind":"account","vendor":"Wordy")"), "", {{"dueDate", R"("2025-01-20")"}}},
      {"typed account", with(kHand, R"("payFrom":{"name":" Petty cash ","type":"Bank","number":"9"})"), "",
       {{"payFrom", R"({"name":"Petty cash"})"}}},
      {"ledger account", with(kHand, R"("payFrom":{"listID":"80000001","type":"Savings","name":"x"})"), "",
       {{"payFrom", R"({"listID":"80000001"})"}}},
      {"empty account", with(kHand, R"("payFrom":{"type":"Bank"})"), "", {{"payFrom", "-"}}},
      {"note blanks and cut", with(kHand, R"("note":"a\tb\nc )" + std::string(600, 'n') + R"(")"), "",
       {{"note", "\"a b c " + std::string(494, 'n') + "\""}}},
  };
  // The amount's upper limit is inclusive: 100000000 is saved and 100000001 refused. In the note
  // case tab and newline become blanks and the text is cut to 500 characters, the 6 of "a b c "
  // and 494 of the 600 n's.
  for (const auto& c : cases) {
    Answer a = office().send("POST", "/api/receipt", c.body);
    json::Value v = parsed(a.body);
    if (!c.error.empty()) {
      EXPECT_EQ(a.status, 400) << c.name;
      EXPECT_EQ(v["error"].str(), c.error) << c.name;
      continue;
    }
    ASSERT_EQ(a.status, 200) << c.name << ": " << a.body;
    const json::Value& r = v["receipt"];
    for (const auto& [k, want] : c.want) {
      const json::Value* m = r.find(k);
      // Compares encoded JSON, so the type counts too: true differs from "true". An absent member
      // reads as "-", which is how a case demands that something was not stored.
      EXPECT_EQ(m ? json::encode(*m) : "-", want) << c.name << ": " << k;
    }
  }
  // The two refused pic cases carried this token. The upload must outlive them, or a corrected
  // send would have no picture to attach.
  EXPECT_TRUE(store::HasBlob(dir(), store::ReceiptUploads, tok)) << "failed checks keep the upload";

  // Three ids of the wrong shape: capital letters at the end, one digit short, and a path leading
  // out of the receipts folder. They are refused by shape, while the well-formed id further down
  // gets as far as the lookup and its different message.
  for (const std::string id : {"R250120120000ABCDEF", "R25012012000abcdef", "../zuriredu/vendors"}) {
    Answer a = office().send("POST", "/api/receipt/done", R"({"id":")" + id + R"(","billId":"b1"})");
    EXPECT_EQ(a.status, 404) << id;
    EXPECT_EQ(parsed(a.body)["error"].str(), "bad id") << id;
  }
  EXPECT_EQ(parsed(office().send("POST", "/api/receipt/done", R"({"id":"R250120120000abcdef","billId":"b1"})").body)["error"].str(),
            "That receipt isn't on file.");
}

TEST_F(ReceiptsTest, UploadsAndSaves) {
  const fs::path ups = fs::path(dir()) / "zuriredu/receipts/files/_up";
  // The PDF header is 9 bytes, so this is exactly 25 MiB, and the one blank added when it is sent
  // puts it a single byte over.
  std::string atCap = "%PDF-1.4\n" + std::string(25 * 1024 * 1024 - 9, ' ');
  Answer big = ann("/api/receipt/upload", atCap + " ");
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(parsed(big.body)["error"].str(), "That file is too big (25 MB at most).");
  Answer gif = ann("/api/receipt/upload", "GIF89a\x01\x00\x01\x00");
  EXPECT_EQ(gif.status, 400);
  EXPECT_EQ(parsed(gif.body)["error"].str(), "That isn't a picture (JPEG / PNG) or a PDF.");
  EXPECT_TRUE(store::ListBlobs(dir(), store::ReceiptUploads).value_or(std::vector<store::BlobInfo>{}).empty())
      << "a refused upload stores nothing";
  EXPECT_EQ(ann("/api/receipt/upload", kPdf, "PUT").status, 400);

  Answer up = ann("/api/receipt/upload", kPdf);
  ASSERT_EQ(up.status, 200) << up.body;
  json::Value u = parsed(up.body);
  const std::string tok = u["tok"].str();
  EXPECT_EQ(tok.size(), 28u);
  EXPECT_EQ(u["ext"].str(), "pdf");
  EXPECT_EQ(json::encode(u["fields"]), "{}");
  // An upload succeeds even when nothing could be read from the file: the fields are empty, the
  // reason stands in readError and the token is still good.
  EXPECT_FALSE(u["readError"].str().empty());

#ifndef RECEIPTS_ON_PG
  // A day-old upload goes at the next upload.
  fs::last_write_time(ups / tok, fs::file_time_type::clock::now() - std::chrono::hours(25));
  // The first upload was just dated 25 hours back, an hour past the limit. Clearing out happens
  // during an upload, so this request has to come before the check that the old file is gone. From
  // here on tok is dead and fresh is the token to save with.
  const std::string fresh = parsed(ann("/api/receipt/upload", kPdf).body)["tok"].str();
  EXPECT_FALSE(fs::exists(ups / tok));
  Answer late = ann("/api/receipt", R"({"tok":")" + tok + R"(","date":"2025-01-20","category":"Fuel"})");
  EXPECT_EQ(parsed(late.body)["error"].str(), "The picture didn't reach the office - take it again.");
#else
  // File times can't be set back here, so the first upload is still there and is used for the
  // save.
  const std::string fresh = tok;
#endif

  // The same send twice: one receipt, the second upload dropped.
  const std::string body = R"({"tok":")" + fresh + R"(","date":"2025-01-20","category":"Fuel","rid":"r-1","amount":4200})";
  Answer first = ann("/api/receipt", body);
  ASSERT_EQ(first.status, 200) << first.body;
  json::Value r = parsed(first.body)["receipt"];
  EXPECT_EQ(r["tech"].str(), "Ann Lee");
  EXPECT_TRUE(r["by"].str().starts_with("Ann Lee (")) << r["by"].str();
  EXPECT_EQ(r["file"].str(), "pdf");
  EXPECT_EQ(r["status"].str(), "new");
  const std::string id = r["id"].str();
  const std::string second = upload();
  // Token, date and category all differ from the first send; the equal rid alone makes it a
  // repeat. The answer gives back the first receipt, and the new upload is removed so that it
  // isn't left with no receipt.
  Answer again = ann("/api/receipt", R"({"tok":")" + second + R"(","date":"2025-01-21","category":"Food","rid":"r-1"})");
  EXPECT_TRUE(parsed(again.body)["again"].asBool());
  EXPECT_EQ(parsed(again.body)["receipt"]["id"].str(), id);
  EXPECT_FALSE(store::HasBlob(dir(), store::ReceiptUploads, second));
  EXPECT_EQ(receipts().size(), 1u);

  // The picture: Ann's own on the phone, any in the office.
  Answer file = ann("/api/receipt/file?id=" + id, "", "GET");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, kPdf);
  EXPECT_EQ(file.header("content-type"), "application/pdf");
  EXPECT_EQ(file.header("content-disposition"), "inline; filename=\"receipt-" + id + ".pdf\"");
  EXPECT_EQ(file.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(file.header("cache-control"), "no-store");
  // Another technician's receipt gets a 404, just like one that doesn't exist.
  EXPECT_EQ(bob("/api/receipt/file?id=" + id).status, 404);
  EXPECT_EQ(office().get("/api/receipt/file?id=" + id).body, kPdf);
  // A hand-typed receipt ignores a token sent with it, so its file stays blank. That makes it the
  // example of a receipt without a picture here and for the scan below.
  Answer hand = office().send("POST", "/api/receipt", with(kHand, R"("tok":")" + upload() + R"(")"));
  EXPECT_EQ(parsed(hand.body)["receipt"]["file"].str(), "");
  Answer noFile = office().get("/api/receipt/file?id=" + parsed(hand.body)["receipt"]["id"].str());
  EXPECT_EQ(noFile.status, 404);
  // Only the 27 characters of the message itself are compared, whatever follows them in the body.
  EXPECT_EQ(noFile.body.substr(0, 27), "That receipt isn't on file.");

  // The bill editor reads a copy of the picture, kept as a scan under a scan name.
  Answer scan = office().send("POST", "/api/receipt/scan", R"({"id":")" + id + R"("})");
  ASSERT_EQ(scan.status, 200) << scan.body;
  json::Value sc = parsed(scan.body);
  // The scan's name is 20 characters and ".pdf". The copy has its own name and place, so the bill
  // editor doesn't work on the receipt's own file.
  EXPECT_EQ(sc["scan"].str().size(), 24u);
  EXPECT_TRUE(sc["scan"].str().ends_with(".pdf"));
  EXPECT_EQ(store::GetBlob(dir(), store::BillScans, sc["scan"].str()).value_or(""), kPdf);
  // As with the upload, a failed reading comes back as text in error while the request succeeds
  // and the copy is kept.
  EXPECT_FALSE(sc["error"].str().empty());
  EXPECT_EQ(parsed(office().send("POST", "/api/receipt/scan", R"({"id":")" + parsed(hand.body)["receipt"]["id"].str() + R"("})").body)["error"].str(),
            "The receipt's picture isn't on file.");

  // The phone's list: own receipts, "new" ones of any age, others of the last 120 days.
  save("zuriredu/receipts/R240101120000aaaaaa.json",
       R"({"id":"R240101120000aaaaaa","tech":"Ann Lee","at":"2024-01-01T12:00:00Z","status":"new","amount":1})");
  // Same age and technician as the record before it, but done, so it falls outside the 120 days
  // and must be missing from the list.
  save("zuriredu/receipts/R240101120000bbbbbb.json",
       R"({"id":"R240101120000bbbbbb","tech":"Ann Lee","at":"2024-01-01T12:00:00Z","status":"done","amount":1})");
  // Recent and new, but Bob's: only the technician's name can keep it off Ann's list.
  save("zuriredu/receipts/R240101120000cccccc.json",
       R"({"id":"R240101120000cccccc","tech":"Bob Roe","at":"2099-01-01T12:00:00Z","status":"new","amount":1})");
  std::vector<std::string> ids;
  const json::Value mine = parsed(ann("/api/receipts", "", "GET").body);
  for (const auto& e : mine["receipts"].array()) ids.push_back(e["id"].str());
  // Newest first: today's receipt, then the one from 2024 that stays because it is still new. The
  // hand-typed receipt isn't here as the office sent it.
  EXPECT_EQ(ids, (std::vector<std::string>{id, "R240101120000aaaaaa"}));
  // The office sees every technician's receipts: the one with the picture, the hand-typed one and
  // the three written above.
  EXPECT_EQ(parsed(office().get("/api/receipts").body)["receipts"].size(), 5u);
}

TEST_F(ReceiptsTest, ReviewStatusesAndThePOEntry) {
  Answer saved = ann("/api/receipt", with(kHand, R"("poId":"PO-26-1001","category":"Parts")"));
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::string id = parsed(saved.body)["receipt"]["id"].str();
  // The lambda returns a copy of the list, as the record that poRec hands back is gone at the end
  // of the statement.
  auto entries = [&](const std::string& po) { return poRec(po)["receipts"]; };
  auto notes = [&](const std::string& po) { return poRec(po)["history"].size(); };
  ASSERT_EQ(entries("PO-26-1001").size(), 1u);
  // The record is kept in a variable because hist refers into it.
  const json::Value first = poRec("PO-26-1001");
  const json::Value& hist = first["history"];
  // The four bytes are the receipt emoji in UTF-8. The note words the stored 1250 cents as $12.50
  // and names the technician.
  EXPECT_EQ(hist.at(hist.size() - 1)["note"].str(), "\xF0\x9F\xA7\xBE Paid receipt added - $12.50 at Home Supply (Ann Lee)");
  const std::size_t notesAfterAdd = notes("PO-26-1001");

  // Extra members must start with a comma, or be empty for a body holding the id alone.
  auto act = [&](const std::string& route, const std::string& members) {
    return office().send("POST", "/api/receipt/" + route, R"({"id":")" + id + R"(")" + members + "}");
  };
  // The steps share one receipt, so each starts from the status the one before it left and their
  // order matters. Refused steps are checked as well: they must leave status and bill as they
  // were. A second done replaces b1 with b2, reopen clears the bill, and only then can the receipt
  // be returned. The numeric billId is refused as a bad request and not turned into text.
  struct Step {
    std::string route, members;
    int status;
    std::string error, statusAfter, billAfter;
  } steps[] = {
      {"resubmit", R"(,"manual":true,"vendor":"Home Supply","amount":1250,"date":"2025-01-20","category":"Parts")", 200,
       "", "new", ""},
      {"done", "", 400, "Which bill?", "new", ""},
      {"done", R"(,"billId":"  ")", 400, "Which bill?", "new", ""},
      {"done", R"(,"billId":"b1","by":"Mallory")", 200, "", "done", "b1"},
      {"done", R"(,"billId":"b2")", 200, "", "done", "b2"},
      {"return", R"(,"reason":"blurry")", 400, "It's already entered as a bill - void the bill instead.", "done", "b2"},
      {"resubmit", R"(,"manual":true,"vendor":"Home Supply","amount":1250,"date":"2025-01-20","category":"Parts")", 400,
       "The office already entered it as a bill.", "done", "b2"},
      {"reopen", "", 200, "", "new", ""},
      {"return", R"(,"reason":"blurry")", 200, "", "returned", ""},
      {"done", R"(,"billId":7)", 400, "Bad request.", "returned", ""},
  };
  for (const auto& s : steps) {
    Answer a = act(s.route, s.members);
    EXPECT_EQ(a.status, s.status) << s.route << s.members << ": " << a.body;
    if (!s.error.empty()) {
      EXPECT_EQ(parsed(a.body)["error"].str(), s.error) << s.route << s.members;
    }
    json::Value r = store::GetMap(dir(), store::Receipts, id).value_or(json::Value());
    EXPECT_EQ(r["status"].str(), s.statusAfter) << s.route << s.members;
    EXPECT_EQ(r.memberText("billId"), s.billAfter) << s.route << s.members;
    // The PO entry follows each change, without another note.
    EXPECT_EQ(entries("PO-26-1001").at(0)["status"].str(), s.statusAfter) << s.route << s.members;
    EXPECT_EQ(entries("PO-26-1001").at(0).memberText("billId"), s.billAfter) << s.route << s.members;
    if (s.route == "done" && s.status == 200) {
      // The step sent "by":"Mallory", which must not end up on the record.
      EXPECT_NE(r["doneBy"].str(), "Mallory") << "who acts comes from the session";
      EXPECT_FALSE(r["doneBy"].str().empty());
    }
  }
  // The count is the same as after the first save: ten steps changed the entry in place and none
  // wrote to the order's history.
  EXPECT_EQ(notes("PO-26-1001"), notesAfterAdd);

  // The phone fixes the returned receipt onto another PO: the entry moves, with a note there.
  ASSERT_EQ(act("return", R"(,"reason":"wrong PO")").status, 200);
  // Changing the poId has to touch three records: the receipt, the old order, which loses its
  // entry, and the new one, which gains it with the new amount of 990 cents.
  Answer moved = ann("/api/receipt/resubmit",
                     R"({"id":")" + id + R"(","manual":true,"vendor":"Home Supply","amount":990,"date":"2025-01-22","category":"Parts","poId":"PO-26-1002"})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(parsed(moved.body)["receipt"]["poId"].str(), "PO-26-1002");
  EXPECT_EQ(entries("PO-26-1001").size(), 0u);
  ASSERT_EQ(entries("PO-26-1002").size(), 1u);
  EXPECT_EQ(entries("PO-26-1002").at(0)["amount"].numberText(), "990");
  EXPECT_NE(json::encode(poRec("PO-26-1002")["history"]).find("Paid receipt added - $9.90"), std::string::npos);
  Answer bobs = bob("/api/receipt/resubmit", "POST",
                    R"({"id":")" + id + R"(","manual":true,"vendor":"A","amount":5,"date":"2025-01-22","category":"Fuel"})");
  EXPECT_EQ(bobs.status, 404) << "another technician's receipt";
  Answer again = ann("/api/receipt/resubmit",
                     R"({"id":")" + id + R"(","manual":true,"vendor":"A","amount":5,"date":"2025-01-22","category":"Fuel"})");
  // The receipt is new again after the move, so this send counts as a repeat and its values are
  // not taken over.
  EXPECT_TRUE(parsed(again.body)["again"].asBool()) << "resubmit on a new receipt";
  // An operator who may see the accounting lists but not change them.
  ASSERT_EQ(office().send("POST", "/api/operators/save",
                          R"({"name":"Cal Clerk","user":"clerk","pw":"clerk-pass","perm":{"accounting":{"see":true}}})").status,
            200);
  // Replaces the office session, so every later office() call in this test runs as the clerk. That
  // is why the permission checks stand at the end.
  ASSERT_TRUE(office().signIn("clerk", "clerk-pass"));
  EXPECT_EQ(office().get("/api/receipts").status, 200);
  EXPECT_EQ(office().send("POST", "/api/receipt/return", R"({"id":")" + id + R"(","reason":"x"})").status, 403);
  EXPECT_EQ(office().send("POST", "/api/receipt", kHand).status, 403);
  // Any status from 404 up will do, as the point is only that the phone can't mark a receipt
  // entered.
  EXPECT_GE(ann("/api/receipt/done", R"({"id":")" + id + R"(","billId":"b1"})").status, 404) << "office only";
  // None of the refused calls may have changed the receipt.
  EXPECT_EQ(store::GetMap(dir(), store::Receipts, id).value_or(json::Value())["status"].str(), "new");
}

TEST_F(ReceiptsTest, FormLists) {
  const fs::path cats = fs::path(dir()) / "zuriredu/apcategories.json";
  // Two of these accounts must not be offered: the one with a blank listID and the one of type
  // Income. The rest are stored out of order to show the sorting.
  save("zuriredu/items.json", R"({"accounts":[{"listID":"","fullName":"No id","type":"Bank"},
    {"listID":"c1","fullName":"Visa","type":"CreditCard","number":"4111"},{"listID":"b2","fullName":"checking","type":"Bank"},
    {"listID":"b1","fullName":"Savings","type":"Bank"},{"listID":"x1","fullName":"Sales","type":"Income"}]})");
  save("zuriredu/billsettings.json", R"({"payAccounts":[" Petty cash ",""]})");
  // Typed vendors: once per name in the newest spelling; a list vendor in any case is not pending.
  save("zuriredu/receipts/R250101120000aaaaaa.json",
       R"({"id":"R250101120000aaaaaa","at":"2025-01-01T12:00:00Z","vendor":"corner hardware","vendorNew":true})");
  save("zuriredu/receipts/R250102120000aaaaaa.json",
       R"({"id":"R250102120000aaaaaa","at":"2025-01-02T12:00:00Z","vendor":"Corner Hardware","vendorNew":true})");
  save("zuriredu/receipts/R250103120000aaaaaa.json",
       R"({"id":"R250103120000aaaaaa","at":"2025-01-03T12:00:00Z","vendor":"HOME supply","vendorNew":true})");

  Answer a = ann("/api/receipt/lists", "", "GET");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("cache-control"), "no-store");
  json::Value v = parsed(a.body);
  EXPECT_EQ(v["vendors"].size(), 5u);
  // Corner Hardware was typed on January 1 and 2 and takes the later spelling. "HOME supply" is on
  // the vendor list apart from its case, so it isn't pending although its receipt says vendorNew.
  EXPECT_EQ(json::encode(v["pending"]), R"(["Corner Hardware"])");
  EXPECT_EQ(v["categories"].at(0).str(), "Parts");
  EXPECT_EQ(v["categories"].at(1).str(), "Shop inventory");
  // Bank accounts come before the card and sort by name regardless of case, so "checking" precedes
  // "Savings". The typed account follows, trimmed, and the blank one is dropped.
  EXPECT_EQ(json::encode(v["payAccounts"]),
            json::encode(parsed(R"([{"listID":"b2","fullName":"checking","type":"Bank"},{"listID":"b1","fullName":"Savings","type":"Bank"},)"
            R"({"listID":"c1","fullName":"Visa","type":"CreditCard","number":"4111"},{"name":"Petty cash"}])")));
  std::vector<std::string> offered;
  for (const auto& p : v["pos"].array()) offered.push_back(p["id"].str());
  // Highest number first. PO-26-1004 is missing because it is cancelled; PO-26-1002 is still
  // offered although it was received.
  EXPECT_EQ(offered, (std::vector<std::string>{"PO-26-1003", "PO-26-1002", "PO-26-1001"}));
  EXPECT_EQ(v["pos"].at(2)["first"].str(), "Mortise cylinder");
  // Here lines is the number of lines and not the lines themselves.
  EXPECT_EQ(v["pos"].at(2)["lines"].numberText(), "1");

  // The categories file is written once; an unreadable one is never written over.
  auto catsText = [&] {
    // Gives "?" for a file that is missing or can't be read, which no written categories file
    // would equal.
    auto found = store::FindFile(cats.string());
    return found.state == store::Found::Readable ? found.bytes : std::string("?");
  };
  const std::string once = catsText();
  EXPECT_NE(once.find("\"fieldCats\": true"), std::string::npos) << once;
  EXPECT_EQ(office().get("/api/receipt/lists").status, 200);
  EXPECT_EQ(catsText(), once);
  save("zuriredu/apcategories.json", "{\"categories\": [");
  Answer bad = office().get("/api/receipt/lists");
  // The built-in categories are served in place of the torn file. The "?" after it proves the file
  // was left torn: had the lists been written over it, it would read again.
  EXPECT_EQ(parsed(bad.body)["categories"].at(1).str(), "Shop inventory");
  EXPECT_EQ(catsText(), "?");

#ifndef RECEIPTS_ON_PG
  // With the data folder gone the lists answer 503.
  fs::rename(fs::path(dir()), root_ / "away");
  // The answer is kept and the folder moved back before anything is checked, so the programs and
  // the cleanup find it in its place whatever the checks say.
  Answer gone = ann("/api/receipt/lists", "", "GET");
  fs::rename(root_ / "away", fs::path(dir()));
  EXPECT_EQ(gone.status, 503);
  EXPECT_EQ(parsed(gone.body)["error"].str(), "The data folder can't be reached right now.");
#endif
}

TEST_F(ReceiptsTest, POLinks) {
  auto link = [&](const std::string& members) { return office().send("POST", "/api/po/link", "{" + members + "}"); };
  const std::size_t before = poRec("PO-26-1001")["history"].size();
  // The order is already linked to o26-1001, so this succeeds without a further history line.
  Answer same = link(R"("id":"PO-26-1001","orderId":"o26-1001")");
  ASSERT_EQ(same.status, 200) << same.body;
  EXPECT_EQ(poRec("PO-26-1001")["history"].size(), before) << "relinking to the same order adds nothing";
  Answer other = link(R"("id":"PO-26-1001","orderId":"o26-1003")");
  EXPECT_EQ(parsed(other.body)["error"].str(), "That work order is for a different customer than the purchase order.");
  // The order's customer is " DELI corp " and the purchase order's "Deli Corp". They count as the
  // same, so blanks around the name and its case must not block a link.
  Answer folded = link(R"("id":"PO-26-1002","orderId":"o26-1002")");
  ASSERT_EQ(folded.status, 200) << folded.body;
  EXPECT_EQ(parsed(folded.body)["po"]["orderNo"].str(), "26-1002");
  // An empty orderId means unlink. The member is then removed from the record and not stored as an
  // empty text.
  Answer phone = ann("/api/po/link", R"({"id":"PO-26-1002","orderId":""})");
  ASSERT_EQ(phone.status, 200) << phone.body;
  json::Value unlinked = parsed(phone.body)["po"];
  EXPECT_FALSE(unlinked.find("orderId"));
  const json::Value& h = unlinked["history"];
  EXPECT_EQ(h.at(h.size() - 1)["note"].str(), "Unlinked from work order #26-1002");
  EXPECT_TRUE(h.at(h.size() - 1)["by"].str().starts_with("Ann Lee (")) << "who links comes from the session";
  EXPECT_EQ(parsed(link(R"("id":"PO-26-1003","orderId":"o26-1001")").body)["error"].str(),
            "This purchase order is for stock - there's no customer to link a work order for.");

  auto stock = [&](const std::string& order, bool add) {
    return office().send("POST", "/api/po/stockjob",
                         R"({"id":"PO-26-1003","orderId":")" + order + R"(","add":)" + (add ? "true" : "false") + "}");
  };
  ASSERT_EQ(stock("o26-1001", true).status, 200);
  // Adding the same work order twice must succeed and still leave one entry. Taking the last one
  // off removes the whole forOrders member.
  ASSERT_EQ(stock("o26-1001", true).status, 200);
  EXPECT_EQ(json::encode(poRec("PO-26-1003")["forOrders"]), R"([{"id":"o26-1001","no":"26-1001"}])");
  ASSERT_EQ(stock("o26-1001", false).status, 200);
  json::Value s = poRec("PO-26-1003");
  EXPECT_FALSE(s.find("forOrders"));
  EXPECT_EQ(s["history"].at(s["history"].size() - 1)["note"].str(), "Stock no longer for any work order");

  // The work orders' summary: one received and one ordered PO, then both received.
  po("PO-26-1005", R"("vendorId":"v1","status":"ordered","orderId":"o26-1001","receivedAt":"")");
  po("PO-26-1006", R"("vendorId":"v1","status":"received","orderId":"o26-1001","receivedAt":"2026-03-02T10:00:00Z")");
  // Replaces the seeded order with a cancelled one that is still linked to the same work order. It
  // must not be counted, so n below is 2 and not 3.
  po("PO-26-1001", R"("vendorId":"v1","vendorName":"Home Supply","status":"cancel","orderId":"o26-1001")");
  json::Value wo = parsed(ann("/api/po/wostatus", "", "GET").body)["wo"]["o26-1001"];
  EXPECT_EQ(json::encode(wo), R"({"n":2,"open":1,"ordered":1})");
  // With this one received nothing is open, and only then does the summary carry receivedAt. It is
  // the later of the two, March 5 over March 2, in the text it was stored with, offset included.
  po("PO-26-1005", R"("vendorId":"v1","status":"received","orderId":"o26-1001","receivedAt":"2026-03-05T09:00:00-06:00")");
  wo = parsed(office().get("/api/po/wostatus").body)["wo"]["o26-1001"];
  EXPECT_EQ(json::encode(wo), R"({"n":2,"open":0,"receivedAt":"2026-03-05T09:00:00-06:00"})");
  EXPECT_EQ(ann("/api/po/stockjob", R"({"id":"PO-26-1003","orderId":"o26-1001","add":true})").status, 200);
}

TEST_F(ReceiptsTest, POsLinkedToBillsAndReceipts) {
  // Bills share number, date and amount and differ only by vendor, which is what the link rules
  // look at. 123456 cents appears as $1,234.56 in the note checked at the end.
  auto bill = [&](const std::string& vendor) {
    Answer a = office().send("POST", "/api/ap/bill",
                             R"({"vendor":")" + vendor + R"(","billNo":"77","date":"2025-01-20","terms":"net30","amount":123456,"category":"Parts"})");
    EXPECT_EQ(a.status, 200) << a.body;
    return parsed(a.body)["bill"]["id"].str();
  };
  auto linkpo = [&](const std::string& po, const std::string& members) {
    return office().send("POST", "/api/ap/linkpo", R"({"po":")" + po + R"(",)" + members + "}");
  };
  const std::string depot = bill("Lock Depot");
  EXPECT_EQ(parsed(linkpo("PO-26-1002", R"("billId":")" + depot + R"(")").body)["error"].str(),
            "That bill is from Lock Depot - not the vendor on the purchase order.");
  const std::string voided = bill("Home Supply");
  ASSERT_EQ(office().send("POST", "/api/ap/void", R"({"id":")" + voided + R"(","reason":"dup"})").status, 200);
  EXPECT_EQ(parsed(linkpo("PO-26-1002", R"("billId":")" + voided + R"(")").body)["error"].str(), "That bill was voided.");
  // Vendor and bill agree here, Lock Depot on both sides, so being cancelled is the only reason
  // left to refuse.
  EXPECT_EQ(parsed(linkpo("PO-26-1004", R"("billId":")" + depot + R"(")").body)["error"].str(),
            "Purchase order PO-26-1004 was cancelled.");

  // A bill or PO that is there but torn is named as such and left as it is; a missing bill is 404.
  const std::string tornBill = R"({"id":"b260105093000k3v9qa","vendor":"Home Supply","date":"2026-01-0)";
  const std::string tornPO = R"({"id":"PO-26-1007","vendorId":"v1","status":"ordered","lines":[{"te)";
  save("zuriredu/ap/b260105093000k3v9qa.json", tornBill);
  save("zuriredu/pos/PO-26-1007.json", tornPO);
  // Taken before the refused links, to show afterwards that none of them left a trace on the
  // order.
  const std::string poBefore = json::encode(poRec("PO-26-1002"));
  // A record that is there but can't be read answers 409 on either side. One that doesn't exist is
  // a 404 for a bill and a 400 for a purchase order. Mixing them up would tell the office that a
  // damaged bill is gone.
  struct Torn {
    std::string po, bill;
    int status;
    std::string error;
  } torn[] = {
      {"PO-26-1002", "b260105093000k3v9qa", 409, "Bill b260105093000k3v9qa can't be read, so nothing was changed."},
      {"PO-26-1002", "b260105093000zzzzzz", 404, "That bill isn't on file anymore."},
      {"PO-26-1007", depot, 409, "Purchase order PO-26-1007 can't be read, so nothing was changed."},
      {"PO-26-1009", depot, 400, "Purchase order PO-26-1009 was not found."},
  };
  for (const auto& c : torn) {
    Answer a = linkpo(c.po, R"("billId":")" + c.bill + R"(")");
    EXPECT_EQ(a.status, c.status) << c.po << " " << c.bill << ": " << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.po << " " << c.bill;
  }
  // Compares the raw text, since a torn record can't be parsed. The check for the missing bill
  // makes sure that looking for it didn't create a file.
  EXPECT_EQ(store::Read(dir() + "/zuriredu/ap/b260105093000k3v9qa.json").value_or(""), tornBill);
  EXPECT_EQ(store::Read(dir() + "/zuriredu/pos/PO-26-1007.json").value_or(""), tornPO);
  EXPECT_FALSE(store::Read(dir() + "/zuriredu/ap/b260105093000zzzzzz.json"));
  EXPECT_EQ(json::encode(poRec("PO-26-1002")), poBefore) << "no note for a link that didn't happen";

  // A receipt entered as a bill moves from one PO to another: its entry moves and its bill follows.
  Answer saved = ann("/api/receipt", with(kHand, R"("poId":"PO-26-1001","category":"Parts")"));
  const std::string id = parsed(saved.body)["receipt"]["id"].str();
  const std::string billed = bill("Home Supply");
  ASSERT_EQ(office().send("POST", "/api/receipt/done", R"({"id":")" + id + R"(","billId":")" + billed + R"("})").status, 200);
  // Only the receipt is named. Its bill comes along through the billId that done stored on it, so
  // the answer has to show the new order on both.
  Answer moved = linkpo("PO-26-1002", R"("receiptId":")" + id + R"(")");
  ASSERT_EQ(moved.status, 200) << moved.body;
  json::Value m = parsed(moved.body);
  EXPECT_EQ(m["receipt"]["poId"].str(), "PO-26-1002");
  EXPECT_EQ(m["bill"]["po"].str(), "PO-26-1002");
  EXPECT_EQ(poRec("PO-26-1001")["receipts"].size(), 0u);
  const json::Value oldPO = poRec("PO-26-1001");
  const json::Value& old = oldPO["history"];
  EXPECT_EQ(old.at(old.size() - 1)["note"].str(), "\xF0\x9F\xA7\xBE Receipt moved to purchase order PO-26-1002");
  EXPECT_EQ(poRec("PO-26-1002")["receipts"].size(), 1u);
  EXPECT_NE(json::encode(poRec("PO-26-1002")["history"]).find("Linked to bill 77 - Home Supply, $1,234.56"),
            std::string::npos);
}

// Two writers meet: the office marks a returned receipt entered while the phone fixes it; the
// office and the phone attach receipts to one PO at once; one send reaches both programs at once.
TEST_F(ReceiptsTest, WritersOfBothProgramsNeverLoseAChange) {
  // Which write lands first is up to chance, so the race is repeated to let both orders come up.
  constexpr int kRounds = 12;
  const int officePort = office().port(), fieldPort = both_.field->port();
  const std::string cookie = both_.cookie;
  auto phoneCall = [&](const std::string& target, const std::string& body) {
    return http(fieldPort, {.method = "POST", .target = target, .headers = {{"Cookie", cookie}, {"X-WDL", "1"}}, .body = body});
  };
  // Takes the office's session along, so the request passes as the signed-in office although it
  // goes out from another process.
  auto officeCall = [&](const std::string& target, const std::string& body) {
    return http(officePort, office().withSession({.method = "POST", .target = target, .headers = {{"X-WDL", "1"}}, .body = body}));
  };
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    Answer saved = phoneCall("/api/receipt", with(kHand, R"("poId":"PO-26-1002")"));
    const std::string id = parsed(saved.body)["receipt"]["id"].str();
    // Returned is the starting point that both sides can act on: the phone may fix the receipt and
    // the office may enter it.
    ASSERT_EQ(officeCall("/api/receipt/return", R"({"id":")" + id + R"(","reason":"fix"})").status, 200);
    // A child reports through its 0 or 1, which wait() hands back; a failed expectation inside it
    // would not count in this process.
    tessary::testing::Forked review([&] {
      return officeCall("/api/receipt/done", R"({"id":")" + id + R"(","billId":"b)" + n + R"("})").status == 200 ? 0 : 1;
    });
    tessary::testing::Forked fix([&] {
      Answer a = phoneCall("/api/receipt/resubmit", R"({"id":")" + id + R"(","manual":true,"vendor":"Home Supply","amount":1250,"date":"2025-01-20","category":"Office supplies","note":"fixed )" + n + R"("})");
      // A 200 marked as a repeat means that the fix was not taken, so it counts as not fixed.
      return a.status == 200 && !parsed(a.body)["again"].asBool() ? 0 : 1;
    });
    // The office must win through in either order. If the phone is first, done is applied on top
    // and the note has to survive. If the office is first, the phone's fix is refused because the
    // receipt is already entered, so fixed may be false and is not demanded.
    const bool done = review.wait() == 0, fixed = fix.wait() == 0;
    json::Value r = store::GetMap(dir(), store::Receipts, id).value_or(json::Value());
    if (done) {
      EXPECT_EQ(r["status"].str(), "done") << "round " << n;
      EXPECT_EQ(r.memberText("billId"), "b" + n) << "round " << n;
    }
    if (fixed) {
      EXPECT_EQ(r.memberText("note"), "fixed " + n) << "round " << n;
    }
    EXPECT_TRUE(done) << "round " << n;

    // Two receipts onto one PO from the two programs at once: both entries stay.
    const std::size_t entries = poRec("PO-26-1003")["receipts"].size();
    // The two bodies are equal but have no rid, so they are two receipts. Entries pile up on this
    // order from round to round, which is why the count before is taken anew: 0 to 2, then 2 to 4.
    // A program writing back a stale copy would lose one.
    tessary::testing::Forked a([&] {
      return officeCall("/api/receipt", with(kHand, R"("vendor":"Lock Depot","poId":"PO-26-1003")")).status == 200 ? 0 : 1;
    });
    tessary::testing::Forked b([&] {
      return phoneCall("/api/receipt", with(kHand, R"("vendor":"Lock Depot","poId":"PO-26-1003")")).status == 200 ? 0 : 1;
    });
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    EXPECT_EQ(poRec("PO-26-1003")["receipts"].size(), entries + 2) << "round " << n;

    // One send (the same rid) reaching both programs at once makes one receipt.
    const std::string rid = "both-" + n;
    // Both sends must answer 200, also the one that comes second and finds the receipt already
    // made.
    tessary::testing::Forked c([&] { return officeCall("/api/receipt", with(kHand, R"("rid":")" + rid + R"(")")).status == 200 ? 0 : 1; });
    tessary::testing::Forked d([&] { return phoneCall("/api/receipt", with(kHand, R"("rid":")" + rid + R"(")")).status == 200 ? 0 : 1; });
    EXPECT_EQ(c.wait(), 0);
    EXPECT_EQ(d.wait(), 0);
    int same = 0;
    // Adds one for each receipt with this rid. The round number in it keeps receipts of earlier
    // rounds from matching.
    for (const auto& rec : receipts()) same += rec.memberText("rid") == rid;
    EXPECT_EQ(same, 1) << "round " << n;
  }
}

}  // namespace
}  // namespace tessary::field
