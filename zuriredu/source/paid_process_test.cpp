// Paid invoices through the running dispatch program: the office marks a payment and takes it off
// again (one change-log entry, the copies kept), and two programs saving one payment at once never
// lose a save silently.

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "shared/changelog/changelog.h"
#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

class PaidProgram : public SignedInTest {
 protected:
  void order(const std::string& id) {
    fs::create_directories(data() / "zuriredu/orders");
    std::ofstream(data() / ("zuriredu/orders/" + id + ".json"))
        << R"({"id":")" << id << R"(","no":"1001","invoice":{"no":"7","total":12345}})";
  }
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    for (const auto& e : changelog::List(data().string(), "").value_or(std::vector<changelog::Entry>{}))
      out.push_back(e.area + " / " + e.action);
    return out;
  }
};

TEST_F(PaidProgram, OfficeTakesAPaymentOffIntoTheRemovedCopies) {
  order("W100");
  std::string jpeg(200, 'x');
  jpeg[0] = static_cast<char>(0xFF);
  jpeg[1] = static_cast<char>(0xD8);
  Answer saved = post("/api/invoice/paid", R"({"id":"W100","method":"check","checkNo":"12","by":"Mallory","photo":")" +
                                               codec::base64Encode(jpeg) + "\"}");
  ASSERT_EQ(saved.status, 200) << saved.body;
  std::string by = parsed(saved.body)["paid"]["by"].str();
  EXPECT_TRUE(by.ends_with(" (dispatch)")) << by;
  EXPECT_EQ(by.find("Mallory"), std::string::npos) << "who acts comes from the session";
  EXPECT_EQ(parsed(program_->get("/api/invoice/paidall").body)["paid"]["W100"]["checkNo"].str(), "12");

  const std::vector<std::string> before = logged();
  Answer undone = post("/api/invoice/paid/undo", R"({"id":"W100","reason":"bounced","by":""})");
  ASSERT_EQ(undone.status, 200) << undone.body;
  EXPECT_FALSE(fs::exists(data() / "zuriredu/paid/W100.json"));
  EXPECT_FALSE(fs::exists(data() / "zuriredu/paid/W100-check.jpg"));
  int copies = 0, pictures = 0;
  for (const auto& e : fs::directory_iterator(data() / "zuriredu/paid/removed")) {
    std::string name = e.path().filename().string();
    copies += name.starts_with("W100-") && name.ends_with(".json");
    pictures += name.starts_with("W100-") && name.ends_with("-check.jpg");
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(pictures, 1);
  std::vector<std::string> after = before;
  after.insert(after.begin(), "Invoices / took a payment off an invoice");
  EXPECT_EQ(logged(), after);
}

// Two office programs on one data folder change one payment at once: each save either lands (and
// leaves its line in the history) or is refused with a sentence; none is lost silently.
TEST_F(PaidProgram, TwoProgramsSavingOnePaymentLoseNothing) {
  order("W200");
  auto second = startSecond();
  ASSERT_TRUE(second);
  constexpr int kEach = 15;
  auto saveMany = [](const Program& p, int who, int* saved, int* other) {
    for (int i = 0; i < kEach; ++i) {
      Answer a = p.send("POST", "/api/invoice/paid",
                        R"({"id":"W200","method":"check","checkNo":")" + std::to_string(who * 100 + i) + "\"}");
      if (a.status == 200) ++*saved;
      else if (a.status != 409) ++*other;
    }
  };
  int saved1 = 0, saved2 = 0, other = 0;
  std::thread t1(saveMany, std::cref(*program_), 1, &saved1, &other);
  std::thread t2(saveMany, std::cref(*second), 2, &saved2, &other);
  t1.join();
  t2.join();
  EXPECT_EQ(other, 0) << "every answer is a save or a refusal";
  json::Value rec = parsed(readFile(data() / "zuriredu/paid/W200.json"));
  EXPECT_EQ(rec["history"].size(), static_cast<size_t>(saved1 + saved2));
  EXPECT_GT(saved1 + saved2, 0);
}

// Two office programs mark one invoice paid and take it off again as fast as they can, many times
// a second: every mark that was answered 200 is still there, in the current record or in a
// removed copy, and every answer is a save, a take-off or a refusal with a sentence.
TEST_F(PaidProgram, MarksAndTakeOffsFromTwoProgramsKeepEveryMark) {
  order("W300");
  auto second = startSecond();
  ASSERT_TRUE(second);
  constexpr int kRounds = 40;
  struct Tally {
    std::vector<std::string> marked;  // check numbers answered 200
    std::vector<std::string> bad;     // answers that are neither 200 nor a 409 refusal
  };
  const std::string dataPath = data().string();
  auto run = [&dataPath](const Program& p, int who, Tally* t) {
    for (int i = 0; i < kRounds; ++i) {
      std::string no = std::to_string(who * 1000 + i);
      Answer m = p.send("POST", "/api/invoice/paid", R"({"id":"W300","method":"check","checkNo":")" + no + "\"}");
      if (m.status == 200) t->marked.push_back(no);
      else if (m.status != 409) t->bad.push_back(std::to_string(m.status) + " " + m.body);
      Answer u = p.send("POST", "/api/invoice/paid/undo", R"({"id":"W300","reason":"again"})");
      if (u.status != 200 && u.status != 409) t->bad.push_back(std::to_string(u.status) + " " + u.body);
      if (u.status == 409 && u.body.find(dataPath) != std::string::npos) t->bad.push_back(u.body);
    }
  };
  Tally tallies[4];
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(run, std::cref(i % 2 ? *second : *program_), i + 1, &tallies[i]);
  for (auto& t : threads) t.join();

  // Every check number any history names: the current record's and each removed copy's.
  std::set<std::string> kept;
  auto collect = [&](const json::Value& rec) {
    for (const auto& h : rec["history"].array()) {
      const std::string& note = h["note"].str();
      if (auto at = note.find('#'); at != std::string::npos) kept.insert(note.substr(at + 1));
    }
  };
  if (fs::exists(data() / "zuriredu/paid/W300.json")) collect(parsed(readFile(data() / "zuriredu/paid/W300.json")));
  for (const auto& e : fs::directory_iterator(data() / "zuriredu/paid/removed"))
    if (e.path().extension() == ".json") collect(parsed(readFile(e.path())));
  size_t marks = 0;
  for (const auto& t : tallies) {
    EXPECT_TRUE(t.bad.empty()) << t.bad.front();
    marks += t.marked.size();
    for (const auto& no : t.marked) EXPECT_TRUE(kept.contains(no)) << "check #" << no << " was acknowledged and lost";
  }
  EXPECT_GT(marks, 0u);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
