// The notes a sent mail job leaves on the purchase order, the quote and the work order it names,
// on a temporary data folder.

#include <gtest/gtest.h>

#include "field/source/dmailnotes.h"
#include "field/source/testsupport.h"
#include "shared/store/files.h"

namespace tessary::field {
namespace {

// Text that doesn't parse gives a default Value, so a broken record shows up as a failed
// expectation on its fields.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// Works on the fixture's data folder: a test puts records there as text, runs the notes, and reads
// the records back from the folder, so what is checked is what was written.
class MailNotesTest : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    // The hook is shared by the whole process and its lambdas hold references to the test body's
    // locals, which are gone by now. It is cleared so that a later test's note can't call it.
    setBeforeMailNoteWrite({});
    DataFolderTest::TearDown();
  }
  // Reads afresh on each call, so a Value taken before a note doesn't show what the note changed.
  json::Value record(const std::string& rel) const { return parsed(read(rel)); }
  // The last history entry of a record.
  json::Value last(const std::string& rel) const {
    // A record without a history, or with an empty one, gives a default Value instead of an index
    // of 0 - 1.
    json::Value h = record(rel)["history"];
    return h.isArray() && h.size() > 0 ? h.at(h.size() - 1) : json::Value();
  }
};

// The name is trimmed before it is judged: " Ann Lee " keeps its inner space, and " " counts as no
// name and gives the bare program word. With neither program nor name the office's word is used.
TEST(MailByTest, WhoActedPerProgram) {
  struct Case {
    std::string app, by, want;
  } cases[] = {
      {"Tessary Rovarin 3.50.27", " Ann Lee ", "Ann Lee (phone)"}, {"Tessary Rovarin 3.50.27", "", "phone"},
      {"Tessary Bitwell 3.40", "Bob", "Bob (key shop)"},          {"Tessary Bitwell 3.40", " ", "Key shop"},
      {"Tessary Zuriredu 3.102", "Cy", "Cy (dispatch)"},          {"", "", "zuriredu"},
  };
  for (const auto& c : cases) EXPECT_EQ(dmailBy({.app = c.app, .by = c.by}), c.want) << c.app << "/" << c.by;
}

// Three starting points: a draft that already has an order date, a record with no status, which is
// handled like a draft, and one already received, which must not fall back to ordered.
TEST_F(MailNotesTest, PurchaseOrders) {
  put("zuriredu/pos/PO-26-1001.json", R"({"id":"PO-26-1001","status":"draft","orderedAt":"2026-01-02T03:04:05-06:00"})");
  put("zuriredu/pos/PO-26-1002.json", R"({"id":"PO-26-1002","history":[{"note":"made"}]})");
  put("zuriredu/pos/PO-26-1003.json", R"({"id":"PO-26-1003","status":"received","orderedAt":null})");
  struct Case {
    std::string po, from, status, note;
    // Whether orderedAt is this note's own time. False for PO-26-1001, which keeps its January
    // date, and for PO-26-1003, whose null stays null.
    bool orderedAtSet;
  } cases[] = {
      {"PO-26-1001", "shop@x.test", "ordered", "Ordered - emailed to a@x.test, b@x.test from shop@x.test", false},
      {"PO-26-1002", "", "ordered", "Ordered - emailed to a@x.test, b@x.test", true},
      {"PO-26-1003", "shop@x.test", "received", "Emailed to a@x.test, b@x.test from shop@x.test", false},
  };
  for (const auto& c : cases) {
    mailout::Job job{.po = c.po, .to = {"a@x.test", "b@x.test"}, .app = "Tessary Zuriredu 3.102", .by = "Cy"};
    zurireduMailNotes(dir(), job, c.from);
    std::string rel = "zuriredu/pos/" + c.po + ".json";
    json::Value po = record(rel);
    EXPECT_EQ(po["status"].str(), c.status) << c.po;
    EXPECT_EQ(last(rel)["note"].str(), c.note) << c.po;
    // The history entry carries the status after the change, so a draft's entry already says
    // ordered.
    EXPECT_EQ(last(rel)["status"].str(), c.status) << c.po;
    EXPECT_EQ(last(rel)["by"].str(), "Cy (dispatch)") << c.po;
    EXPECT_EQ(po["updatedBy"].str(), "Cy (dispatch)") << c.po;
    // One time serves both members; two separate readings of the clock could differ.
    EXPECT_EQ(po["emailedAt"].str(), po["updated"].str()) << c.po;
    EXPECT_EQ(po["orderedAt"].isString() && po["orderedAt"].str() == po["updated"].str(), c.orderedAtSet) << c.po;
  }
  EXPECT_EQ(record("zuriredu/pos/PO-26-1001.json")["orderedAt"].str(), "2026-01-02T03:04:05-06:00");
  // The entry "made" that was there before is kept and the new one is added behind it.
  EXPECT_EQ(record("zuriredu/pos/PO-26-1002.json")["history"].size(), 2u);
  EXPECT_TRUE(record("zuriredu/pos/PO-26-1003.json")["orderedAt"].isNull());
}

TEST_F(MailNotesTest, AChangeMadeMeanwhileIsKept) {
  put("zuriredu/pos/PO-26-1001.json", R"({"id":"PO-26-1001","status":"draft"})");
  int writes = 0;
  setBeforeMailNoteWrite([&](const std::string& id) {
    // Only the first attempt is disturbed. The record then differs from what the note read, so the
    // note must read again and apply itself to the copy holding "call first".
    if (writes++ == 0) {
      ASSERT_TRUE(store::WriteAtomic(data().string() + "/zuriredu/pos/" + id + ".json",
                                     R"({"id":"PO-26-1001","status":"draft","notes":"call first"})", "office"));
    }
  });
  zurireduMailNotes(dir(), {.po = "PO-26-1001", .to = {"a@x.test"}}, "shop@x.test");
  json::Value po = record("zuriredu/pos/PO-26-1001.json");
  // Two attempts: the first met the changed record, the second was written.
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(po["notes"].str(), "call first");
  EXPECT_EQ(po["status"].str(), "ordered");
  // One entry, not two: the second attempt starts from the fresh copy, and nothing of the first is
  // carried over.
  EXPECT_EQ(po["history"].size(), 1u);

  // Changed again before every write: after four tries the other writer's copy stays as it is.
  writes = 0;
  // The growing n makes each copy differ from the one just read, so no attempt can find the record
  // unchanged.
  setBeforeMailNoteWrite([&](const std::string& id) {
    ++writes;
    ASSERT_TRUE(store::WriteAtomic(data().string() + "/zuriredu/pos/" + id + ".json",
                                   R"({"id":"PO-26-1001","status":"received","n":)" + std::to_string(writes) + "}",
                                   "office"));
  });
  zurireduMailNotes(dir(), {.po = "PO-26-1001", .to = {"b@x.test"}}, "shop@x.test");
  EXPECT_EQ(writes, 4);
  // The text is compared whole: n is 4 from the last attempt, and no history or e-mail time was
  // added.
  EXPECT_EQ(read("zuriredu/pos/PO-26-1001.json"), R"({"id":"PO-26-1001","status":"received","n":4})");
}

// The status decides between "Sent to customer" and plain "Emailed", and the html decides the
// ending: the accept link adds the words about buttons, while html without one adds nothing.
TEST_F(MailNotesTest, Quotes) {
  put("zuriredu/quotes/Q-26-1001.json", R"({"id":"Q-26-1001","status":"draft","updated":"2026-01-01T00:00:00.000Z"})");
  put("zuriredu/quotes/Q-26-1002.json", R"({"id":"Q-26-1002","status":"sent"})");
  put("zuriredu/quotes/Q-26-1003.json", R"({"id":"Q-26-1003","status":"draft"})");
  struct Case {
    std::string quote, html, status, note;
  } cases[] = {
      {"Q-26-1001", "<a href=\"https://q.test/r/abc?a=accept\">Accept</a>", "sent",
       "Sent to customer - emailed to a@x.test from shop@x.test - with Accept / Decline buttons"},
      {"Q-26-1002", "", "sent", "Emailed to a@x.test from shop@x.test"},
      {"Q-26-1003", "<p>no buttons</p>", "sent", "Sent to customer - emailed to a@x.test from shop@x.test"},
  };
  for (const auto& c : cases) {
    zurireduMailNotes(dir(), {.to = {"a@x.test"}, .quote = c.quote, .html = c.html, .app = "Tessary Bitwell 3.40"},
                      "shop@x.test");
    std::string rel = "zuriredu/quotes/" + c.quote + ".json";
    json::Value q = record(rel);
    EXPECT_EQ(q["status"].str(), c.status) << c.quote;
    EXPECT_EQ(last(rel)["note"].str(), c.note) << c.quote;
    EXPECT_EQ(last(rel)["by"].str(), "Key shop") << c.quote;
    // 24 characters is the length of a UTC time with milliseconds, as in 2026-01-01T00:00:00.000Z.
    // A local time with its offset, as in 2026-01-02T03:04:05-06:00, has 25.
    EXPECT_EQ(q["updated"].str().size(), 24u) << c.quote;
    EXPECT_EQ(q["emailedAt"].str(), q["updated"].str()) << c.quote;
  }
}

TEST_F(MailNotesTest, WorkOrdersAndTheirInvoices) {
  put("zuriredu/pos/PO-26-1001.json", R"({"id":"PO-26-1001","status":"draft"})");
  put("zuriredu/orders/o26-1001.json", R"({"id":"o26-1001","status":"done","invoice":{"no":"26-1001","total":100}})");
  put("zuriredu/orders/o26-1002.json", R"({"id":"o26-1002","status":"done","invoice":{"no":"26-1002","void":{"at":"x"}}})");
  // The spaces around the note must not reach the history, where it opens the sentence "Invoice
  // 26-1001 emailed to ...".
  const mailout::Job base{.to = {"a@x.test", "b@x.test"}, .note = " Invoice 26-1001 ", .invoice = true,
                          .app = "Tessary Rovarin 3.50.27", .by = "Ann Lee"};

  mailout::Job job = base;
  job.order = "o26-1001";
  zurireduMailNotes(dir(), job, "shop@x.test");
  json::Value o = record("zuriredu/orders/o26-1001.json");
  EXPECT_EQ(last("zuriredu/orders/o26-1001.json")["note"].str(),
            "Invoice 26-1001 emailed to a@x.test, b@x.test from shop@x.test");
  EXPECT_EQ(last("zuriredu/orders/o26-1001.json")["status"].str(), "done");
  EXPECT_EQ(o["invoice"]["sent"]["how"].str(), "email");
  EXPECT_EQ(o["invoice"]["sent"]["by"].str(), "Ann Lee (phone)");
  EXPECT_EQ(json::encode(o["invoice"]["sent"]["to"]), R"(["a@x.test","b@x.test"])");
  // The record's change and the invoice's sent mark carry the same time.
  EXPECT_EQ(o["updated"].str(), o["invoice"]["sent"]["at"].str());

  // A void invoice stays as it is; the history note is still written.
  job.order = "o26-1002";
  // Without a note the sentence opens with "Email", and the empty sender given below leaves out
  // the "from" part.
  job.note = "";
  zurireduMailNotes(dir(), job, "");
  json::Value v = record("zuriredu/orders/o26-1002.json");
  // Comparing the whole invoice shows that no sent mark was added beside the void one, although
  // the job still has invoice set.
  EXPECT_EQ(json::encode(v["invoice"]), R"({"no":"26-1002","void":{"at":"x"}})");
  EXPECT_EQ(last("zuriredu/orders/o26-1002.json")["note"].str(), "Email emailed to a@x.test, b@x.test");

  // A work order that isn't there gets nothing; the purchase order is noted all the same.
  job.order = "o26-9999";
  job.po = "PO-26-1001";
  zurireduMailNotes(dir(), job, "shop@x.test");
  // The missing order must not be created as a record holding nothing but a history.
  EXPECT_FALSE(std::filesystem::exists(data() / "zuriredu" / "orders" / "o26-9999.json"));
  EXPECT_EQ(record("zuriredu/pos/PO-26-1001.json")["status"].str(), "ordered");
}

}  // namespace
}  // namespace tessary::field
