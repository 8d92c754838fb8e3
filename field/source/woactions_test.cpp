// Work-order actions from a signed-in phone, through the program's routes: trips and drive time,
// repeats by request id, status conflicts, follow-up, scope, completion with an invoice, key
// hand-over, and the invoice after completion.

#include "field/source/woactions.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/phonetest.h"
#include "field/source/unlocks.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/maps/fakemaps.h"
#include "shared/maps/free.h"
#include "shared/maps/geocache.h"
#include "shared/maps/google.h"
#include "shared/maps/mapsprov.h"
#include "shared/store/records.h"
#include "shared/web/recorder.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using maps::testing::Reply;
using tessary::testing::readFile;
using tessary::testing::writeFile;

// The twelve bytes are the eight-byte PNG signature plus the filler "rest", so this has the
// opening of a PNG but is no picture that could be drawn. It must stay above kInvoice, which
// copies it during start-up in order of declaration.
const std::string kPng = "data:image/png;base64," + codec::base64Encode(std::string("\x89PNG\r\n\x1a\nrest", 12));
// One line of 2.5 x 1.99 = 4.975, which counts as 4.98; with 0.41 tax the total is 5.39. The
// expected notes and the stored total of 539 rest on these numbers, so a change here must be
// carried into each of them.
const std::string kInvoice =
    R"({"lines":[{"text":"Rekey cylinder","qty":2.5,"price":1.99,"cat":"labor"}],"tax":true,)"
    R"("signature":{"image":")" + kPng + R"(","name":"Pat Doe"}})";

// Puts orders straight into the data folder as JSON, sends actions through the signed-in phone of
// the base class, and reads the files back. Checks therefore cover both the reply and what was
// really stored.
class WoAct : public testing::PhoneTest {
 protected:
  // The environment points at the fake map services before the base set-up runs, so whatever reads
  // it from then on finds the fakes. The map state, caches and pacing are shared by the whole
  // process and are reset so that one test's lookups cannot answer another's.
  void SetUp() override {
    fake_.pointEnv();
    PhoneTest::SetUp();
    maps::setGeoAppDir((tmp_ / "app").string());
    maps::mapsResetState();
    maps::geoResetCache();
    maps::googleResetCaches();
    maps::freeResetPacing();
    // 16093.44 metres is exactly 10 miles, the figure the trip test expects. The one-second
    // duration is far from the expected 25 minutes, which shows that the drive time comes from the
    // clock and not from the route.
    fake_.setDefault("osrm-route", Reply{200, R"({"code":"Ok","routes":[{"duration":1,"distance":16093.44}]})"});
  }
  // The write hook outlives the test that set it, and the last test's hook refers to that test's
  // local variables. Clearing it here keeps a later test from calling into variables that are
  // gone.
  void TearDown() override {
    setBeforeActWrite(nullptr);
    maps::setMapsDirFn(nullptr);
    PhoneTest::TearDown();
  }

  // The id goes into the query string as it is, without escaping, so use only ids that are valid
  // in a URL.
  Answer act(const std::string& id, const std::string& body, const std::string& method = "POST") {
    return call("/api/wo/act?id=" + id, body, method);
  }
  // Replaces the whole order file. The members are raw JSON without a comma at either end and must
  // not be empty, since a comma is put before them. The number is the id without its first letter:
  // o26-1000 gives 26-1000. The technician is fixed as Ana Ruiz, so orders for somebody else are
  // written directly.
  void putOrder(const std::string& id, const std::string& members) {
    writeFile(data_ / "zuriredu/orders" / (id + ".json"),
              R"({"id":")" + id + R"(","no":")" + id.substr(1) + R"(","tech":"Ana Ruiz",)" + members + "}");
  }
  // The raw text lets a test show that a refused or repeated action left the file the same byte
  // for byte, which a comparison of parsed fields would not.
  std::string orderText(const std::string& id) { return readFile(data_ / "zuriredu/orders" / (id + ".json")); }
  json::Value order(const std::string& id) { return json::parse(orderText(id)).value(); }
  // Returns a reference into the order passed in, so that order must outlive its use; a temporary
  // lasts only to the end of the full expression. The history must have at least one entry.
  static const json::Value& lastEntry(const json::Value& order) {
    const auto& h = order["history"].array();
    return h.back();
  }
  std::string lastNote(const std::string& id) { return lastEntry(order(id))["note"].str(); }

  maps::testing::FakeMaps fake_;
};

TEST_F(WoAct, OnTheWayThenOnSiteRecordsTheDriveAndATheRequestIdsOnce) {
  putOrder("o26-1000", R"("status":"dispatched","history":[])");
  Answer a = act("o26-1000", R"({"action":"enroute","status":"dispatched","rid":"rid-0001",)"
                             R"("pos":{"lat":41.0,"lng":-87.0,"acc":12},"by":"Someone Else"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(a.doc["ok"].asBool());
  EXPECT_EQ(a.doc["order"]["status"].str(), "enroute");
  // The revision in the reply is that of the record as stored after the action, not the one the
  // action started from.
  EXPECT_EQ(a.doc["orderRev"].str(), store::RevOf(data_.string(), store::Orders, "o26-1000"));
  // 24 minutes 31 seconds is expected as 25 minutes, so a plain cut to whole minutes would fail
  // here.
  clock_.advance(24min + 31s);
  setUnlocked(tokenKey(token_));  // the phone was unlocked again on arrival
  a = act("o26-1000", R"({"action":"onsite","status":"enroute","rid":"rid-0002","note":"gate 12",)"
                      R"("pos":{"lat":41.1,"lng":-87.0,"acc":8}})");
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value o = order("o26-1000");
  const auto& h = o["history"].array();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0]["note"].str(), "On the way");
  EXPECT_EQ(h[0]["rid"].str(), "rid-0001");
  // The note is built in a fixed order: the action, the drive time and miles, then what the
  // technician typed.
  EXPECT_EQ(h[1]["note"].str(), "Arrived on site - drive time 25 min, 10 mi - gate 12");
  EXPECT_EQ(h[1]["status"].str(), "onsite");
  EXPECT_EQ(h[1]["rid"].str(), "rid-0002");
  // Who acts is the session's technician and device, never a name in the body.
  EXPECT_EQ(h[0]["by"].str(), who_);
  EXPECT_NE(who_.find("Ana Ruiz ("), std::string::npos) << who_;
  // One trip joins the two requests: "left" is the time of the first and "arrived" the time of the
  // second. The encoder writes members in alphabetical order, so expected strings have to be in
  // that order whatever order the input had.
  EXPECT_EQ(store::EncodeJSON(o["trips"]).value(),
            R"([{"arrived":"2026-03-02T10:24:31.000Z","left":"2026-03-02T10:00:00.000Z","miles":10,)"
            R"("milesHow":"road","minutes":25,"tech":"Ana Ruiz"}])");
  EXPECT_EQ(o["updated"].str(), "2026-03-02T10:24:31.000Z");

  // The first request sent again after the order moved on: a repeat, not a status conflict.
  std::string before = orderText("o26-1000");
  // By now the last entry carries rid-0002, so the repeat is found only if the search goes back
  // through the history. It also has to come before the status check, because "dispatched" no
  // longer matches the stored "onsite".
  a = act("o26-1000", R"({"action":"enroute","status":"dispatched","rid":"rid-0001"})");
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(a.doc["again"].asBool());
  EXPECT_EQ(store::EncodeJSON(a.doc["order"]).value(), before);
  EXPECT_EQ(orderText("o26-1000"), before);

  // On site again: another entry, the trips as they were.
  a = act("o26-1000", R"({"action":"onsite","status":"onsite"})");
  EXPECT_EQ(a.status, 200) << a.body;
  // The trip was closed by the first arrival, so there is no drive time to add to the note.
  EXPECT_EQ(lastNote("o26-1000"), "Arrived on site");
  EXPECT_EQ(store::EncodeJSON(order("o26-1000")["trips"]).value(), store::EncodeJSON(o["trips"]).value());
}

TEST_F(WoAct, RefusalsChangeNothing) {
  putOrder("o26-1001", R"("status":"scheduled")");
  putOrder("o26-1002", R"("status":"cancel")");
  putOrder("o26-1003", R"("status":"done")");
  // Written directly because putOrder would make it Ana Ruiz's order, and this one has to belong
  // to somebody else.
  writeFile(data_ / "zuriredu/orders/o26-1004.json", R"({"id":"o26-1004","tech":"Bob","status":"new"})");
  // A case that sends a status differing from the stored one is stopped as a conflict, as in the
  // first row: dispatched against scheduled. The rows without a status get past that check and
  // reach the action's own rules. A well-formed id with no order gives 404, while a malformed one
  // gives 400.
  struct Case {
    const char* id;
    std::string body;
    int status;
    std::string error;
  } const cases[] = {
      {"o26-1001", R"({"action":"enroute","status":"dispatched"})", 409,
       "Zuriredu just changed this work order (now: Scheduled). Check it and try again."},
      {"o26-1002", R"({"action":"enroute"})", 409, "This work order is already Cancelled."},
      {"o26-1003", R"({"action":"done"})", 409, "This work order is already Completed."},
      {"o26-1003", R"({"action":"hold","reason":"x"})", 409, "This work order can't be put on follow-up now."},
      {"o26-1003", R"({"action":"scope","work":"x"})", 409,
       "This work order is closed (Completed) - the work to be done can't be changed."},
      {"o26-1001", R"({"action":"hold"})", 400,
       "Say why a follow-up is needed (parts to order, return visit, quote…)."},
      {"o26-1001", R"({"action":"hold","reason":"parts","returnDate":"2026-13-40"})", 400, "Pick the day to go back."},
      {"o26-1001", R"({"action":"note","note":"   "})", 400, "Type a note first."},
      {"o26-1001", R"({"action":"fly"})", 400, "unknown action"},
      {"o26-1001", R"({"action":"note","note":5})", 400, "bad request"},
      {"o26-1001", R"({"action":"note")", 400, "bad request"},
      {"o26-1001", R"({"action":"invoice","status":"scheduled"})", 409,
       "Only a completed work order can be invoiced this way (now: Scheduled)."},
      {"o26-1003", R"({"action":"invoice"})", 400, "Add the line items for the invoice first."},
      {"o26-1004", R"({"action":"note","note":"hi"})", 403,
       "This work order is no longer assigned to you. Zuriredu may have given it to someone else."},
      {"o26-9999", R"({"action":"note","note":"hi"})", 404, "This work order is no longer in the office data folder."},
      {"o2", R"({"action":"note","note":"hi"})", 400, "bad order id"},
  };
  // The orders are not written afresh between cases, so each case relies on the ones before it
  // having changed nothing.
  for (const auto& c : cases) {
    // The ids o26-9999 and o2 have no file; their text stays empty and just the answer is
    // compared.
    std::string before = fs::exists(data_ / "zuriredu/orders" / (std::string(c.id) + ".json")) ? orderText(c.id) : "";
    Answer a = act(c.id, c.body);
    EXPECT_EQ(a.status, c.status) << c.id << " " << c.body;
    EXPECT_EQ(a.error(), c.error) << c.id << " " << c.body;
    if (!before.empty()) {
      EXPECT_EQ(orderText(c.id), before) << c.id << " " << c.body;
    }
  }
  EXPECT_EQ(act("o26-1001", "", "GET").status, 405);
  // A note on a cancelled order is taken.
  Answer a = act("o26-1002", R"({"action":"note","note":"Customer called back","status":"cancel"})");
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(lastNote("o26-1002"), "Customer called back");
  // A note takes the order's present status into its entry and does not reopen a cancelled order.
  EXPECT_EQ(lastEntry(order("o26-1002"))["status"].str(), "cancel");
}

TEST_F(WoAct, FollowUpAndScope) {
  putOrder("o26-1010", R"("status":"onsite","due":"2026-03-05","window":"8-10","notes":"  Rekey front door ")");
  // No reason is sent, so the note stands in for it; that is why "need a part" is expected twice,
  // once after "Why:" and once as the typed note. Without either, the request is refused, as the
  // refusal table shows.
  Answer a = act("o26-1010", R"({"action":"hold","note":"need a part","returnDate":"2026-03-05","doneToday":"rekeyed"})");
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value o = order("o26-1010");
  EXPECT_EQ(lastNote("o26-1010"),
            "Needs follow-up - return Thu Mar 5 - Why: need a part - Done today: rekeyed - need a part");
  // The return date equals the due date already stored, so the time window still applies and
  // stays.
  EXPECT_EQ(o["window"].str(), "8-10");
  EXPECT_EQ(store::EncodeJSON(o["followUp"]).value(),
            R"({"at":"2026-03-02T10:00:00.000Z","date":"2026-03-05","doneToday":"rekeyed","reason":"need a part","tech":"Ana Ruiz"})");
  a = act("o26-1010", R"({"action":"hold","reason":"quote","returnDate":"2026-03-09"})");
  ASSERT_EQ(a.status, 200) << a.body;
  o = order("o26-1010");
  // March 9 differs from the stored March 5, so the due date moves and the window, which belonged
  // to the old day, is removed.
  EXPECT_EQ(o["due"].str(), "2026-03-09");
  EXPECT_EQ(o.find("window"), nullptr);

  // The same work: no entry, a new updated, the request id on the entry that was last.
  size_t entries = o["history"].size();
  clock_.advance(1min);
  // The stored text is "  Rekey front door " and the one sent is " Rekey front door". They differ
  // only in outer spaces and count as the same work.
  a = act("o26-1010", R"({"action":"scope","work":" Rekey front door","rid":"scope-001"})");
  ASSERT_EQ(a.status, 200) << a.body;
  o = order("o26-1010");
  EXPECT_EQ(o["history"].size(), entries);
  // With no new entry to hold it, the request id goes on the last one, where a repeat of this
  // request can still be found. The entry's note must stay as it was.
  EXPECT_EQ(lastEntry(o)["rid"].str(), "scope-001");
  EXPECT_EQ(lastEntry(o)["note"].str(), "Needs follow-up - return Mon Mar 9 - Why: quote");
  EXPECT_EQ(o["updated"].str(), "2026-03-02T10:01:00.000Z");
  a = act("o26-1010", R"({"action":"scope","work":"Rekey back door"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(order("o26-1010")["notes"].str(), "Rekey back door");
  EXPECT_EQ(lastNote("o26-1010"), "Work to be done changed in the field - it was: Rekey front door");
}

TEST_F(WoAct, CompletionWithAnInvoice) {
  // One customer needs a PO number and the other pays no tax, so both rules come from the
  // customer's record rather than from the phone.
  writeFile(data_ / "systems/acme.json", R"({"id":"acme","poRequired":true,"taxExempt":false})");
  writeFile(data_ / "systems/exempt.json", R"({"id":"exempt","taxExempt":true})");
  putOrder("o26-1020", R"("status":"onsite","systemId":"acme","type":"Lock repair / service call",)"
                       R"("docs":[{"name":"Work authorization","sign":true}])");
  // The closing brace is left off on purpose: each call adds further members, or just the brace.
  const std::string done = R"({"action":"done","status":"onsite","invoice":)" + kInvoice;
  // The PO number is missing as well, yet the answer is about the paperwork, so unsigned documents
  // are checked before the invoice details.
  Answer a = act("o26-1020", done + "}");
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_EQ(a.error(), "The customer hasn't signed Work authorization yet. Open 📎 Paperwork on the work order and "
                       "have them sign it before completing.");
  EXPECT_EQ(store::EncodeJSON(a.doc["unsigned"]).value(), R"(["Work authorization"])");

  // Written again without the document, so that the next request gets past the paperwork and meets
  // the PO rule.
  putOrder("o26-1020", R"("status":"onsite","systemId":"acme","type":"Lock repair / service call")");
  a = act("o26-1020", done + "}");
  EXPECT_EQ(a.status, 400) << a.body;
  EXPECT_EQ(a.error(), "This customer requires a PO #. Enter it in PO / job # first.");
  // The body has "invoice" twice and the later one counts, which puts the zero quantity in place
  // of the good invoice. The PO number is there so that its check does not answer first.
  a = act("o26-1020", done + R"(,"invoice":{"lines":[{"text":"x","qty":0}]},"po":"PO-7"})");
  EXPECT_EQ(a.status, 400) << a.body;
  EXPECT_EQ(a.error(), "Check the quantity on \"x\".");

  writeFile(data_ / "rovarin/jobphotos/o26-1020/photos.json", R"({"photos":[{"id":"a"},{"id":"b"},{"id":"c"}]})");
  // The spaces around the PO number are trimmed before it is stored on both the order and the
  // invoice.
  a = act("o26-1020", done + R"(,"po":" PO-7 ","note":"all good"})");
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value o = order("o26-1020");
  EXPECT_EQ(o["status"].str(), "done");
  EXPECT_EQ(o["po"].str(), "PO-7");
  EXPECT_EQ(o["invoice"]["no"].str(), "26-1020") << "the invoice takes the work order's number";
  EXPECT_EQ(o["invoice"]["po"].str(), "PO-7");
  // Money is stored in whole cents: 498 for the line plus 41 tax gives 539.
  EXPECT_EQ(o["invoice"]["total"].numberText(), "539");
  EXPECT_EQ(lastNote("o26-1020"), "Completed: Labor: Rekey cylinder x 2.5 - invoice 26-1020 $5.39 (incl. tax $0.41) "
                                  "- signed by Pat Doe - all good (3 job photos)");

  // The office billed it first: the phone completes without an invoice.
  putOrder("o26-1021", R"("status":"onsite","invoice":{"no":"26-1500","prebill":true})");
  a = act("o26-1021", done + "}");
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_EQ(a.error(), "The office already billed the customer for this job (invoice 26-1500). Complete it without an "
                       "invoice - the office makes any changes to the invoice.");
  writeFile(data_ / "rovarin/jobphotos/o26-1021/photos.json", R"({"photos":[{"id":"a"}]})");
  // Completing without an invoice leaves the office's one in place, and a single photo is counted
  // in the singular.
  a = act("o26-1021", R"({"action":"done"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(lastNote("o26-1021"), "Completed (1 job photo)");
  EXPECT_EQ(order("o26-1021")["invoice"]["prebill"].asBool(), true);

  // A voided invoice keeps its number; an invoice afterwards is refused while one is there.
  putOrder("o26-1022", R"("status":"onsite","systemId":"exempt","invoice":{"no":"26-1400","void":{"at":"x"},"prebill":true})");
  a = act("o26-1022", done + "}");
  ASSERT_EQ(a.status, 200) << a.body;
  o = order("o26-1022");
  // The number of the voided invoice is used again; a fresh one would have been 26-1022, after the
  // order.
  EXPECT_EQ(o["invoice"]["no"].str(), "26-1400");
  // The phone sent "tax":true, but the customer's exemption is what ends up on the invoice.
  EXPECT_EQ(o["invoice"]["taxExempt"].asBool(), true);
  // With the void mark gone the invoice is in force again, which is why the next request is
  // refused.
  EXPECT_EQ(o["invoice"].find("void"), nullptr);
  a = act("o26-1022", R"({"action":"invoice","invoice":)" + kInvoice + "}");
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_EQ(a.error(), "This work order already has invoice 26-1400.");
}

TEST_F(WoAct, InvoiceAfterCompletion) {
  putOrder("o26-1030", R"("status":"done","po":"J-1")");
  // The order already has PO J-1, so the "other" in the body must change neither the order nor the
  // new invoice.
  Answer a = act("o26-1030", R"({"action":"invoice","status":"done","note":"late","po":"other","invoice":)" + kInvoice + "}");
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value o = order("o26-1030");
  EXPECT_EQ(o["status"].str(), "done");
  EXPECT_EQ(o["po"].str(), "J-1");
  EXPECT_EQ(o["invoice"]["po"].str(), "J-1");
  EXPECT_EQ(o["invoice"]["no"].str(), "26-1030");
  EXPECT_EQ(lastNote("o26-1030"), "Invoice made after the work order was completed: Labor: Rekey cylinder x 2.5 - "
                                  "invoice 26-1030 $5.39 (incl. tax $0.41) - signed by Pat Doe - late");
  EXPECT_EQ(lastEntry(o)["status"].str(), "done");
}

TEST_F(WoAct, KeysHandedOverOnAReadyKeyOrder) {
  // Only the first issue should be filled in: it is for this order and has no holder. The second
  // has a holder, the third belongs to another order, and the bare string shows that an entry of
  // the wrong kind is passed over and kept.
  const std::string customer =
      R"({"id":"acme","issues":[{"order":"o26-1040","holder":""},{"order":"o26-1040","holder":"Old"},)"
      R"({"order":"o26-1041","holder":""},"x"]})";
  writeFile(data_ / "systems/acme.json", customer);
  putOrder("o26-1040", R"("status":"progress","systemId":"acme","type":"Key order - duplicate keys")");
  Answer a = act("o26-1040", R"({"action":"done","given":"Pat Doe"})");
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_EQ(a.error(), "The key shop hasn't marked these keys ready yet (now: In progress).");
  // A completion refused at the paperwork leaves the customer's record as it was.
  putOrder("o26-1040", R"("status":"ready","systemId":"acme","type":"Key order - duplicate keys",)"
                       R"("docs":[{"name":"","sign":true}])");
  a = act("o26-1040", R"({"action":"done","given":"Pat Doe","invoice":)" + kInvoice + "}");
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_EQ(a.error(), "The customer hasn't signed the PO paperwork yet. Open 📎 Paperwork on the work order and have "
                       "them sign it before completing.");
  EXPECT_EQ(readFile(data_ / "systems/acme.json"), customer);

  // Without a receiver the keys count as delivered by the technician, and SHIPPED is a special
  // value rather than a person's name. Keep the Pat Doe row last, because the checks after the
  // loop read its reply and the customer record it leaves.
  struct Case {
    std::string body, note;
  } const cases[] = {
      {R"({"action":"done"})", "Keys delivered by the technician"},
      {R"({"action":"done","given":"SHIPPED","note":"UPS"})", "Keys shipped to the customer - UPS"},
      {R"({"action":"done","given":"Lee"})", "Given to Lee (delivered by the technician)"},
      {R"({"action":"done","given":"Pat Doe","idChecked":true})", "Given to Pat Doe - ID checked (delivered by the technician)"},
  };
  for (const auto& c : cases) {
    writeFile(data_ / "systems/acme.json", customer);
    // The same unsigned document blocked the completion with an invoice above. These requests
    // carry no invoice, and the hand-over is accepted in spite of it.
    putOrder("o26-1040", R"("status":"ready","systemId":"acme","type":"Key order - duplicate keys",)"
                         R"("docs":[{"name":"","sign":true}])");
    a = act("o26-1040", c.body);
    ASSERT_EQ(a.status, 200) << c.body << a.body;
    EXPECT_EQ(lastNote("o26-1040"), c.note) << c.body;
    EXPECT_EQ(order("o26-1040")["status"].str(), "done");
  }
  json::Value sys = json::parse(readFile(data_ / "systems/acme.json")).value();
  // The ID check is stored as the day it was made, not as the true that the phone sent.
  EXPECT_EQ(store::EncodeJSON(sys["issues"]).value(),
            R"([{"holder":"Pat Doe","idChecked":"2026-03-02","order":"o26-1040"},{"holder":"Old","order":"o26-1040"},)"
            R"({"holder":"","order":"o26-1041"},"x"])");
  // The hand-over changes the customer's record too, so the reply brings that record and its
  // revision along with the order.
  EXPECT_EQ(store::EncodeJSON(a.doc["system"]).value(), store::EncodeJSON(sys).value());
  EXPECT_EQ(a.doc["systemRev"].str(), store::RevOf(data_.string(), store::Systems, "acme"));

  // With an invoice the hand-over goes into the completion note.
  writeFile(data_ / "systems/acme.json", customer);
  // This order has no document to sign, since an unsigned one would refuse the invoice before any
  // note was made.
  putOrder("o26-1041", R"("status":"ready","systemId":"acme","type":"Key order - duplicate keys")");
  a = act("o26-1041", R"({"action":"done","given":"Lee","idChecked":true,"note":"front desk","invoice":)" + kInvoice + "}");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(lastNote("o26-1041"), "Completed: Labor: Rekey cylinder x 2.5 - invoice 26-1041 $5.39 (incl. tax $0.41) - "
                                  "signed by Pat Doe - Keys given to Lee - ID checked - front desk");
}

// Each request is valid for the order as first stored. The hook then puts the office's version in
// its place just before the write, so the refusal can only come from looking at the order again at
// that point.
TEST_F(WoAct, AnOfficeChangeBeforeTheWriteIsNotOverwritten) {
  writeFile(data_ / "systems/acme.json", R"({"id":"acme","issues":[{"order":"o26-1050","holder":""}]})");
  struct Case {
    const char* name;
    std::string body, office, error;
  } const cases[] = {
      {"given to another technician", R"({"action":"note","note":"hi"})", R"("tech":"Bob","status":"onsite")",
       "This work order was just given to another technician."},
      {"cancelled", R"({"action":"done"})", R"("tech":"Ana Ruiz","status":"cancel")",
       "Zuriredu just cancelled this work order."},
      {"paperwork added", R"({"action":"done","invoice":)" + kInvoice + "}",
       R"("tech":"Ana Ruiz","status":"onsite","docs":[{"name":"PO form","sign":true}])",
       "The customer hasn't signed PO form yet. Open 📎 Paperwork on the work order and have them sign it before "
       "completing."},
      {"invoiced at the office", R"({"action":"invoice","invoice":)" + kInvoice + "}",
       R"("tech":"Ana Ruiz","status":"done","invoice":{"no":"26-1999"})", "This work order just got invoice 26-1999 at the office."},
      {"reopened at the office", R"({"action":"invoice","invoice":)" + kInvoice + "}",
       R"("tech":"Ana Ruiz","status":"scheduled")", "Zuriredu just changed this work order (now: Scheduled)."},
      {"keys handed over, order cancelled", R"({"action":"done","given":"Pat"})",
       R"("tech":"Ana Ruiz","status":"cancel","type":"Key order - duplicate keys","systemId":"acme")",
       "Zuriredu just cancelled this work order."},
  };
  const std::string customer = readFile(data_ / "systems/acme.json");
  for (const auto& c : cases) {
    // The comma matters: "invoice", appears only where it is the action's value, while a
    // completion that carries an invoice has "invoice": instead.
    bool invoiced = c.body.find("\"invoice\",") != std::string::npos;
    // The starting status is one the action accepts: done for a later invoice, ready for a key
    // hand-over, onsite for the rest. Otherwise the request would be refused before the hook ran.
    putOrder("o26-1050", std::string(R"("systemId":"acme","type":)") +
                             (c.body.find("given") != std::string::npos ? R"("Key order - duplicate keys")" : R"("Repair")") +
                             R"(,"status":")" + (invoiced ? "done" : c.body.find("given") != std::string::npos ? "ready" : "onsite") + "\"");
    const std::string officeText = R"({"id":"o26-1050","no":"26-1050",)" + c.office + "}";
    // Captures by reference, which holds because the request is made within the same pass of the
    // loop and the next pass sets a new hook before its own request.
    setBeforeActWrite([&] {
      // AnyRev lets the office's version go in whatever revision is stored. A failed assertion
      // here leaves only the hook, not the test.
      ASSERT_TRUE(store::Put(data_.string(), store::Orders, "o26-1050", officeText, store::AnyRev, "zuriredu"));
    });
    Answer a = act("o26-1050", c.body);
    EXPECT_EQ(a.status, 409) << c.name << ": " << a.body;
    EXPECT_EQ(a.error(), c.error) << c.name;
    EXPECT_EQ(orderText("o26-1050"), officeText) << c.name;
    // Matters most for the key hand-over, which touches two records: when the order is refused,
    // the customer's must not be left naming Pat as holder.
    EXPECT_EQ(readFile(data_ / "systems/acme.json"), customer) << c.name;
  }
}

}  // namespace
}  // namespace tessary::field
