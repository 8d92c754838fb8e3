// Desk sign-in through the running key shop program over HTTP: the lock, a person signed out
// everywhere from the operators file, a right the person lacks, the wrong-PIN wait and what the
// sessions file keeps.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "masterkey/source/testsupport.h"
#include "shared/core/crypto.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;
using namespace std::chrono_literals;

constexpr int kBase = web::baseport::kKeyShop;

class DeskOverHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::writeFile(root_ / "appdata/TessaryBitwell/settings.json",
                  R"({"dataDir": ")" + (root_ / "data").string() + "\"}");
    writeOperators("");
    port_ = zt::freePortAbove(kBase);
    p_ = std::make_unique<zt::Program>(root_.path(), port_ - kBase, std::vector<std::string>{},
                                       TESSARY_TEST_PROGRAM, kBase);
    for (int i = 0; i < 300 && zt::http(port_, {.target = "/api/info"}).status != 200; ++i)
      std::this_thread::sleep_for(50ms);
  }
  // Ann may do everything; Dee may only delete orders; Pat may only see pricing.
  void writeOperators(const std::string& annSignOut) {
    operators::OpFile f;
    f.users = {testing::deskPerson("a", "Ann", "1111", std::nullopt, annSignOut),
               testing::deskPerson("d", "Dee", "4444", operators::PermMap{{"orders", {.del = true}}}),
               testing::deskPerson("p", "Pat", "5555", operators::PermMap{{"pricing", {.see = true}}})};
    zt::writeFile(root_ / "data/zuriredu/operators.json", operators::encodeFile(f));
  }
  zt::Answer call(const std::string& method, const std::string& target, const std::string& token = "",
                  const std::string& body = "") const {
    zt::Call c{.method = method, .target = target, .headers = {{"X-WDL", "1"}}, .body = body};
    if (!token.empty()) c.headers["Cookie"] = "wbw_session=" + token;
    return zt::http(port_, c);
  }
  std::string signIn(const std::string& name, const std::string& pin) const {
    std::string token = testing::deskSignIn(port_, name, pin);
    EXPECT_FALSE(token.empty()) << name;
    return token;
  }
  static std::string error(const zt::Answer& a) {
    return json::parse(a.body).value_or(json::Value())["error"].str();
  }

  zt::TempDir root_;
  int port_ = 0;
  std::unique_ptr<zt::Program> p_;
};

TEST_F(DeskOverHttp, LockRightsSignOutEverywhereAndTheWait) {
  std::string ann = signIn("ann", "1111");
  EXPECT_EQ(call("GET", "/api/data", ann).status, 200);

  // Locked: the data is refused, the state still answers.
  EXPECT_EQ(call("POST", "/api/bw/lock", ann, "{}").status, 200);
  auto locked = call("GET", "/api/data", ann);
  EXPECT_EQ(locked.status, 401);
  EXPECT_EQ(error(locked), "locked");
  auto state = call("GET", "/api/bw/state", ann);
  EXPECT_EQ(state.status, 200);
  EXPECT_TRUE(json::parse(state.body).value_or(json::Value())["locked"].asBool()) << state.body;
  EXPECT_EQ(call("POST", "/api/bw/unlock", ann, R"({"pin":"1111"})").status, 200);

  // A right the person lacks: Dee may delete orders but not read them.
  std::string dee = signIn("Dee", "4444");
  auto refused = call("GET", "/api/order?no=1", dee);
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(error(refused).starts_with("You aren't allowed to see ")) << refused.body;

  // The sessions file keeps hashes of the tokens, never the tokens.
  std::string sessions = zt::readFile(root_ / "appdata/TessaryBitwell/bitwell-sessions.json");
  for (const auto& tok : {ann, dee}) {
    EXPECT_EQ(sessions.find(tok), std::string::npos);
    EXPECT_NE(sessions.find(crypto::sha256Hex(tok)), std::string::npos) << sessions;
  }

  // Signed out everywhere in the operators file: the session ends once the file is read again.
  std::this_thread::sleep_for(10ms);
  writeOperators(timefmt::formatRfc3339Nano(std::chrono::system_clock::now(), timefmt::Zone::utc()));
  zt::Answer after;
  for (int i = 0; i < 200; ++i) {
    after = call("GET", "/api/data", ann);
    if (after.status == 401) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(error(after), "signin");
  EXPECT_EQ(call("GET", "/api/order?no=1", dee).status, 403) << "another person's session stays";

  // Five wrong PINs: the fifth still says so, then a minute of refusals whatever the PIN.
  for (int i = 1; i <= 5; ++i) {
    auto a = call("POST", "/api/bw/login", "", R"({"name":"Ann","pin":"0000"})");
    EXPECT_EQ(a.status, 403) << i;
    EXPECT_EQ(error(a), "Wrong name or PIN.");
  }
  auto wait = call("POST", "/api/bw/login", "", R"({"name":"Ann","pin":"1111"})");
  EXPECT_EQ(wait.status, 429);
  EXPECT_EQ(error(wait), "Too many wrong PINs - try again in a minute.");
}

// Parallel guesses: the attempt is counted before the PIN is checked, so a burst of 60 gets no
// more than five checked. Another person's good sign-ins between the guesses clear only that
// person's count and that client's.
TEST_F(DeskOverHttp, ParallelGuessesAndOthersSignInsKeepTheLimit) {
  auto from = [&](const std::string& client, const std::string& name, const std::string& pin) {
    return zt::http(port_, {.method = "POST",
                            .target = "/api/bw/login",
                            .headers = {{"X-WDL", "1"}, {"X-BW-Client", client}},
                            .body = R"({"name":")" + name + R"(","pin":")" + pin + R"("})"});
  };
  std::atomic<int> checked = 0, refused = 0;
  std::vector<std::thread> burst;
  for (int i = 0; i < 60; ++i) {
    burst.emplace_back([&, i] {
      int status = from("burst", "Ann", std::to_string(1000 + i % 9)).status;
      (status == 403 ? checked : refused)++;
      EXPECT_TRUE(status == 403 || status == 429) << status;
    });
  }
  for (auto& t : burst) t.join();
  EXPECT_EQ(checked.load(), 5);
  EXPECT_EQ(refused.load(), 55);
  EXPECT_EQ(from("burst", "Ann", "1111").status, 429) << "the right PIN waits out the minute too";

  // Six rounds of four guesses at Pat's PIN, each followed by Dee's own sign-in from the same desk.
  int patChecked = 0;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 4; ++i) {
      int status = from("desk2", "Pat", "000" + std::to_string(i)).status;
      EXPECT_TRUE(status == 403 || status == 429) << status;
      if (status == 403) patChecked++;
    }
    EXPECT_EQ(from("desk2", "Dee", "4444").status, 200) << round;
  }
  EXPECT_EQ(patChecked, 5);
}

// The key-sheet reader's taught layouts belong to pricing, which every screen may read: anyone
// signed in sees them, only the edit right of pricing changes them.
TEST_F(DeskOverHttp, TaughtLayoutsFollowThePricingRights) {
  std::string ann = signIn("Ann", "1111");
  std::string dee = signIn("Dee", "4444");
  std::string pat = signIn("Pat", "5555");
  EXPECT_EQ(call("PUT", "/api/scanlayouts", ann, "[]").status, 200);
  for (const auto& who : {ann, dee, pat}) EXPECT_EQ(call("GET", "/api/scanlayouts", who).status, 200);
  for (const auto& who : {dee, pat}) {
    auto refused = call("PUT", "/api/scanlayouts", who, "[]");
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(error(refused).starts_with("You aren't allowed to change ")) << refused.body;
  }
}

}  // namespace
}  // namespace tessary::masterkey
