// The accept step killed (kill -9) right after it wrote a quote's new work order and before it
// wrote the quote, some quotes twice, then run to its end: every accepted quote has exactly one
// work order, and the quote names it.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/quoteauto.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;
using tessary::testing::Forked;

constexpr int kQuotes = 24;

json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// The quote's write, where the process is killed: its work order is on file, the quote isn't written.
bool killedBeforeTheQuote(const std::string&, const std::string&, const json::Value&, const std::string&) {
  ::kill(::getpid(), SIGKILL);
  return false;
}

class QuoteKill : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.set(timefmt::parseRfc3339("2026-03-04T15:00:00Z").value_or(TimePoint{}));
    tessary::testing::writeFile(tmp_.path() / "zuriredu/quoteauto.json", R"({"since":"2026-03-01T00:00:00.000Z"})");
    for (int i = 0; i < kQuotes; ++i) {
      const std::string id = quoteId(i);
      tessary::testing::writeFile(
          tmp_.path() / "zuriredu/quotes" / (id + ".json"),
          R"({"id":")" + id + R"(","no":")" + id + R"(","status":"accepted","title":"Rekey 4 doors",)"
          R"("cust":{"name":"Bo's Deli","contact":"Pat Doe","phone":"555-0142"},)"
          R"("history":[{"at":"2026-03-04T14:59:00.000Z","by":"Pat Doe","status":"accepted","note":"Accepted online"}]})");
    }
  }
  static std::string quoteId(int i) { return "Q-26-" + std::to_string(1040 + i); }
  std::string dir() const { return tmp_.path().string(); }
  json::Value quote(const std::string& id) const { return parsed(store::Get(dir(), store::Quotes, id).value_or("")); }
  std::vector<std::string> ordersFor(const std::string& qid) const {
    std::vector<std::string> out;
    for (const store::Rec& r : store::List(dir(), store::Orders).value_or(std::vector<store::Rec>{})) {
      if (parsed(r.Data).memberText("quoteId") == qid) out.push_back(r.ID);
    }
    return out;
  }
  // One accept step per quote, each in a process of its own, all at once; their exit statuses.
  std::vector<int> acceptEach(const std::vector<int>& which, const QuoteWrite& write) const {
    std::vector<Forked> kids;
    for (int i : which) {
      kids.emplace_back([&, i] {
        quoteAutoOne(dir(), quoteId(i), write);
        return 0;
      });
    }
    std::vector<int> out;
    for (auto& k : kids) out.push_back(k.wait());
    return out;
  }

  tessary::testing::TempDir tmp_;
  FakeClock clock_;
  ScopedClock scoped_{clock_};
};

TEST_F(QuoteKill, AKillBetweenTheOrderAndTheQuoteMakesNoSecondOrder) {
  std::vector<int> all, twice;
  for (int i = 0; i < kQuotes; ++i) {
    all.push_back(i);
    if (i % 2 == 0) twice.push_back(i);
  }
  // Each killed once, one after the other, then every other one killed again.
  for (int i : all) EXPECT_EQ(acceptEach({i}, killedBeforeTheQuote), std::vector<int>{128 + SIGKILL}) << quoteId(i);
  for (int st : acceptEach(twice, killedBeforeTheQuote)) EXPECT_EQ(st, 128 + SIGKILL);
  for (int i : all) {
    EXPECT_EQ(ordersFor(quoteId(i)).size(), 1u) << quoteId(i);
    EXPECT_TRUE(quote(quoteId(i))["autoWO"].isNull()) << quoteId(i);
  }
  // Then to the end, and a whole pass after it.
  for (int st : acceptEach(all, {})) EXPECT_EQ(st, 0);
  quoteAutoPass(dir());
  for (int i : all) {
    const std::string qid = quoteId(i);
    auto made = ordersFor(qid);
    ASSERT_EQ(made.size(), 1u) << qid;
    json::Value q = quote(qid);
    EXPECT_EQ(q["autoWO"].memberText("order"), made[0]) << qid;
    EXPECT_TRUE(q["autoWO"]["made"].asBool()) << qid;
    EXPECT_EQ(q.memberText("orderId"), made[0]) << qid;
    const json::Value& h = q["history"];
    EXPECT_EQ(h.size(), 2u) << qid;
  }
}

}  // namespace
}  // namespace tessary::field
