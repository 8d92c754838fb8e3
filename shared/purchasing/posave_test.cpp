/*
 * Tests savePOs against real files in a temporary folder, covering vendor splits, retries,
 * refusals, conflicts, key lines and stock orders. The fixture writes the vendors, parts, customer
 * and work order that the requests refer to, and its save and one helpers send JSON bodies the way
 * a program would. Tests of changes feed the updated value of one result into the next request as
 * its base, so their steps depend on order. History notes are checked by position, which also
 * shows that refused saves add none.
 */
#include "shared/purchasing/posave.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "shared/purchasing/porecord.h"
#include "shared/store/disk.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::purchasing {
namespace {

namespace fs = std::filesystem;
using tessary::testing::writeFile;

// Each test gets its own folder, so the POs of one never show up in the listing of another.
class POSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path().string();
    ASSERT_FALSE(dir.empty());
    // Part p9 points at vGone, which isn't among the vendors, to cover a price list that names a
    // removed vendor.
    writeFile(tmp.path() / "zuriredu/vendors.json",
              R"({"vendors":[{"id":"vA","name":"Acme"},{"id":"vB","name":"Bolt Co"}],
                  "part":{"p1":"vA","p2":"vB","p3":"vA","p9":"vGone"},"key":{"k1":"vB"}})");
    // Only p1 has a hot text, which is expected as quick on a line that sends none.
    writeFile(tmp.path() / "zuriredu/parts.json",
              R"({"parts":[{"id":"p1","name":"Strike","hot":"H-77"},{"id":"p2","name":"Hinge"},{"id":"p3","name":"Closer"},
                           {"id":"p9","name":"Old"}],
                  "keyTypes":[{"id":"k1","name":"SC1"}]})");
    writeFile(tmp.path() / "systems/s1.json", R"({"id":"s1","customer":"Acme Bank"})");
    writeFile(tmp.path() / "zuriredu/orders/o1.json", R"({"id":"o1","no":2001})");
  }
  // Only s1 counts as a customer on file. The from argument matters for the reopening rule, which
  // treats "field" differently.
  Result<Saved> save(const std::string& body, const std::string& from = "zuriredu") {
    auto v = json::parse(body);
    EXPECT_TRUE(v) << body;
    return savePOs(dir, *v, SaveBy{.by = "Ann (dispatch)", .tech = "", .from = from,
                                   .customerOnFile = [](const std::string& id) { return id == "s1"; }});
  }
  // For saves that should give exactly one PO without a conflict. Otherwise it returns a null
  // Value, so the caller's isObject check stops the test.
  json::Value one(const std::string& body, const std::string& from = "zuriredu") {
    auto s = save(body, from);
    EXPECT_TRUE(s) << (s ? "" : s.error().message());
    if (!s || s->pos.size() != 1 || s->conflict) return json::Value();
    return s->pos[0];
  }
  static std::string note(const json::Value& po, std::size_t i) { return po["history"].at(i).memberText("note"); }

  tessary::testing::TempDir tmp;
  std::string dir;
};

// A new PO whose parts come from two vendors is split, in first-seen order; a repeated rid gets
// the same POs back.
TEST_F(POSave, SplitByVendorAndRepeatedRequest) {
  // Strike and Closer belong to vA and Hinge to vB. Door matches no part and Old has lost its
  // vendor, so these two share a third PO. The line of spaces is dropped.
  const std::string body = R"({"rid":"r-1","systemId":"s1","cust":{"name":"  Acme Bank ","zip":""},"lines":[
      {"text":"strike","qty":1},{"text":"Hinge","qty":2.345},{"text":"Closer","qty":3},{"text":"  ","qty":1},
      {"text":"Door","qty":1},{"text":"Old","qty":1}]})";
  auto s = save(body);
  ASSERT_TRUE(s) << s.error().message();
  ASSERT_EQ(s->pos.size(), 3u);
  const auto& a = s->pos[0];
  EXPECT_EQ(a.memberText("vendorId"), "vA");
  EXPECT_EQ(a.memberText("vendorName"), "Acme");
  EXPECT_EQ(a["lines"].size(), 2u);
  EXPECT_EQ(a["lines"].at(0).memberText("partId"), "p1");
  EXPECT_EQ(a["lines"].at(0).memberText("quick"), "H-77");
  EXPECT_EQ(a["lines"].at(1).memberText("text"), "Closer");
  EXPECT_EQ(s->pos[1].memberText("vendorId"), "vB");
  // Expects the half to go up, as 2.345 is rounded from its decimal text.
  EXPECT_EQ(s->pos[1]["lines"].at(0)["qty"].numberText(), "2.35");
  // A part whose vendor is gone has no vendor.
  EXPECT_EQ(s->pos[2].memberText("vendorId"), "");
  EXPECT_EQ(s->pos[2]["lines"].size(), 2u);
  EXPECT_EQ(note(a, 0), "Purchase order made (split by vendor into 3 purchase orders)");
  EXPECT_EQ(a.memberText("status"), "draft");
  EXPECT_EQ(a.memberText("createdBy"), "Ann (dispatch)");
  // The name is trimmed and the empty zip isn't stored at all.
  EXPECT_EQ(json::encode(a["cust"]), R"({"name":"Acme Bank"})");
  EXPECT_NE(a.memberText("id"), s->pos[1].memberText("id"));

  auto again = save(body);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->pos.size(), 3u);
  // The stored count matters here: the three POs returned must be the first ones, not three more.
  EXPECT_EQ(listPOs(dir).size(), 3u);
  // Sent with one vendor and no split, the lines stay together.
  auto together = save(R"({"vendorId":"vB","lines":[{"text":"strike","qty":1},{"text":"Hinge","qty":1}]})");
  // Strike would go to vB against its own price list entry, because a vendor sent without split
  // overrides the line vendors.
  ASSERT_TRUE(together);
  ASSERT_EQ(together->pos.size(), 1u);
  EXPECT_EQ(note(together->pos[0], 0), "Purchase order made");
}

// A later vendor's PO that can't be written takes this request's earlier ones away again, so a
// retry makes them all; the numbers stay used.
TEST_F(POSave, FailedLaterGroupLeavesNoPOs) {
  std::string lines = R"({"text":"Strike","qty":1})";
  // Each note is cut to 200 characters, so the 60 Hinge notes alone hold 12000 and can't fit in
  // the 8000 set below. The Strike group comes first and is small enough to be written before the
  // failure.
  for (int i = 0; i < 60; ++i) lines += R"(,{"text":"Hinge","qty":1,"note":")" + std::string(300, 'n') + R"("})";
  const std::string body = R"({"rid":"r-9","lines":[)" + lines + "]}";
  store::setDiskSpaceForTest(8000);
  auto s = save(body);
  // Lifted before the assertions, as a failed ASSERT leaves the test at once and would keep the
  // limit for the tests after it.
  store::setDiskSpaceForTest(-1);
  ASSERT_FALSE(s);
  EXPECT_TRUE(listPOs(dir).empty());
  // Sent with the same rid. Had the Strike PO been left behind, the rid lookup would return that
  // one alone and the Hinge PO would never be made.
  auto again = save(body);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->pos.size(), 2u);
}

// Refusals name what is wrong and write nothing.
TEST_F(POSave, Refusals) {
  // The quantities lie on or just past the limits: 0 is not above zero and 100001 is one over the
  // maximum. The quoted "2" shows that text isn't taken as a number.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"lines":[{"text":"Strike","qty":0}]})", "Check the quantity on \"Strike\"."},
      {R"({"lines":[{"text":"Strike","qty":100001}]})", "Check the quantity on \"Strike\"."},
      {R"({"lines":[{"text":"Strike","qty":"2"}]})", "Check the quantity on \"Strike\"."},
      {R"({"lines":[{"text":" ","qty":1}]})", "Add at least one part or key."},
      {R"({"systemId":"s2","lines":[{"text":"Strike","qty":1}]})",
       "That customer is no longer on file - pick the customer again."},
      {R"({"lines":[{"kind":"key","keyCut":"cut","qty":1}]})",
       "A cut key needs the key blank / keyway, or its key code / registration #."},
      {R"({"lines":[{"kind":"key","keyCut":"blank","code":"R1","qty":1}]})",
       "Type the key blank / keyway for the blank keys."},
      {R"({"id":"po-1","lines":[]})", "bad purchase order number"},
  };
  for (const auto& [body, want] : cases) {
    auto s = save(body);
    ASSERT_FALSE(s) << body;
    // The kind is checked as well as the sentence, because the route answers 400 only for
    // ErrRefused.
    EXPECT_TRUE(s.error().is(ErrRefused)) << body;
    EXPECT_EQ(s.error().message(), want) << body;
  }
  EXPECT_TRUE(listPOs(dir).empty());
  std::string lines = R"({"lines":[)";
  // One line over the limit.
  for (int i = 0; i < 151; ++i) lines += std::string(i ? "," : "") + R"({"text":"x","qty":1})";
  EXPECT_EQ(save(lines + "]}").error().message(), "Too many lines (150 at most).");
}

// Only a PO that isn't there is "not found"; one there that doesn't decode is never saved over,
// nor taken for a missing one that the office would make again.
TEST_F(POSave, MissingOrUnreadable) {
  // Cut off inside a string, as a half-written file would be.
  const std::string torn = R"({"id":"PO-26-1000","no":"26-1000","status":"ordered","lines":[{"text":"Str)";
  // Valid JSON, but an array where a PO has to be an object, so it counts as unreadable too.
  const std::string list = R"([{"id":"PO-26-1001"}])";
  writeFile(tmp.path() / "zuriredu/pos/PO-26-1000.json", torn);
  writeFile(tmp.path() / "zuriredu/pos/PO-26-1001.json", list);
  struct Case {
    std::string id;
    const ErrorKind* kind;
    std::string error;
  } cases[] = {
      {"PO-26-9999", &ErrNotFound, "Purchase order PO-26-9999 was not found."},
      {"PO-26-1000", &ErrUnreadable, "Purchase order PO-26-1000 can't be read, so nothing was changed."},
      {"PO-26-1001", &ErrUnreadable, "Purchase order PO-26-1001 can't be read, so nothing was changed."},
  };
  for (const auto& c : cases) {
    // The empty base plays no part, since the read fails before the base is compared.
    auto s = save(R"({"id":")" + c.id + R"(","base":"","status":"ordered","lines":[{"text":"Strike","qty":1}]})");
    ASSERT_FALSE(s) << c.id;
    EXPECT_TRUE(s.error().is(*c.kind)) << c.id;
    EXPECT_EQ(s.error().message(), c.error);
  }
  // Compared with the exact text written above, so even a rewrite with the same meaning would
  // fail.
  EXPECT_EQ(tessary::testing::readFile(tmp.path() / "zuriredu/pos/PO-26-1000.json"), torn);
  EXPECT_EQ(tessary::testing::readFile(tmp.path() / "zuriredu/pos/PO-26-1001.json"), list);
  EXPECT_FALSE(fs::exists(tmp.path() / "zuriredu/pos/PO-26-9999.json"));
}

// Key lines: the text made by the server, boxes without a count, and a text-only save of the
// board keeps the stored key members.
TEST_F(POSave, KeyLines) {
  // No vendor is sent, so the lines are split: SC1 matches key type k1, which is bought from vB,
  // while Door has no vendor.
  auto two = save(R"({"lines":[{"kind":"key","keyCut":"blank","blank":"SC1","qty":1},{"text":"Door","qty":1}]})");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->pos.size(), 2u) << "the key type's vendor decides the key line's group";
  EXPECT_EQ(two->pos[0].memberText("vendorId"), "vB");
  // The perBox of 0.4 rounds to 0 and is left out, and the text "ignored" gives way to the built
  // one. The cut key passes with a code alone.
  json::Value po = one(R"({"vendorId":"vB","lines":[
      {"kind":"key","keyCut":"blank","unit":"box","perBox":0.4,"blank":"SC1","text":"ignored","qty":2},
      {"kind":"key","keyCut":"cut","code":"R-12","mtlStamp":"DND","qty":1}]})");
  ASSERT_TRUE(po.isObject());
  const json::Value& box = po["lines"].at(0);
  EXPECT_EQ(box.memberText("text"), "Key blanks - SC1 - by the box");
  EXPECT_EQ(box.memberText("unit"), "box");
  EXPECT_EQ(box.find("perBox"), nullptr);
  EXPECT_EQ(box.memberText("keyId"), "k1");
  EXPECT_EQ(po["lines"].at(1).memberText("text"), "Cut key - code / reg # R-12 - stamping DND");

  // Sends only text and quantity, the first text in lower case. Both lines must be recognised as
  // the stored key lines and get their key members back.
  std::string body = R"({"id":")" + po.memberText("id") + R"(","base":")" + po.memberText("updated") +
                     R"(","status":"received","lines":[{"text":"key blanks - sc1 - by the box","qty":3},
                        {"text":"Cut key - code / reg # R-12 - stamping DND","qty":1}]})";
  json::Value after = one(body);
  ASSERT_TRUE(after.isObject());
  EXPECT_EQ(after["lines"].at(0).memberText("kind"), "key");
  EXPECT_EQ(after["lines"].at(0).memberText("blank"), "SC1");
  EXPECT_EQ(after["lines"].at(0)["qty"].numberText(), "3");
  EXPECT_EQ(after["lines"].at(1).memberText("mtlStamp"), "DND");
  // Both stamps come from the same p.now.
  EXPECT_EQ(after.memberText("receivedAt"), after.memberText("updated"));
}

// Changing a PO: the base check, status moves and who may reopen.
TEST_F(POSave, ChangesAndStatusRules) {
  json::Value po = one(R"({"status":"ordered","lines":[{"text":"Strike","qty":1}]})");
  ASSERT_TRUE(po.isObject());
  const std::string id = po.memberText("id");
  // Takes the base from the copy it is given, so passing an older copy produces a stale request.
  auto change = [&](const json::Value& cur, const std::string& rest) {
    return R"({"id":")" + id + R"(","base":")" + cur.memberText("updated") + R"(",)" + rest + "}";
  };
  EXPECT_EQ(po.find("orderedAt"), nullptr) << "made as ordered: no stamp";

  json::Value same = one(change(po, R"("status":"ordered","lines":[{"text":"Strike","qty":2}])"));
  // Entry 0 is the note from making the PO, so the first change is entry 1.
  EXPECT_EQ(note(same, 1), "Changed");
  // A new updated value is needed even for quick successive saves; the stale save below relies on
  // the two being different.
  EXPECT_NE(same.memberText("updated"), po.memberText("updated"));

  // A save from the older copy is refused with the stored record.
  auto stale = save(change(po, R"("status":"draft","lines":[{"text":"Strike","qty":5}])"));
  // A conflict is a successful result with the flag set, not an error.
  ASSERT_TRUE(stale);
  EXPECT_TRUE(stale->conflict);
  ASSERT_EQ(stale->pos.size(), 1u);
  // The quantity is still 2 from the earlier change, not the 5 of the stale request.
  EXPECT_EQ(stale->pos[0]["lines"].at(0)["qty"].numberText(), "2");

  json::Value got = one(change(same, R"("status":"received","lines":[{"text":"Strike","qty":2}])"));
  EXPECT_EQ(note(got, 2), "Received");
  auto cancel = save(change(got, R"("status":"cancel","lines":[{"text":"Strike","qty":2}])"));
  ASSERT_FALSE(cancel);
  EXPECT_EQ(cancel.error().message(), "The parts on this purchase order were received, so it can't be cancelled.");

  // The way round the refusal above: received goes back to draft, and a draft may be cancelled.
  json::Value drafted = one(change(got, R"("status":"draft","lines":[{"text":"Strike","qty":2}])"));
  json::Value cancelled =
      one(change(drafted, R"("status":"cancel","statusNote":"not needed","lines":[{"text":"Strike","qty":2}])"));
  // Entry 4 follows made, changed, received and draft. The stale and the refused save left no
  // entries.
  EXPECT_EQ(note(cancelled, 4), "Cancelled - not needed");
  // The same change is refused from the field and accepted from the office just below.
  auto fromField = save(change(cancelled, R"("status":"draft","lines":[{"text":"Strike","qty":2}])"), "field");
  ASSERT_FALSE(fromField);
  EXPECT_EQ(fromField.error().message(), "This purchase order is cancelled - only the office can reopen it.");
  json::Value reopened = one(change(cancelled, R"("status":"ordered","lines":[{"text":"Strike","qty":2}])"));
  // This is the first change into ordered. The PO was made as ordered without a stamp, so
  // orderedAt is set only now.
  EXPECT_EQ(reopened.memberText("orderedAt"), reopened.memberText("updated"));
  EXPECT_EQ(reopened.memberText("created"), po.memberText("created"));

  // vX was never in the vendors file; a change that names it is refused, where a new PO would be
  // made without a vendor.
  auto gone = save(change(reopened, R"("vendorId":"vX","status":"ordered","lines":[{"text":"Strike","qty":2}])"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "That vendor isn't set up any more - pick another.");
}

// Stock POs: the work orders rebuilt from what is on file, and the note when they change.
TEST_F(POSave, StockWorkOrders) {
  // Of the four entries one survives: " o1" trims to a duplicate, and the last two don't lead to
  // an order on file. The customer is valid, yet it must not be stored on a stock PO.
  json::Value po = one(R"({"forStock":true,"systemId":"s1","cust":{"name":"X"},"forOrders":["o1"," o1","missing","bad id!"],
                           "lines":[{"text":"Strike","qty":1}]})");
  ASSERT_TRUE(po.isObject());
  // The order's number 2001 is stored as text.
  EXPECT_EQ(json::encode(po["forOrders"]), R"([{"id":"o1","no":"2001"}])");
  EXPECT_EQ(po.memberText("systemId"), "");
  EXPECT_EQ(po["cust"].size(), 0u);
  EXPECT_EQ(note(po, 1), "Stock for work orders #2001");
  // Sends neither forStock nor forOrders, so both stay as stored. It adds a "Changed" entry,
  // number 2 in the history.
  json::Value kept = one(R"({"id":")" + po.memberText("id") + R"(","base":")" + po.memberText("updated") +
                         R"(","status":"draft","lines":[{"text":"Strike","qty":1}]})");
  EXPECT_EQ(json::encode(kept["forOrders"]), R"([{"id":"o1","no":"2001"}])");
  // An empty list, unlike a missing one, removes the work orders; the PO itself stays for stock,
  // as the note shows.
  json::Value none = one(R"({"id":")" + po.memberText("id") + R"(","base":")" + kept.memberText("updated") +
                         R"(","forOrders":[],"status":"draft","lines":[{"text":"Strike","qty":1}]})");
  EXPECT_EQ(none.find("forOrders"), nullptr);
  EXPECT_EQ(note(none, 3), "Stock no longer for any work order");
}

}  // namespace
}  // namespace tessary::purchasing
