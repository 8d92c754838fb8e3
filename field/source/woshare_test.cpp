// The work-order pool and offers between technicians: which orders are in the pool, when an offer
// is open, what the phones' feed shows by the switches, and the take, offer, accept, decline and
// take-back steps, with two technicians taking one order at once.

#include "field/source/woshare.h"

#include <thread>

#include "field/source/phonetest.h"
#include "field/source/unlocks.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

json::Value parsed(const std::string& text) { return json::parse(text).value(); }

// Signs in two technicians, Ana and Bob, whose tokens the tests switch between; a call without a
// token acts for Ana.
class WoShare : public testing::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    // The office writes " bob lane " where the phone program has Bob Lane, so names must match
    // without regard to case and outer blanks. The other three each fail a different check in
    // tradeTargets: Cy has no PIN, Dee is switched off and Eve is never added to the phone
    // program. That leaves Bob as the one target for Ana.
    put("zuriredu/settings.json", R"({"techs":["Ana Ruiz"," bob lane ","Cy NoPin","Dee Off","Eve Elsewhere"]})");
    addTech("Bob Lane", "1357");
    addTech("Cy NoPin", "");
    addTech("Dee Off", "2468", {}, true);
    // signIn puts the new token in token_, so Ana's is kept first and put back at the end.
    ana_ = token_;
    signIn("Bob Lane", "1357");
    bob_ = token_;
    token_ = ana_;
  }
  Answer share(const std::string& id, const std::string& body, const std::string& token = "") {
    return call("/api/wo/share?id=" + id, body, "POST", token);
  }
  // Reads the stored file, so the tests check what was written and not only what was answered.
  json::Value order(const std::string& id) { return parsedFile("zuriredu/orders/" + id + ".json"); }
  // Needs at least one history entry, as the index is size() - 1.
  std::string lastNote(const std::string& id) {
    const json::Value o = order(id);
    return o["history"].at(o["history"].size() - 1)["note"].str();
  }
  std::string ana_, bob_;
};

// The rows with status ready show the weight of bitwell: absent keeps the order out, false lets it
// in, and the text "yes" counts as false because it isn't a boolean. A tech of blanks alone counts
// as no technician.
TEST_F(WoShare, PoolRules) {
  struct Case {
    const char* order;
    bool pooled;
  } const cases[] = {
      {R"({"tech":"  ","status":"new"})", true},
      {R"({"tech":"Bob","status":"new"})", false},
      {R"({"status":"done"})", false},
      {R"({"status":"cancel"})", false},
      {R"({"status":"new","type":"Key order - duplicate keys"})", false},
      {R"({"status":"new","bitwell":true})", false},
      {R"({"status":"ready","bitwell":false})", true},
      {R"({"status":"ready","bitwell":"yes"})", true},
      {R"({"status":"ready"})", false},
      {R"({"status":"sent"})", false},
      {R"({"status":"progress"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(poolable(parsed(c.order)), c.pooled) << c.order;
}

TEST_F(WoShare, OfferIsOpenForADayUntilTheOrderMovesOn) {
  // The clock stands at 2026-03-02T10:00:00Z.
  const std::string offer = R"("offer":{"from":"ana ruiz ","to":"Bob Lane","at":"2026-03-01T10:00:00.000Z","note":""})";
  // The shared offer is exactly 24 hours old, the last moment it is open, and the row at 09:59:59
  // is one second too old. In the history rows only an assignment, or its removal, later than the
  // offer ends it: the one at 11:00 does, the one at 09:00 doesn't, and a later "Called" has no
  // effect. A history that isn't a list is passed over.
  struct Case {
    std::string order;
    bool open;
  } const cases[] = {
      {R"({"tech":"Ana Ruiz","status":"dispatched",)" + offer + "}", true},
      {R"({"tech":"Ana Ruiz","status":"onsite",)" + offer + "}", false},
      {R"({"tech":"Ana Ruiz","status":"done",)" + offer + "}", false},
      {R"({"tech":"Cy","status":"dispatched",)" + offer + "}", false},
      {R"({"tech":"Ana Ruiz","offer":{"from":"Ana Ruiz","to":"","at":"2026-03-02T09:00:00.000Z"}})", false},
      {R"({"tech":"Ana Ruiz","offer":{"from":"Ana Ruiz","to":"Bob","at":"2026-03-01T09:59:59.000Z"}})", false},
      {R"({"tech":"Ana Ruiz","offer":{"from":"Ana Ruiz","to":"Bob","at":"later"}})", false},
      {R"({"tech":"Ana Ruiz",)" + offer + R"(,"history":[{"at":"2026-03-01T11:00:00.000Z","note":"Assigned to Ana Ruiz"}]})", false},
      {R"({"tech":"Ana Ruiz",)" + offer + R"(,"history":[{"at":"2026-03-01T11:00:00.000Z","note":"Unassigned"}]})", false},
      {R"({"tech":"Ana Ruiz",)" + offer + R"(,"history":[{"at":"2026-03-01T09:00:00.000Z","note":"Assigned to Ana Ruiz"},)"
       R"({"at":"2026-03-01T12:00:00.000Z","note":"Called"}]})", true},
      {R"({"tech":"Ana Ruiz",)" + offer + R"(,"history":"odd"})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(offerOf(parsed(c.order)).has_value(), c.open) << c.order;
}

TEST_F(WoShare, FeedShowsThePoolOffersAndTargetsByTheSwitches) {
  // One order for each way in or out of the feed. o26-1 needs the switch, o26-2 shows without it
  // through quoteWait, o26-3 has an offer one hour old, o26-4 one 25 hours old and so lapsed, and
  // o26-5 is a key order, which stays out with the switch on or off.
  put("zuriredu/orders/o26-1.json", R"({"id":"o26-1","tech":"","status":"new"})");
  put("zuriredu/orders/o26-2.json", R"({"id":"o26-2","tech":"","status":"new","quoteWait":true})");
  put("zuriredu/orders/o26-3.json", R"({"id":"o26-3","tech":"Bob Lane","status":"dispatched",)"
                                    R"("offer":{"from":"Bob Lane","to":"ANA RUIZ","at":"2026-03-02T09:00:00.000Z","note":""}})");
  put("zuriredu/orders/o26-4.json", R"({"id":"o26-4","tech":"Bob Lane","status":"dispatched",)"
                                    R"("offer":{"from":"Bob Lane","to":"Ana Ruiz","at":"2026-03-01T09:00:00.000Z","note":""}})");
  put("zuriredu/orders/o26-5.json", R"({"id":"o26-5","tech":"","status":"new","type":"Key order - duplicate keys"})");
  // Puts a blank after each id, so the expected texts end in one and an empty list gives an empty
  // text.
  auto ids = [](const json::Value& list) {
    std::string out;
    for (const auto& o : list.array()) out += o["id"].str() + " ";
    return out;
  };
  setFeat("Ana Ruiz", "claimWOs", false);
  json::Value data = parsed(call("/api/data", "", "GET").body);
  EXPECT_EQ(ids(data["unassigned"]), "o26-2 ");
  EXPECT_EQ(ids(data["offers"]), "o26-3 ");
  EXPECT_EQ(json::encode(data["tradeTo"]), R"(["bob lane"])") << "as the office spells the name";
  // The prefix tells the two lists apart, and the revision must be the store's own for that order.
  EXPECT_EQ(data["orderRevs"]["u:o26-2"].str(), store::RevOf(dir(), store::Orders, "o26-2"));
  EXPECT_EQ(data["orderRevs"]["x:o26-3"].str(), store::RevOf(dir(), store::Orders, "o26-3"));
  setFeat("Ana Ruiz", "claimWOs", true);
  data = parsed(call("/api/data", "", "GET").body);
  EXPECT_EQ(ids(data["unassigned"]), "o26-1 o26-2 ");
  json::Value revs = parsed(call("/api/revs", "", "GET").body);
  EXPECT_EQ(revs["orderRevs"], data["orderRevs"]);
  EXPECT_FALSE(revs["orderRevs"]["u:o26-1"].isNull());
  // Orders given a technician, or left without one, behind the program's back leave or join the
  // pool at the next poll.
  put("zuriredu/orders/o26-1.json", R"({"id":"o26-1","tech":"Bob Lane","status":"new"})");
  put("zuriredu/orders/o26-6.json", R"({"id":"o26-6","tech":"","status":"new"})");
  EXPECT_EQ(ids(parsed(call("/api/data", "", "GET").body)["unassigned"]), "o26-2 o26-6 ");
  // A technician no longer set up on this program drops off the list.
  addTech("Bob Lane", "1357", {}, true);
  EXPECT_EQ(json::encode(parsed(call("/api/data", "", "GET").body)["tradeTo"]), "[]");
  // An offer lapses with time alone: the first poll after it no longer shows it, though nothing
  // in the data folder changed since the answers were made.
  ASSERT_FALSE(parsed(call("/api/revs", "", "GET").body)["orderRevs"]["x:o26-3"].isNull());
  // o26-3 was offered at 09:00:00 and the clock stood at 10:00:00, so this brings it to 08:59:59
  // the next day, one second before the 24 hours are up.
  clock_.advance(23h - 1s);
  setUnlocked(tokenKey(ana_));
  EXPECT_EQ(ids(parsed(call("/api/data", "", "GET").body)["offers"]), "o26-3 ") << "not lapsed yet";
  // Now 09:00:01, one second past the limit. At 09:00:00 sharp the offer would still be open,
  // hence the step of two.
  clock_.advance(2s);
  setUnlocked(tokenKey(ana_));
  EXPECT_EQ(ids(parsed(call("/api/data", "", "GET").body)["offers"]), "");
  EXPECT_TRUE(parsed(call("/api/revs", "", "GET").body)["orderRevs"]["x:o26-3"].isNull());
}

// Either thread may win, so the test takes the winner from the answers and checks the rest against
// that name.
TEST_F(WoShare, TwoTakesAtOnceOneWins) {
  setFeat("Ana Ruiz", "claimWOs", true);
  setFeat("Bob Lane", "claimWOs", true);
  put("zuriredu/orders/o26-10.json", R"({"id":"o26-10","tech":"","status":"new"})");
  Answer a{}, b{};
  std::thread one([&] { a = share("o26-10", R"({"action":"take"})", ana_); });
  std::thread two([&] { b = share("o26-10", R"({"action":"take"})", bob_); });
  // Each thread writes its own answer, and both are joined before either is read.
  one.join();
  two.join();
  ASSERT_EQ(a.status + b.status, 200 + 409) << a.body << b.body;
  const Answer& won = a.status == 200 ? a : b;
  const Answer& lost = a.status == 200 ? b : a;
  std::string winner = a.status == 200 ? "Ana Ruiz" : "Bob Lane";
  // The loser is told the winner's name, which it can only know by reading the order after the
  // winner's write.
  EXPECT_EQ(lost.error(), "Too late - " + winner + " already has this work order.");
  json::Value o = order("o26-10");
  EXPECT_EQ(o["tech"].str(), winner);
  EXPECT_EQ(o["status"].str(), "dispatched");
  EXPECT_FALSE(o["bitwell"].asBool());
  EXPECT_EQ(lastNote("o26-10"), "Assigned to " + winner + " - taken from Unassigned on the phone");
  EXPECT_EQ(json::encode(won.doc["order"]), json::encode(o));
  // The winner asks again and gets the other sentence, since the order's technician is now the
  // asker.
  Answer again = share("o26-10", R"({"action":"take"})", a.status == 200 ? ana_ : bob_);
  EXPECT_EQ(again.error(), "This work order isn't unassigned any more.");

  // scheduled must survive the take; only an empty or new status becomes dispatched.
  put("zuriredu/orders/o26-11.json", R"({"id":"o26-11","tech":"","status":"scheduled","quoteWait":true})");
  ASSERT_EQ(share("o26-11", R"({"action":"take"})").status, 200);
  EXPECT_EQ(order("o26-11")["status"].str(), "scheduled");
  setFeat("Ana Ruiz", "claimWOs", false);
  // quoteWait lets Ana see this order with the switch off, yet not take it: the switch is checked
  // before the update begins.
  put("zuriredu/orders/o26-12.json", R"({"id":"o26-12","tech":"","status":"new","quoteWait":true})");
  Answer off = share("o26-12", R"({"action":"take"})");
  EXPECT_EQ(off.status, 403);
  EXPECT_EQ(off.error(), "Taking unassigned work orders isn't turned on for you. Ask the office.");
}

// o26-20 goes through offer and decline, offer and take-back, then offer and accept, each step
// building on the state the last one left.
TEST_F(WoShare, OfferAcceptDeclineAndTakeBack) {
  setFeat("Ana Ruiz", "tradeWOs", true);
  put("zuriredu/orders/o26-20.json", R"({"id":"o26-20","tech":"Ana Ruiz","status":"dispatched"})");
  put("zuriredu/orders/o26-21.json", R"({"id":"o26-21","tech":"Ana Ruiz","status":"onsite"})");
  // Run while o26-20 has no offer yet, which is why accept fails. The 400 rows are turned down
  // before store::Update is reached, the 409 rows by the update, where the order itself is looked
  // at or found missing.
  struct Refusal {
    std::string id, body;
    int status;
    std::string error;
  } const refusals[] = {
      {"o26-20", R"({"action":"offer","to":"Cy NoPin"})", 400, "Pick a technician who uses Zadev Azuz."},
      {"o26-20", R"({"action":"offer","to":"Dee Off"})", 400, "Pick a technician who uses Zadev Azuz."},
      {"o26-20", R"({"action":"offer","to":"Ana Ruiz"})", 400, "Pick a technician who uses Zadev Azuz."},
      {"o26-21", R"({"action":"offer","to":"Bob Lane"})", 409,
       "You've already started this job - it can't be sent to another technician now."},
      {"o26-20", R"({"action":"swap"})", 400, "unknown action"},
      {"o26-20", R"({"action":5})", 400, "bad request"},
      {"o2", R"({"action":"take"})", 400, "bad order id"},
      {"o26.20", R"({"action":"take"})", 400, "bad order id"},
      {"o26-99", R"({"action":"cancel"})", 409, "This work order is no longer in the office data folder."},
      {"o26-20", R"({"action":"accept"})", 409, "This offer is no longer open - the work order stays with Ana Ruiz."},
  };
  for (const auto& c : refusals) {
    Answer a = share(c.id, c.body);
    EXPECT_EQ(a.status, c.status) << c.id << c.body;
    EXPECT_EQ(a.error(), c.error) << c.id << c.body;
  }

  Answer a = share("o26-20", R"({"action":"offer","to":" BOB lane ","note":" can you? "})");
  ASSERT_EQ(a.status, 200) << a.body;
  // The target has the office's spelling and the note its blanks trimmed. The encoder sorts
  // members by name, so at comes first though the handler sets from first.
  EXPECT_EQ(store::EncodeJSON(order("o26-20")["offer"]).value(),
            R"({"at":"2026-03-02T10:00:00.000Z","from":"Ana Ruiz","note":"can you?","to":"bob lane"})");
  EXPECT_EQ(lastNote("o26-20"), "Offered to bob lane - stays with Ana Ruiz until bob lane accepts - can you?");
  a = share("o26-20", R"({"action":"decline","note":"busy"})", bob_);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(lastNote("o26-20"), "Declined by Bob Lane - stays with Ana Ruiz - busy");
  EXPECT_EQ(order("o26-20").find("offer"), nullptr);

  ASSERT_EQ(share("o26-20", R"({"action":"offer","to":"Bob Lane"})").status, 200);
  ASSERT_EQ(share("o26-20", R"({"action":"cancel"})").status, 200);
  EXPECT_EQ(lastNote("o26-20"), "Offer to bob lane taken back");
  EXPECT_EQ(order("o26-20").find("offer"), nullptr);

  ASSERT_EQ(share("o26-20", R"({"action":"offer","to":"Bob Lane"})").status, 200);
  a = share("o26-20", R"({"action":"accept"})", bob_);
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value o = order("o26-20");
  EXPECT_EQ(o["tech"].str(), "Bob Lane");
  // Accepting changes the technician but not the status.
  EXPECT_EQ(o["status"].str(), "dispatched");
  EXPECT_EQ(lastNote("o26-20"), "Assigned to Bob Lane - accepted from Ana Ruiz");

  // An offer a day and an hour old has lapsed: not listed, not accepted, dropped without a note.
  put("zuriredu/orders/o26-22.json", R"({"id":"o26-22","tech":"Ana Ruiz","status":"dispatched"})");
  ASSERT_EQ(share("o26-22", R"({"action":"offer","to":"Bob Lane"})").status, 200);
  clock_.advance(25h);
  setUnlocked(tokenKey(ana_));
  setUnlocked(tokenKey(bob_));
  EXPECT_EQ(parsed(call("/api/data", "", "GET", bob_).body)["offers"].size(), 0u);
  a = share("o26-22", R"({"action":"accept"})", bob_);
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.error(), "This offer is no longer open - the work order stays with Ana Ruiz.");
  // Counted just before the take-back, because clearing a lapsed offer must add no entry.
  size_t entries = order("o26-22")["history"].size();
  ASSERT_EQ(share("o26-22", R"({"action":"cancel"})").status, 200);
  EXPECT_EQ(order("o26-22").find("offer"), nullptr);
  EXPECT_EQ(order("o26-22")["history"].size(), entries);
}

}  // namespace
}  // namespace tessary::field
