// The quote loop on a real data folder with the clock held still: which quotes a pass handles,
// what it does to their work orders, the survey repair, the loop's own timing, and loops in
// several processes racing one accepted quote beside an office edit of its work order.

#include "field/source/quoteauto.h"

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/surveyquotes.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Text that isn't JSON gives a null value, and so does the empty text the readers below pass in
// when a record can't be fetched.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// Every test writes its records as plain JSON files under its own temporary folder and reads them
// back through the store, so what it checks is what a pass left on disk.
class QuoteLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.set(timefmt::parseRfc3339("2026-03-04T15:00:00Z").value_or(TimePoint{}));
    // The since moment lies 3 days and 15 hours before the clock, so a quote accepted minutes ago
    // counts and one accepted five days ago doesn't.
    since("2026-03-01T00:00:00.000Z");
  }
  std::string dir() const { return tmp_.path().string(); }
  // Worked out from the held clock when it's called. A quote written with 30s at 15:00:00 says
  // 14:59:30 for good, and it gets older only when a test advances the clock.
  std::string ago(std::chrono::seconds s) const { return timefmt::formatUtcMillis(clock_.now() - s); }
  void since(const std::string& at) const {
    tessary::testing::writeFile(tmp_.path() / "zuriredu/quoteauto.json", R"({"since":")" + at + R"("})");
  }
  // `members` is raw JSON without a leading comma and can't be empty, or the comma before it would
  // end the object badly. The number is the id without its first letter: o7 gets no "7".
  void order(const std::string& id, const std::string& members) const {
    tessary::testing::writeFile(tmp_.path() / "zuriredu/orders" / (id + ".json"),
                                R"({"id":")" + id + R"(","no":")" + id.substr(1) + R"(",)" + members + "}");
  }
  // A quote; accepted quotes carry their acceptance in the history.
  void quote(const std::string& id, const std::string& status, const std::string& members,
             std::chrono::seconds acceptedAgo = 30s) const {
    // Only the status "accepted" adds a history, with that one entry. A test that later counts two
    // entries has therefore seen exactly one added by the code it ran.
    std::string hist = status == "accepted"
                           ? R"(,"history":[{"at":")" + ago(acceptedAgo) + R"(","by":"Zoe","status":"accepted","note":""}])"
                           : "";
    tessary::testing::writeFile(tmp_.path() / "zuriredu/quotes" / (id + ".json"),
                                R"({"id":")" + id + R"(","status":")" + status + R"(")" +
                                    (members.empty() ? "" : "," + members) + hist + "}");
  }
  json::Value q(const std::string& id) const { return parsed(store::Get(dir(), store::Quotes, id).value_or("")); }
  json::Value o(const std::string& id) const { return parsed(store::Get(dir(), store::Orders, id).value_or("")); }
  static std::string lastNote(const json::Value& rec) {
    const json::Value& h = rec["history"];
    return h.isArray() && h.size() > 0 ? h.at(h.size() - 1).memberText("note") : "";
  }
  // Finds work orders by their own `quoteId`, not by what the quote says, so it also sees an order
  // whose quote was never written. Cancelled orders would count too. A failed listing reads as no
  // orders.
  std::vector<json::Value> ordersFor(const std::string& qid) const {
    std::vector<json::Value> out;
    for (const store::Rec& r : store::List(dir(), store::Orders).value_or(std::vector<store::Rec>{})) {
      json::Value v = parsed(r.Data);
      if (v.memberText("quoteId") == qid) out.push_back(v);
    }
    return out;
  }

  tessary::testing::TempDir tmp_;
  FakeClock clock_;
  // Declared after `clock_` because it is built from it. Members are destroyed in reverse order,
  // so it also goes before the clock it refers to.
  ScopedClock scoped_{clock_};
};

// A quote is taken up only some time after its acceptance, and only if that came after the since
// moment. The three ages here fall on either side of both limits.
TEST_F(QuoteLoop, AcceptanceTimesAndTheSinceMoment) {
  quote("Q-26-1", "accepted", R"("title":"Rekey")", 10s);
  quote("Q-26-2", "accepted", R"("title":"Rekey")", 30s);
  quote("Q-26-3", "accepted", R"("title":"Rekey")", std::chrono::hours(24 * 5));  // before since
  quoteAutoPass(dir());
  EXPECT_TRUE(q("Q-26-1")["autoWO"].isNull()) << "accepted 10 s ago waits";
  EXPECT_TRUE(q("Q-26-2")["autoWO"]["made"].asBool());
  EXPECT_TRUE(q("Q-26-3")["autoWO"].isNull());
  // Q-26-1 is now 30 s old, the age at which Q-26-2 was handled in the first pass. Q-26-3 gets
  // older as well, but stays before the since moment.
  clock_.advance(20s);
  quoteAutoPass(dir());
  EXPECT_TRUE(q("Q-26-1")["autoWO"]["made"].asBool());
  EXPECT_TRUE(q("Q-26-3")["autoWO"].isNull()) << "accepted before the since moment: never";
  EXPECT_EQ(ordersFor("Q-26-3").size(), 0u);

  // A missing since file is made with now; one that can't be read stops the accept step.
  fs::remove(tmp_.path() / "zuriredu/quoteauto.json");
  // The clock was advanced, so the new moment is 15:00:20. The returned value and the one on file
  // must agree, or the next call would work from another limit than this one.
  EXPECT_EQ(quoteAutoSince(dir()).value_or(""), timefmt::formatUtcMillis(clock_.now()));
  EXPECT_EQ(parsed(tessary::testing::readFile(tmp_.path() / "zuriredu/quoteauto.json")).memberText("since"),
            timefmt::formatUtcMillis(clock_.now()));
  tessary::testing::writeFile(tmp_.path() / "zuriredu/quoteauto.json", "{not json");
  quote("Q-26-4", "accepted", R"("title":"Rekey")", std::chrono::hours(1));
  since("");
  EXPECT_EQ(quoteAutoSince(dir()).value_or(""), timefmt::formatUtcMillis(clock_.now())) << "empty since: made anew";
  tessary::testing::writeFile(tmp_.path() / "zuriredu/quoteauto.json", "{not json");
  // No value is different from a new moment: the accept step has to wait. Writing now over an
  // unreadable file would shut out for good the quotes accepted earlier and not yet handled.
  EXPECT_FALSE(quoteAutoSince(dir()).has_value());
  quoteAutoPass(dir());
  EXPECT_EQ(tessary::testing::readFile(tmp_.path() / "zuriredu/quoteauto.json"), "{not json") << "kept as it is";
  EXPECT_TRUE(q("Q-26-4")["autoWO"].isNull());
}

TEST_F(QuoteLoop, SentQuotesPutTheirWorkOrdersOnQuotes) {
  struct Case {
    // An empty `status` means the order must stay as it was, and an empty `hold` that no quoteHold
    // is written. `note` is only the tail of the history note, which names who lost the job.
    std::string order, members, status, hold, note;
  };
  // quoteHold keeps what the order had before the move: status, tech, key shop and further techs.
  // `more` is there only if there were such techs, so o2 has none. o3 had nobody to take off, so
  // it keeps its status and gets no quoteHold.
  std::vector<Case> cases = {
      {"o1", R"("status":"dispatched","tech":"Ann","moreTechs":["Bo"])", "new",
       R"({"more":["Bo"],"shop":false,"status":"dispatched","tech":"Ann"})", " (taken off Ann)"},
      {"o2", R"("status":"scheduled","tech":"","bitwell":true)", "new",
       R"({"shop":true,"status":"scheduled","tech":""})", " (taken off the key shop)"},
      {"o3", R"("status":"hold","tech":"")", "hold", "", ""},
      {"o4", R"("status":"onsite","tech":"Ann")", "", "", ""},
      {"o5", R"("status":"progress","tech":"Ann")", "", "", ""},
  };
  int n = 10;
  for (const Case& c : cases) {
    order(c.order, c.members);
    std::string qid = "Q-26-" + std::to_string(n++);
    quote(qid, "sent", R"("no":")" + qid + R"(","fromOrder":")" + c.order + "\"");
  }
  quoteAutoPass(dir());
  // Starts again at 10 so that each case meets the quote number it was given in the first loop: o1
  // has Q-26-10, o5 has Q-26-14.
  n = 10;
  for (const Case& c : cases) {
    std::string qid = "Q-26-" + std::to_string(n++);
    json::Value wo = o(c.order);
    if (c.status.empty()) {
      EXPECT_TRUE(wo["quoteWait"].isNull()) << c.order << " is being worked on: untouched";
      EXPECT_FALSE(wo.memberText("tech").empty());
      continue;
    }
    EXPECT_EQ(wo.memberText("status"), c.status) << c.order;
    EXPECT_TRUE(wo["quoteWait"].asBool()) << c.order;
    EXPECT_EQ(wo.memberText("tech"), "") << c.order;
    EXPECT_FALSE(wo.memberBool("bitwell")) << c.order;
    EXPECT_TRUE(wo["moreTechs"].isNull()) << c.order;
    EXPECT_EQ(wo.memberText("quoteAutoLane"), qid);
    // A missing member encodes as "null", so an empty `hold` is compared with that text.
    EXPECT_EQ(c.hold.empty() ? "null" : c.hold, json::encode(wo["quoteHold"])) << c.order;
    EXPECT_EQ(lastNote(wo), "Quote " + qid + " sent to the customer - moved to Quotes, waiting to hear back" + c.note);
    EXPECT_EQ(wo["history"].at(0).memberText("by"), kBySent);
  }
  // Taken off Quotes by hand: the next pass leaves it there.
  store::Update(dir(), store::Orders, "o1", "", "test", [](json::Value& w) -> Status {
    w.set("tech", "Cy");
    return {};
  });
  // The quote is still "sent" and still names o1, so only the rule of one move per quote keeps Cy
  // on the order. A second move would empty `tech` as it did for Ann.
  quoteAutoPass(dir());
  EXPECT_EQ(o("o1").memberText("tech"), "Cy");
}

// The quotes take the different ways through the accept step: Q-26-7 releases a waiting order,
// Q-26-8 only gets linked to one that no longer waits, and the other three have no order on file
// and get a new one.
TEST_F(QuoteLoop, AcceptedQuotesReleaseOrMakeTheirWorkOrders) {
  // The padded, lower-case type shows that the system's value is trimmed and capitalised on its
  // way to the order: " commercial " becomes "Commercial".
  tessary::testing::writeFile(tmp_.path() / "systems/acme.json", R"({"id":"acme","customer":"Acme","custType":" commercial "})");
  order("o7", R"("status":"new","tech":"","quoteWait":true,"quoteHold":{"tech":"Ann"})");
  order("o8", R"("status":"new","tech":"Ann")");  // taken off Quotes by hand
  quote("Q-26-7", "accepted", R"("no":"Q-26-7","fromOrder":"o7","online":{"name":"Pat Doe"})");
  quote("Q-26-8", "accepted", R"("fromOrder":"o8")");
  // The odd values are deliberate input: the title's outer spaces are dropped, and the empty
  // contact and the numeric email don't reach the order's customer. With no contact, the caller's
  // name comes from `online`.
  quote("Q-26-9", "accepted",
        R"("title":"  New locks  ","online":{"name":"Pat Doe"},"sales":["Sy"],"cust":{"name":"Bo's Deli","contact":"","phone":"555-1000","addr1":"1 Main","city":"Austin","email":7})");
  quote("Q-26-10", "accepted", R"("systemId":"acme","cust":{"name":"Acme","addr1":"2 Oak","contact":"Lee"})");
  quote("Q-26-11", "accepted", R"("fromOrder":"o99")");  // its work order was deleted
  quoteAutoPass(dir());

  json::Value wo7 = o("o7");
  EXPECT_TRUE(wo7["quoteWait"].isNull());
  EXPECT_TRUE(wo7["quoteHold"].isNull());
  EXPECT_EQ(wo7.memberText("status"), "new");
  EXPECT_EQ(wo7.memberText("quoteReleased"), "Q-26-7");
  // The moment is the acceptance in the quote's history, 14:59:30, not the time of the pass,
  // 15:00:00.
  EXPECT_EQ(wo7.memberText("quoteAcceptedAt"), ago(30s));
  EXPECT_EQ(lastNote(wo7), "Quote Q-26-7 accepted by Pat Doe - off Waiting on quote response, unassigned and ready to schedule");
  json::Value q7 = q("Q-26-7");
  EXPECT_EQ(q7["autoWO"]["order"].str(), "o7");
  EXPECT_TRUE(q7["autoWO"]["moved"].asBool());
  EXPECT_EQ(lastNote(q7), "Work order #7 moved to Unassigned work orders by itself");
  EXPECT_EQ(q7["history"].at(1).memberText("by"), kByAccepted);

  json::Value q8 = q("Q-26-8");
  EXPECT_FALSE(q8["autoWO"]["moved"].asBool());
  // Tells a written false from a missing member. The quote must be marked as handled even though
  // its order wasn't moved, or later passes would take it up again.
  EXPECT_TRUE(q8["autoWO"]["moved"].isBool());
  EXPECT_EQ(q8.memberText("orderId"), "o8");
  EXPECT_EQ(q8["history"].size(), 1u) << "no note";
  EXPECT_EQ(o("o8")["history"].isNull(), true) << "not written";

  auto made = ordersFor("Q-26-9");
  // Stops the test here unless there is exactly one order, since the next line reads the first
  // element.
  ASSERT_EQ(made.size(), 1u);
  json::Value n = made[0];
  EXPECT_EQ(q("Q-26-9").memberText("orderId"), n.memberText("id"));
  EXPECT_TRUE(n.memberBool("newCust"));
  EXPECT_EQ(json::encode(n["cust"]), R"({"addr1":"1 Main","city":"Austin","name":"Bo's Deli","phone":"555-1000"})");
  EXPECT_EQ(json::encode(n["caller"]), R"({"name":"Pat Doe","phone":"555-1000","title":""})");
  EXPECT_EQ(n.memberText("notes"), "New locks");
  EXPECT_EQ(n.memberText("takenBy"), "Quote Q-26-9 accepted");
  EXPECT_EQ(json::encode(n["sales"]), R"(["Sy"])");
  EXPECT_TRUE(n["custType"].isNull());
  // Looks for the member itself rather than its text, because an unassigned order has to carry
  // `tech` even when it's empty.
  for (std::string_view k : {"status", "priority", "delivery", "type", "tech"}) {
    EXPECT_TRUE(n.find(k) != nullptr) << k;
  }
  EXPECT_EQ(n.memberText("status"), "new");
  EXPECT_EQ(lastNote(n), "Work order made by itself from quote Q-26-9 - accepted by Pat Doe; unassigned, ready to schedule");
  EXPECT_EQ(lastNote(q("Q-26-9")),
            "Work order #" + n.memberText("no") + " made by itself - in Unassigned work orders");

  auto made10 = ordersFor("Q-26-10");
  ASSERT_EQ(made10.size(), 1u);
  // This quote names a system, so the customer's details aren't copied and the order isn't marked
  // as a new customer. The caller still comes from the quote's contact, Lee.
  EXPECT_EQ(json::encode(made10[0]["cust"]), "{}");
  EXPECT_FALSE(made10[0].memberBool("newCust"));
  EXPECT_EQ(made10[0].memberText("custType"), "Commercial");
  EXPECT_EQ(json::encode(made10[0]["caller"]), R"({"name":"Lee","phone":"","title":""})");
  // No "by" here: Lee is the quote's contact, but there is no `online` name to say who accepted
  // it.
  EXPECT_EQ(lastNote(made10[0]), "Work order made by itself from quote Q-26-10 - accepted; unassigned, ready to schedule");

  EXPECT_EQ(ordersFor("Q-26-11").size(), 1u) << "a deleted work order gets a new one";
  EXPECT_TRUE(q("Q-26-11")["autoWO"]["made"].asBool());

  // Handled once: the next pass makes nothing more.
  quoteAutoPass(dir());
  EXPECT_EQ(ordersFor("Q-26-9").size(), 1u);
}

TEST_F(QuoteLoop, AFailedQuoteWriteMakesNoSecondOrder) {
  quote("Q-26-5", "accepted", R"("title":"Safe move")");
  // Returning false stands for a quote write that failed. The work order is written before this
  // call, so it's on file while the quote has no autoWO yet.
  quoteAutoOne(dir(), "Q-26-5", [](const std::string&, const std::string&, const json::Value&, const std::string&) {
    return false;
  });
  ASSERT_EQ(ordersFor("Q-26-5").size(), 1u);
  EXPECT_TRUE(q("Q-26-5")["autoWO"].isNull());
  std::string madeId = ordersFor("Q-26-5")[0].memberText("id");
  quoteAutoPass(dir());
  EXPECT_EQ(ordersFor("Q-26-5").size(), 1u);
  // One order alone wouldn't be enough: the quote must name the order left by the first try, which
  // the second run finds and takes over.
  EXPECT_EQ(q("Q-26-5")["autoWO"]["order"].str(), madeId);
  EXPECT_EQ(q("Q-26-5").memberText("orderId"), madeId);
}

// Both quotes name an order made for them while their survey names another. The number of history
// entries decides what becomes of the made one: o60 with one is cancelled, o61 with two is kept
// and only gets a note.
TEST_F(QuoteLoop, SurveyRepairMovesTheQuoteToTheSurveysOrder) {
  tessary::testing::writeFile(tmp_.path() / "rovarin/surveys/sv0001aa.json", R"({"id":"sv0001aa","orderId":"o50"})");
  order("o50", R"("status":"new","tech":"","quoteWait":true)");
  order("o60", R"("status":"new","tech":"","history":[{"note":"made"}])");  // untouched
  order("o61", R"("status":"new","tech":"","history":[{"note":"made"},{"note":"called"}])");
  order("o51", R"("status":"new","tech":"")");
  tessary::testing::writeFile(tmp_.path() / "rovarin/surveys/sv0002aa.json", R"({"id":"sv0002aa","orderId":"o51"})");
  quote("Q-26-60", "accepted", R"("fromSurvey":"sv0001aa","autoWO":{"at":"x","order":"o60","made":true})");
  quote("Q-26-61", "accepted", R"("fromSurvey":"sv0002aa","autoWO":{"at":"x","order":"o61","made":true})");
  quoteAutoPass(dir());

  json::Value wo60 = o("o60");
  EXPECT_EQ(wo60.memberText("status"), "cancel");
  EXPECT_TRUE(wo60["quoteId"].isNull());
  EXPECT_EQ(lastNote(wo60), "Cancelled by itself - made by mistake for quote Q-26-60; its work order is #50 (the survey's)");
  json::Value wo50 = o("o50");
  // The survey's order was waiting on this quote, which is already accepted, so linking it has to
  // end the wait too.
  EXPECT_TRUE(wo50["quoteWait"].isNull());
  EXPECT_EQ(wo50.memberText("quoteId"), "Q-26-60");
  json::Value q60 = q("Q-26-60");
  EXPECT_EQ(q60.memberText("fromOrder"), "o50");
  EXPECT_EQ(q60.memberText("orderNo"), "50");
  EXPECT_FALSE(q60["autoWO"].memberText("repaired").empty());
  EXPECT_EQ(lastNote(q60), "Linked to work order #50 (the survey's); #60 (made by mistake) cancelled");

  json::Value wo61 = o("o61");
  EXPECT_EQ(wo61.memberText("status"), "new");
  EXPECT_EQ(lastNote(wo61), "Made by mistake for quote Q-26-61 - its work order is #51 (the survey's). Not cancelled "
                            "because it's been worked on - the office can cancel it.");
  EXPECT_EQ(lastNote(q("Q-26-61")), "Linked to work order #51 (the survey's); #61 was made by mistake - cancel it if it isn't needed");
  // Once per quote.
  std::string before = store::Get(dir(), store::Quotes, "Q-26-60").value_or("");
  quoteAutoPass(dir());
  // Compares the whole record text, so even a second history entry would show.
  EXPECT_EQ(store::Get(dir(), store::Quotes, "Q-26-60").value_or(""), before);
}

// The loop waits 8 s, then runs a pass every 20 s, on the sleep it is given.
TEST_F(QuoteLoop, TheLoopRunsOnItsSleep) {
  quote("Q-26-3", "accepted", R"("title":"Rekey")", 0s);
  std::vector<std::chrono::milliseconds> waits;
  // The loop never returns, so the sleep it is given throws this to get out of it.
  struct Stop {};
  try {
    quoteAutoLoop({.dataDir = [&] { return dir(); },
                   .sleep = [&](std::chrono::milliseconds d) {
                     // Recorded before the throw, so the third wait is counted although it never
                     // takes place.
                     waits.push_back(d);
                     // The second sleep comes after the first pass, when the quote is 8 s old and
                     // still too fresh. The third comes after the second pass, at 8 + 20 = 28 s,
                     // when it has been handled.
                     if (waits.size() == 2) {
                       EXPECT_TRUE(q("Q-26-3")["autoWO"].isNull()) << "accepted just now";
                     }
                     if (waits.size() == 3) throw Stop{};
                     // Moving the held clock by the time asked for is what makes the quote age
                     // without any real waiting.
                     clock_.advance(d);
                   }});
  } catch (Stop) {
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{8s, 20s, 20s}));
  EXPECT_TRUE(q("Q-26-3")["autoWO"]["made"].asBool()) << "handled on the pass 20 s later";
}

// Loops in several processes on one accepted quote, with an office edit of its work order at the
// same moment: one work order per quote, and the edit stays.
TEST_F(QuoteLoop, LoopsInSeveralProcessesMakeOneWorkOrder) {
  clock_.set(tessary::now());
  for (int round = 0; round < 12; ++round) {
    // Each round has ids of its own, so round 3 uses Q-26-103, Q-26-203 and o303, and nothing left
    // by an earlier round can hide a double.
    std::string made = "Q-26-" + std::to_string(100 + round), moved = "Q-26-" + std::to_string(200 + round);
    std::string oid = "o" + std::to_string(300 + round);
    quote(made, "accepted", R"("title":"Rekey")", 30s);
    order(oid, R"("status":"new","tech":"","quoteWait":true,"notes":"")");
    quote(moved, "accepted", R"("fromOrder":")" + oid + "\"", 30s);
    std::vector<tessary::testing::Forked> kids;
    // Four processes take both quotes, one that needs a new order and one that releases `oid`,
    // while a fifth edits that same order.
    for (int k = 0; k < 4; ++k) {
      kids.emplace_back([&] {
        quoteAutoOne(dir(), made);
        quoteAutoOne(dir(), moved);
        return 0;
      });
    }
    kids.emplace_back([&] {
      auto w = store::Update(dir(), store::Orders, oid, "", "zuriredu", [](json::Value& v) -> Status {
        v.set("notes", "Gate code 1234");
        return {};
      });
      // The exit status carries the result of the edit, so an edit that was refused fails the test
      // below instead of passing unnoticed.
      return w ? 0 : 1;
    });
    for (auto& k : kids) EXPECT_EQ(k.wait(), 0);
    EXPECT_EQ(ordersFor(made).size(), 1u) << "round " << round;
    json::Value wo = o(oid);
    // The release and the edit change the same record. If either wrote back a copy read before the
    // other's change, the note or the release would be lost.
    EXPECT_EQ(wo.memberText("notes"), "Gate code 1234") << "round " << round;
    EXPECT_TRUE(wo["quoteWait"].isNull()) << "round " << round;
    // The order was written without a history, so a single entry means that just one of the four
    // processes released it.
    EXPECT_EQ(wo["history"].size(), 1u) << "released once, round " << round;
    EXPECT_TRUE(q(moved)["autoWO"]["moved"].asBool()) << "round " << round;
  }
}

// A quote belongs to the survey when its `orderId` or its `fromOrder` is the survey's order,
// unless it is cancelled, declined or listed in quotesOff.
TEST_F(QuoteLoop, SurveysTakeTheQuotesOfTheirWorkOrder) {
  tessary::testing::writeFile(tmp_.path() / "rovarin/surveys/sv0003aa.json",
                              R"({"id":"sv0003aa","orderId":"o70","quotesOff":["Q-26-31"]})");
  quote("Q-26-31", "draft", R"("orderId":"o70")");   // taken off by hand
  quote("Q-26-32", "cancel", R"("orderId":"o70")");
  quote("Q-26-33", "declined", R"("fromOrder":"o70")");
  // Matches by both members and must still be listed once. Q-26-35 matches by `fromOrder` alone,
  // and Q-26-36 belongs to another order.
  quote("Q-26-34", "sent", R"("orderId":"o70","fromOrder":"o70")");
  quote("Q-26-35", "draft", R"("fromOrder":"o70")");
  quote("Q-26-36", "draft", R"("orderId":"o71")");
  svQuoteAutoLink(dir());
  json::Value s = parsed(store::Get(dir(), store::Surveys, "sv0003aa").value_or(""));
  EXPECT_EQ(json::encode(s["quotes"]), R"(["Q-26-34","Q-26-35"])");
  EXPECT_EQ(json::encode(s["quotesOff"]), R"(["Q-26-31"])");
  // Added by hand, it leaves quotesOff (removed when empty).
  auto ids = svQuoteLink(dir(), "sv0003aa", "Q-26-31", "");
  ASSERT_TRUE(ids) << ids.error().message();
  s = parsed(store::Get(dir(), store::Surveys, "sv0003aa").value_or(""));
  EXPECT_TRUE(s["quotesOff"].isNull());
  // The quote added by hand goes to the end: the list keeps the order of adding and isn't sorted
  // by number.
  EXPECT_EQ(json::encode(s["quotes"]), R"(["Q-26-34","Q-26-35","Q-26-31"])");
}

}  // namespace
}  // namespace tessary::field
