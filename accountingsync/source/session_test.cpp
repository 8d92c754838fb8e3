// QuickBooks Desktop sessions in-process: the plan's order and due rules over fake families, a
// session's position, percentage and ending, and the Web Connector's sign-in over real settings
// and a real exchange folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/qbwc.h"
#include "accountingsync/source/shopdata.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/core/timefmt.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::TempDir;
using tessary::testing::writeFile;

json::Value J(std::string_view s) { return json::parse(s).value(); }

class Qbd : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::setenv("TESSARY_CONFIG_DIR", (tmp_ / "config").c_str(), 1);
    ::setenv("TESSARY_APPDATA", (tmp_ / "appdata").c_str(), 1);
    fs::create_directories(tmp_ / "home");
    fs::create_directories(tmp_ / "data" / "zuriredu");
    ::setenv("TESSARY_EXE_PATH", (tmp_ / "home" / kName).c_str(), 1);
    resetHomeForTest();
    resetFolderStateForTest();
    sessions().clear();
    x_.dir = exchange::folderOf((tmp_ / "data").string());
  }
  void TearDown() override { sessions().clear(); }
  void queue(std::string_view kind, std::string_view id) {
    ASSERT_TRUE(exchange::queueJob(x_, kind, id, J(R"({"name":"n"})")));
    // Outbox order is by age: each job a little older than the next.
    static int age = 0;
    fs::last_write_time(x_.path("outbox/" + std::string(kind) + "-" + std::string(id) + ".json"),
                        fs::file_time_type::clock::now() - std::chrono::hours(100) + std::chrono::seconds(++age));
  }
  std::string log() const { return readFile(tmp_ / "home" / (std::string(kName) + ".log")); }
  json::Value status() const {
    json::Value v;
    x_.read("status.json", v);
    return v;
  }
  void freshChecks() {
    std::string now = exchange::nowISO();
    ASSERT_TRUE(x_.status([&](json::Value& s) {
      for (const char* k : {"lastListRefresh", "lastBillCheck", "lastPaymentCheck"}) s.set(k, now);
    }));
    ASSERT_TRUE(x_.write("items.json", J("{}")));
    ASSERT_TRUE(x_.write("customers.json", J("{}")));
  }
  TempDir tmp_;
  exchange::store x_;
};

// Families whose steps are only named: "<family> <id>".
Families named() {
  auto one = [](std::string fam) {
    return [fam](const exchange::store&, const std::string& id) { return Steps{step{.name = fam + " " + id}}; };
  };
  auto folder = [](std::string fam) { return [fam](const exchange::store&) { return Steps{step{.name = fam}}; }; };
  return {one("customer"), one("invoice"), one("payment"), one("bill"), one("billpay"),
          [](const exchange::store& x, const std::string& id) { return x.exists("results/bill-" + id + ".json"); },
          folder("payment check"), folder("lists"), folder("bill check")};
}

std::vector<std::string> names(const Steps& s) {
  std::vector<std::string> out;
  for (const auto& st : s) out.push_back(st.name);
  return out;
}

TEST_F(Qbd, PlanOrderAndDueRules) {
  freshChecks();
  queue("invoice", "i2");
  queue("billpay", "b9");
  queue("customer", "c1");
  queue("invoice", "i1");
  queue("billpay", "b5");
  queue("bill", "b5");
  queue("billpay", "b7");
  ASSERT_TRUE(x_.write("results/bill-b7.json", J(R"({"status":"posted"})")));
  using V = std::vector<std::string>;
  // b9 has neither a bill result nor a bill job: it waits.
  EXPECT_EQ(names(plan(x_, false, named())), (V{"customer c1", "invoice i2", "invoice i1", "bill b5", "billpay b5", "billpay b7"}));
  EXPECT_EQ(names(plan(x_, true, named())).back(), "lists");
  V forced = names(plan(x_, true, named()));
  EXPECT_EQ(V(forced.end() - 3, forced.end()), (V{"bill check", "payment check", "lists"}));
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kSyncNow));
  V now = names(plan(x_, false, named()));
  EXPECT_EQ(V(now.end() - 2, now.end()), (V{"bill check", "payment check"})) << "sync-now runs the checks, not the lists";
  x_.clearRequest(exchange::kSyncNow);
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kRefreshLists));
  EXPECT_EQ(names(plan(x_, false, named())).back(), "lists");
  x_.clearRequest(exchange::kRefreshLists);
  fs::remove(x_.path("customers.json"));
  EXPECT_EQ(names(plan(x_, false, named())).back(), "lists") << "customers.json missing";
  freshChecks();
  ASSERT_TRUE(x_.status([](json::Value& s) {
    s.set("lastPaymentCheck", timefmt::formatUtc(tessary::now() - std::chrono::seconds(901)));
  }));
  EXPECT_EQ(names(plan(x_, false, named())).back(), "payment check");
  // The real families, the jobs' steps named by their numbers (these jobs have none); the payment
  // check has no posted invoice to read.
  fs::remove(x_.path("items.json"));
  V real = names(plan(x_, false));
  EXPECT_EQ(real, (V{"customer check c1", "customer add c1", "invoice check ", "invoice add ",
                     "invoice payment look-up ", "invoice payment ", "invoice check ", "invoice add ",
                     "invoice payment look-up ", "invoice payment ", "vendor ", "vendor add ", "bill check b5",
                     "bill add b5", "bill payment check b5", "bill payment look-up b5", "bill payment add b5",
                     "bill payment check b7", "bill payment look-up b7", "bill payment add b7", "customers", "items",
                     "tax codes", "payment methods", "accounts"}));
}

// A step that asks req (or nothing) and records what it was handed.
step probe(std::string name, std::string req, std::vector<std::string>& seen) {
  return step{.name = name,
              .build = [req] { return req.empty() ? std::string() : qbDoc(req); },
              .handle = [&seen, name](const std::vector<rs>& got) -> Status {
                seen.push_back(name + ":" + (got.empty() ? std::string("none") : got[0].code));
                if (got.empty()) return failMsg("no answer");
                return {};
              },
              .after = [&seen, name] { seen.push_back("after " + name); }};
}

constexpr const char* kOK = R"(<QBXML><QBXMLMsgsRs><CustomerQueryRs statusCode="0"/></QBXMLMsgsRs></QBXML>)";

TEST_F(Qbd, SessionPositionPercentAndEnd) {
  std::vector<std::string> seen;
  session s;
  s.st = x_;
  s.started = tessary::now();
  s.steps = {probe("one", "<A/>", seen), probe("two", "<B/>", seen), probe("three", "<C/>", seen)};
  EXPECT_NE(s.next().find("<A/>"), std::string::npos);
  EXPECT_FALSE(s.receive("not xml <"));
  EXPECT_EQ(s.percent(), 1) << "an unreadable answer keeps the position";
  EXPECT_NE(s.next().find("<A/>"), std::string::npos) << "the same request again";
  EXPECT_TRUE(s.receive(kOK));
  EXPECT_EQ(s.percent(), 33);
  EXPECT_TRUE(s.receive("<QBXML><QBXMLMsgsRs/></QBXML>"));
  EXPECT_NE(log().find("two: no answer"), std::string::npos) << log();
  EXPECT_TRUE(s.receive(kOK));
  EXPECT_EQ(s.percent(), 100);
  EXPECT_TRUE(s.receive(kOK)) << "past the end nothing happens";
  s.count("customersAdded");
  s.count("customersAdded");
  s.count("listsRefreshed");
  s.finish("", "");
  s.finish("again", "hint");
  EXPECT_EQ(seen, (std::vector<std::string>{"one:0", "two:none", "three:0", "after one", "after two", "after three"}));
  json::Value st = status();
  EXPECT_EQ(st["lastSession"]["customersAdded"].numberText(), "2");
  EXPECT_EQ(st["lastSession"].find("error"), nullptr) << "the second finish wrote nothing";
  EXPECT_EQ(st["version"].str(), "3.1.3");
  EXPECT_EQ(st["pendingCustomers"].numberText(), "0");
  EXPECT_NE(log().find("session done: map[customersAdded:2 listsRefreshed:1] \r\n"), std::string::npos) << log();

  // Steps without requests are passed; the position ends at the end.
  session empty;
  empty.st = x_;
  empty.steps = {probe("a", "", seen), probe("b", "", seen)};
  EXPECT_EQ(empty.next(), "");
  EXPECT_EQ(empty.i, 2u);
  EXPECT_EQ(empty.percent(), 100);

  // An error with an empty hint still writes both.
  session failed;
  failed.st = x_;
  failed.finish("QuickBooks stopped (0x8004)", "");
  st = status();
  EXPECT_EQ(st["lastSession"]["error"].str(), "QuickBooks stopped (0x8004)");
  ASSERT_NE(st["lastSession"].find("hint"), nullptr);
  EXPECT_EQ(st["lastSession"]["hint"].str(), "");
  ASSERT_NE(st.find("lastErrorHint"), nullptr);
  EXPECT_EQ(st["lastErrorHint"].str(), "");

  // A placeholder writes nothing.
  fs::remove(x_.path("status.json"));
  session placeholder;
  placeholder.st = x_;
  placeholder.noStore = true;
  placeholder.steps = {probe("p", "<P/>", seen)};
  placeholder.finish("down", "");
  EXPECT_FALSE(x_.exists("status.json"));
  EXPECT_EQ(seen.back(), "after three");
}

class SignIn : public Qbd {
 protected:
  void save(std::string_view password, bool pbkdf2, std::string provider = "qbd") {
    ASSERT_TRUE(updateConfig([&](Config& c) {
      c.dataDir = (tmp_ / "data").string();
      c.provider = provider;
      c.salt = "0123456789abcdef01234567";
      c.passKdf = pbkdf2 ? "pbkdf2" : "";
      c.passHash = password.empty() ? "" : pbkdf2 ? hashPass(password, c.salt) : oldHashPass(password, c.salt);
      c.qbFile = "C:\\Books\\Shop.QBW";
    }));
  }
  // The ticket and the verdict of an authenticate answer.
  static std::pair<std::string, std::string> verdict(const std::string& inner) {
    auto root = parseXML(inner);
    if (!root || root->Kids.empty() || root->Kids[0].Kids.size() != 2) return {"?", "?"};
    return {root->Kids[0].Kids[0].Text, root->Kids[0].Kids[1].Text};
  }
};

TEST_F(SignIn, CredentialsBothHashFormsAndNothingSecretLogged) {
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kSyncNow));
  struct Case {
    const char* what;
    std::string saved;
    bool pbkdf2;
    std::string user, password, want;
  } cases[] = {
      {"new hash, name in capitals", "s3cret-pass", true, "DOZEZI", "s3cret-pass", "C:\\Books\\Shop.QBW"},
      {"old hash", "s3cret-pass", false, "dozezi", "s3cret-pass", "C:\\Books\\Shop.QBW"},
      {"wrong password", "s3cret-pass", true, "dozezi", "s3cret-pasS", "nvu"},
      {"old hash, wrong password", "s3cret-pass", false, "dozezi", "wrong", "nvu"},
      {"wrong user", "s3cret-pass", true, "dozez", "s3cret-pass", "nvu"},
      {"no saved hash", "", true, "dozezi", "", "nvu"},
  };
  for (const auto& c : cases) {
    save(c.saved, c.pbkdf2);
    sessions().clear();
    auto [ticket, v] = verdict(authenticate(c.user, c.password));
    EXPECT_EQ(v, c.want) << c.what;
    EXPECT_EQ(ticket.size(), 32u) << c.what;
    EXPECT_EQ(sessions().count(ticket), c.want == "nvu" ? 0u : 1u) << c.what;
  }
  std::string l = log();
  EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
  EXPECT_EQ(l.find(hashPass("s3cret-pass", "0123456789abcdef01234567")), std::string::npos) << l;
  size_t wrong = 0;
  for (size_t p = l.find("authenticate: wrong user name or password from the Web Connector"); p != std::string::npos;
       p = l.find("authenticate: wrong user name", p + 1)) {
    ++wrong;
  }
  EXPECT_EQ(wrong, 4u) << l;
}

TEST_F(SignIn, WrongPasswordOrOtherLedgerChangesNothing) {
  freshChecks();
  std::string before = readFile(x_.path("status.json"));
  save("s3cret-pass", true);
  EXPECT_EQ(verdict(authenticate("dozezi", "nope")).second, "nvu");
  save("s3cret-pass", true, "xero");
  EXPECT_EQ(verdict(authenticate("dozezi", "s3cret-pass")).second, "none");
  EXPECT_EQ(readFile(x_.path("status.json")), before);
  EXPECT_NE(log().find("authenticate: Xero is picked, not QuickBooks Desktop - nothing to do"), std::string::npos) << log();
  EXPECT_TRUE(sessions().empty());
}

TEST_F(SignIn, DataFolderGoneGivesAPlaceholder) {
  save("s3cret-pass", true);
  fs::remove_all(tmp_ / "data");
  auto [ticket, v] = verdict(authenticate("dozezi", "s3cret-pass"));
  EXPECT_EQ(v, "C:\\Books\\Shop.QBW");
  ASSERT_EQ(sessions().count(ticket), 1u);
  session& s = *sessions()[ticket];
  EXPECT_TRUE(s.noStore);
  EXPECT_EQ(s.lastErr, folderMsg((tmp_ / "data").string(), folderDown().since));
  EXPECT_NE(s.lastErr.find("can't open the data folder"), std::string::npos) << s.lastErr;
  s.finish("x", "");
  EXPECT_FALSE(fs::exists(tmp_ / "data"));

  // No data folder at all: a placeholder too, and nothing lands beside the program.
  ASSERT_TRUE(updateConfig([](Config& c) { c.dataDir = ""; }));
  fs::path cwd = fs::current_path();
  fs::current_path(tmp_ / "home");
  auto [none, v2] = verdict(authenticate("dozezi", "s3cret-pass"));
  EXPECT_EQ(v2, "C:\\Books\\Shop.QBW");
  ASSERT_EQ(sessions().count(none), 1u);
  EXPECT_TRUE(sessions()[none]->noStore);
  EXPECT_NE(sessions()[none]->lastErr.find("has no data folder set"), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp_ / "home" / "status.json"));
  EXPECT_FALSE(fs::exists(tmp_ / "home" / "zuriredu"));
  fs::current_path(cwd);
}

TEST_F(Qbd, ListFilesWrittenWholeOrNotStamped) {
  ASSERT_TRUE(updateConfig([&](Config& c) { c.dataDir = (tmp_ / "data").string(); }));
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kRefreshLists));
  // items.json can't be replaced: a folder stands in its place.
  fs::create_directories(x_.path("items.json"));
  session s;
  s.st = x_;
  s.steps = listSteps(x_);
  for (std::string req = s.next(); !req.empty(); req = s.next()) {
    ASSERT_TRUE(s.receive("<QBXML><QBXMLMsgsRs><AnyRs statusCode=\"1\"/></QBXMLMsgsRs></QBXML>"));
  }
  curSession() = &s;
  s.finish("", "");
  curSession() = nullptr;
  EXPECT_TRUE(x_.request(exchange::kRefreshLists));
  EXPECT_EQ(status().find("lastListRefresh"), nullptr);
  EXPECT_EQ(s.stats.count("listsRefreshed"), 0u);
  EXPECT_NE(log().find("items.json couldn't be written"), std::string::npos) << log();
}

TEST_F(SignIn, EmptyPlanAndOldSessions) {
  FakeClock clock(std::chrono::system_clock::now());
  ScopedClock scoped(clock);
  save("s3cret-pass", true);
  freshChecks();
  ASSERT_TRUE(x_.status([](json::Value& s) { s.set("pendingCustomers", 3); }));
  EXPECT_EQ(verdict(authenticate("dozezi", "s3cret-pass")).second, "none");
  EXPECT_EQ(status()["pendingCustomers"].numberText(), "0");
  EXPECT_EQ(status()["providerName"].str(), "QuickBooks Desktop");
  EXPECT_EQ(status()["lastCheckIn"].str(), exchange::nowISO());

  ASSERT_TRUE(exchange::putRequest(x_, exchange::kRefreshLists));
  auto [first, v1] = verdict(authenticate("dozezi", "s3cret-pass"));
  ASSERT_EQ(sessions().count(first), 1u);
  EXPECT_EQ(sessions()[first]->steps.size(), 5u);
  EXPECT_NE(log().find("authenticate: 5 step(s) to do"), std::string::npos);
  sessions()[first]->started = tessary::now();
  clock.advance(std::chrono::minutes(29));
  auto [second, v2] = verdict(authenticate("dozezi", "s3cret-pass"));
  EXPECT_EQ(sessions().count(first), 1u) << "29 minutes old stays";
  EXPECT_EQ(sessions().count(second), 1u);
  clock.advance(std::chrono::minutes(2));
  auto [third, v3] = verdict(authenticate("dozezi", "s3cret-pass"));
  EXPECT_EQ(sessions().count(first), 0u) << "31 minutes old is dropped";
  EXPECT_EQ(sessions().count(second), 0u) << "a session that never asked counts as old";
  EXPECT_EQ(sessions().count(third), 1u);
}

TEST(QbHints, CodesInOrder) {
  EXPECT_EQ(hintFor("0x80040410", "busy").substr(0, 16), "QuickBooks is bu");
  EXPECT_EQ(hintFor("", "error 8004041a here").substr(0, 26), "QuickBooks didn't allow ac");
  EXPECT_EQ(hintFor("0x80040408", "also 80040416").substr(0, 28), "QuickBooks couldn't be start");
  EXPECT_EQ(hintFor("0x80040418", "").substr(0, 24), "The company file isn't o");
  EXPECT_EQ(hintFor("0x80049999", "other"), "");
}

}  // namespace
}  // namespace tessary::acctsync
