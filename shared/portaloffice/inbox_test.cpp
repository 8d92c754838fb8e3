// The request inbox's routes (items, ready replies, settings) and the automatic status updates
// a notice pass writes into a customer's thread, under a fixed clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/portaloffice/office_fixture.h"

namespace tessary::portaloffice {
namespace {

// Follows one item from creation to removal, changing one field at a time, then sends requests
// that must be refused and checks that none of them left a trace in the file.
TEST_F(OfficeRoutes, InboxItemsTakeAStatusAndAnAssignee) {
  auto a = call("POST", "/api/portal/inbox/set", R"({"key":"t:acct1","status":"us","assignee":"  Bo  ","by":"Mallory"})");
  ASSERT_EQ(a.status(), 200) << a.body();
  EXPECT_EQ(parsed(a)["item"].memberText("by"), "Ann Office");
  EXPECT_EQ(parsed(a)["item"].memberText("assignee"), "Bo");
  // The status alone changes; the assignee stays.
  a = call("POST", "/api/portal/inbox/set", R"({"key":"t:acct1","status":""})");
  EXPECT_EQ(parsed(a)["item"].memberText("assignee"), "Bo");
  // The status was cleared just before, so clearing the assignee leaves nothing worth keeping.
  a = call("POST", "/api/portal/inbox/set", R"({"key":"t:acct1","assignee":""})");
  EXPECT_TRUE(parsed(a)["item"].isNull()) << "an item with nothing left goes";
  EXPECT_EQ(parsed(call("GET", "/api/portal/inbox"))["items"].size(), 0u);

  struct Case {
    std::string method, body;
    std::string answer;
  };
  // "sched" is a kind of event, not an item status, so it is refused. The next two rows fail on
  // the key: a wrong prefix, then an id with a path in it. The last two fail on the method and on
  // JSON that doesn't parse.
  for (const Case& c : std::vector<Case>{{"POST", R"({"key":"r:ord1","status":"sched"})", "bad status"},
                                         {"POST", R"({"key":"x:ord1","status":"us"})", "bad request"},
                                         {"POST", R"({"key":"r:../a","status":"us"})", "bad request"},
                                         {"GET", R"({"key":"r:ord1","status":"us"})", "bad request"},
                                         {"POST", "{", "bad request"}}) {
    auto r = call(c.method, "/api/portal/inbox/set", c.body);
    EXPECT_EQ(r.status(), 400) << c.body;
    EXPECT_NE(r.body().find(c.answer), std::string::npos) << c.body;
  }
  EXPECT_EQ(read("inbox.json").find("ord1"), std::string::npos) << "a refused change saves nothing";
}

// Covers the replies from the built-in list through made-up ids to a saved empty list, then the
// limits of remindHrs.
TEST_F(OfficeRoutes, ReadyRepliesGetIdsAndSettingsTheirBounds) {
  auto in = parsed(call("GET", "/api/portal/inbox"));
  ASSERT_EQ(in["replies"].size(), 5u) << "the built-in replies";
  EXPECT_EQ(in["replies"].at(0).memberText("title"), "Got it");
  EXPECT_EQ(in["settings"]["remindHrs"].numberText(), "4");

  // Fifteen entries go out: one blank, twelve without an id and two sharing one. The blank one is
  // dropped, which leaves 14.
  std::string sent = R"({"replies":[{"id":"","text":"   "})";
  for (int i = 0; i < 12; ++i) sent += R"(,{"id":"","title":"","text":"Reply number )" + std::to_string(i) + R"("})";
  sent += R"(,{"id":"same","text":"one"},{"id":"same","text":"two"}]})";
  auto a = call("POST", "/api/portal/inbox/replies", sent);
  ASSERT_EQ(a.status(), 200) << a.body();
  json::Value reps = parsed(a)["replies"];
  ASSERT_EQ(reps.size(), 14u) << "the empty text is dropped";
  std::set<std::string> ids;
  for (std::size_t i = 0; i < 12; ++i) {
    std::string id = reps.at(i).memberText("id");
    // One r, six characters of the time and one letter.
    EXPECT_EQ(id.size(), 8u) << id;
    EXPECT_EQ(id.back(), static_cast<char>('b' + i)) << "the place in the sent list counts the dropped one";
    ids.insert(id);
  }
  // All twelve were made in one request with the same time part, so only the letter tells them
  // apart.
  EXPECT_EQ(ids.size(), 12u);
  // The title was sent empty and is taken from the text, which is shorter than the 30 characters
  // allowed.
  EXPECT_EQ(reps.at(0).memberText("title"), "Reply number 0");
  EXPECT_EQ(reps.at(12).memberText("id"), "same");
  EXPECT_EQ(reps.at(13).memberText("id"), "same2") << "an id already kept gets a number";
  EXPECT_EQ(parsed(call("GET", "/api/portal/inbox"))["replies"].size(), 14u);
  ASSERT_EQ(call("POST", "/api/portal/inbox/replies", R"({"replies":[]})").status(), 200);
  EXPECT_EQ(parsed(call("GET", "/api/portal/inbox"))["replies"].size(), 0u) << "an empty list stays empty";

  struct Case {
    std::string hrs;
    int status;
  };
  // Both ends of the range are allowed, and the refused values lie just outside them.
  for (const Case& c : std::vector<Case>{{"720", 200}, {"0", 200}, {"720.5", 400}, {"-1", 400}}) {
    // "bogus" is not a known kind and must not come back in the answer.
    auto s = call("POST", "/api/portal/inbox/settings", R"({"notify":false,"events":{"done":true,"bogus":true},"remindHrs":)" + c.hrs + "}");
    EXPECT_EQ(s.status(), c.status) << c.hrs;
    if (c.status == 400) {
      EXPECT_EQ(parsed(s)["error"].str(), "Remind after 0 to 720 hours (0 = no reminders).");
    } else {
      EXPECT_EQ(parsed(s)["settings"]["remindHrs"].numberText(), c.hrs);
      EXPECT_EQ(parsed(s)["settings"]["events"].size(), 6u) << "exactly the six kinds";
    }
  }
}

// Taking a broken file for an empty inbox would overwrite whatever could still be recovered from
// it, so the change has to fail and leave the bytes untouched.
TEST_F(OfficeRoutes, AnUndecodableInboxIsLeftAsItIs) {
  const std::string bad = "{\"items\": {";
  write("inbox.json", bad);
  auto a = call("POST", "/api/portal/inbox/set", R"({"key":"t:acct1","status":"us"})");
  EXPECT_EQ(a.status(), 500);
  EXPECT_EQ(read("inbox.json"), bad);
}

// Sets up one account that is on and one that is off, with notices on for sched, done and hold
// only. Tests write orders, run passes and read back the messages that resulted.
class Notices : public OfficeRoutes {
 protected:
  void SetUp() override {
    OfficeRoutes::SetUp();
    write("accounts.json",
          R"({"accounts":[{"id":"acct1","name":"Bell","systemIds":["s1"]},{"id":"acct2","name":"Off","systemIds":["s2"],"off":true}]})");
    write("inbox.json", R"({"items":{},"settings":{"notify":true,"events":{"sched":true,"done":true,"hold":true},"remindHrs":4}})");
  }
  // The order number is "10" and whatever follows the id's first three characters, so ord1 becomes
  // 101. Ids must therefore be at least three characters long.
  void order(const std::string& id, const std::string& account, const std::string& status, const std::string& due = "",
             const std::string& kind = "work") {
    ASSERT_TRUE(store::Put(dir_, store::Orders, id,
                           R"({"id":")" + id + R"(","no":"10)" + id.substr(3) + R"(","status":")" + status +
                               R"(","due":")" + due + R"(","window":"8-10","fromPortal":{"account":")" + account +
                               R"(","kind":")" + kind + R"("}})",
                           store::AnyRev));
  }
  std::vector<std::string> updates(const std::string& account) {
    std::vector<std::string> out;
    for (const auto& m : portalfolder::readThread(dir_, account))
      if (m.id.starts_with("mu")) out.push_back(m.text);
    return out;
  }
  // Moves the fixed clock on by a minute, then runs a pass that may tell customers; the result is
  // the number of updates written.
  int pass() {
    clock_.advance(std::chrono::minutes(1));
    return portalNotifyRun(dir_, "zuriredu", false);
  }
  // Declared before scoped_, which refers to it: members are built in this order and destroyed in
  // reverse, so the clock outlives its use.
  FakeClock clock_{*timefmt::parseRfc3339("2026-12-28T10:00:00Z")};
  ScopedClock scoped_{clock_};
};

// Walks one order through changes of day and status. A notice depends on two things: the state
// differs from the recorded one, and that same state wasn't told before.
TEST_F(Notices, TheFirstPassSeedsAndEachStateIsToldOnce) {
  order("ord1", "acct1", "scheduled", "2027-01-05");
  EXPECT_EQ(pass(), 0) << "no notify.json: states recorded, nothing told";
  auto n = portalfolder::readNotify(dir_);
  EXPECT_FALSE(n.seeded.empty());
  // A scheduled state carries the day and the window, so moving either one counts as a new state.
  EXPECT_EQ(n.orders["ord1"], "sched|2027-01-05|8-10");
  EXPECT_EQ(pass(), 0) << "nothing moved";

  order("ord1", "acct1", "scheduled", "2027-01-06");
  EXPECT_EQ(pass(), 1);
  ASSERT_EQ(updates("acct1").size(), 1u);
  EXPECT_EQ(updates("acct1")[0],
            "Update on your work request #101: 📅 You're scheduled for Wednesday, January 6, 8-10. You'll find it under "
            "📅 Appointments in the app.");
  order("ord1", "acct1", "scheduled", "2027-01-05");
  EXPECT_EQ(pass(), 1) << "moved back: the seeded day was never told";
  // This differs from the recorded day, so the 0 below comes from the earlier message and not from
  // an unchanged state.
  order("ord1", "acct1", "scheduled", "2027-01-06");
  EXPECT_EQ(pass(), 0) << "that day's update was written once already";

  // The second done is a change from hold, yet its text was already sent, so it adds no message.
  for (const char* st : {"done", "hold", "done"}) {
    order("ord1", "acct1", st);
    pass();
  }
  int ticks = 0;
  for (const auto& u : updates("acct1")) ticks += u.find("✅") != std::string::npos;
  EXPECT_EQ(ticks, 1) << "done, hold, done: one ✅";
  // The four are January 6, January 5, hold and done.
  EXPECT_EQ(updates("acct1").size(), 4u) << "two days, one hold, one done";
}

TEST_F(Notices, NothingIsToldToAnAccountOffOrOfAKindSwitchedOff) {
  // Seeds while there are no orders, so that the ones added next count as changes and aren't
  // silently recorded.
  ASSERT_EQ(pass(), 0);
  // Three orders, each meeting a different rule: an account that is off, a kind not switched on,
  // and a finished quote that is told. Only the last one counts.
  order("ord2", "acct2", "done");
  order("ord3", "acct1", "enroute");
  order("ord4", "acct1", "done", "", "quote");
  EXPECT_EQ(pass(), 1);
  EXPECT_EQ(updates("acct2").size(), 0u) << "account off";
  EXPECT_EQ(updates("acct1"), (std::vector<std::string>{"Update on your quote request #104: ✅ It's completed. Thank you for choosing us!"}));
  auto n = portalfolder::readNotify(dir_);
  EXPECT_EQ(n.orders["ord2"], "done") << "still recorded";
  EXPECT_EQ(n.orders["ord3"], "enroute");
  // Turned on later, the account hears nothing of what was recorded meanwhile.
  write("accounts.json", R"({"accounts":[{"id":"acct1","name":"Bell"},{"id":"acct2","name":"Off"}]})");
  EXPECT_EQ(pass(), 0);

  // With the updates off nothing is recorded; switched back on, the pass seeds.
  ASSERT_EQ(call("POST", "/api/portal/inbox/settings", R"({"notify":false,"events":{"done":true},"remindHrs":4})").status(), 200);
  order("ord5", "acct1", "done");
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(portalfolder::readNotify(dir_).orders.count("ord5"), 0u);
  // Saving the settings runs the recording pass itself, so ord5 is already stored before the next
  // pass() looks.
  ASSERT_EQ(call("POST", "/api/portal/inbox/settings", R"({"notify":true,"events":{"done":true},"remindHrs":4})").status(), 200);
  EXPECT_EQ(portalfolder::readNotify(dir_).orders["ord5"], "done") << "switching on seeds";
  EXPECT_EQ(pass(), 0);
}

// A pass must notice an order file replaced from outside the store. The new content has the same
// length, so the file's size alone wouldn't give the change away.
TEST_F(Notices, AnOrderChangedBehindTheProgramsBackIsToldAtTheNextPass) {
  order("ord1", "acct1", "scheduled", "2027-01-05");
  ASSERT_EQ(pass(), 0);
  // A second quiet pass shows that nothing is pending, so the later update can only come from the
  // replaced file.
  ASSERT_EQ(pass(), 0);
  // Written as another program writes it: a new file renamed over the order, the same size.
  const std::string path = store::FolderOf(dir_, store::Orders) + "/ord1.json";
  auto text = store::Read(path);
  ASSERT_TRUE(text);
  std::string moved = *text;
  moved.replace(moved.find("2027-01-05"), 10, "2027-01-06");
  {
    std::ofstream out(path + ".other", std::ios::binary);
    out << moved;
  }
  std::filesystem::rename(path + ".other", path);
  EXPECT_EQ(pass(), 1);
  EXPECT_EQ(updates("acct1").size(), 1u);
}

// A broken notify.json must neither stop the notices nor cause a flood of old news: the pass
// starts over as if for the first time and keeps the broken file under another name.
TEST_F(Notices, AnUndecodableNotifyFileIsSetAsideAndSeededAgain) {
  write("notify.json", "{broken");
  order("ord1", "acct1", "done");
  EXPECT_EQ(pass(), 0) << "a fresh seed: nothing told";
  EXPECT_EQ(portalfolder::readNotify(dir_).orders["ord1"], "done");
  bool kept = false;
  auto entries = store::ReadDir(portalfolder::dir(dir_));
  ASSERT_TRUE(entries);
  // Only the start of the name is compared, as the rest isn't fixed by this test.
  for (const auto& e : *entries) kept |= e.name.starts_with("notify.json.bad-");
  EXPECT_TRUE(kept);
}

// Checks the state and text for single orders, without a folder or a clock. An empty state means
// there is nothing to tell.
TEST(NotifyState, StatusesAndTheirTexts) {
  struct Case {
    std::string order, state, text;
  };
  // Blanks around a status are ignored, and dispatched counts as scheduled. An empty window still
  // leaves its bar in the state but drops out of the text. A due value that isn't a date is shown
  // as written, while a scheduled order without one gives nothing, as do an unlisted status and
  // one that isn't text.
  for (const Case& c : std::vector<Case>{
           {R"({"status":" ready "})", "ready", "It's ready for pickup / delivery."},
           {R"({"status":"dispatched","due":"2024-03-05","window":""})", "sched|2024-03-05|",
            "📅 You're scheduled for Tuesday, March 5. You'll find it under 📅 Appointments in the app."},
           {R"({"status":"scheduled","due":"soon","window":"am"})", "sched|soon|am",
            "📅 You're scheduled for soon, am. You'll find it under 📅 Appointments in the app."},
           {R"({"status":"scheduled"})", "", ""},
           {R"({"status":"new"})", "", ""},
           {R"({"status":5})", "", ""},
       }) {
    auto s = portalNotifyState(*json::parse(c.order));
    EXPECT_EQ(s.state, c.state) << c.order;
    EXPECT_EQ(s.text, c.text) << c.order;
  }
}

}  // namespace
}  // namespace tessary::portaloffice
