// The exchange folder's handle on a plain data folder and on a data folder in the shop database:
// the same cases, the same answers.

#include "shared/exchange/exchange.h"

#include <unistd.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/pg/db.h"
#include "tests/support/pgtest.h"
#include "tests/support/tempdir.h"

namespace tessary::exchange {
namespace {

namespace ds = tessary::store;
using namespace std::chrono_literals;

// A data folder on the disk, or one mounted from the test cluster.
struct Where {
  // Also the suffix of the test's name, so it must be unique among the instances and hold only
  // characters a test name allows.
  std::string name;
  bool database = false;
};
void PrintTo(const Where& w, std::ostream* os) { *os << w.name; }

// Runs each case below once on the disk and once on the database. Helpers go through the data
// store rather than the disk, so the same test body works for both.
class ExchangeFolder : public ::testing::TestWithParam<Where> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    // A folder below the temporary one, so the data folder does not exist until it is made or
    // mounted.
    dataDir_ = (tmp_.path() / "data").string();
    if (GetParam().database) {
      std::string dsn = tessary::testing::testPgDsn();
      ASSERT_FALSE(dsn.empty()) << "no test cluster: run through `ctest -L pg` or set TESSARY_TEST_PG";
      // Process id, time and a running count together give each test an office name of its own, so
      // cases don't meet records left by earlier ones.
      auto db = ds::pg::Open(dsn, "exchange_" + std::to_string(::getpid()) + "_" +
                                      std::to_string(::time(nullptr)) + "_" + std::to_string(++rounds_));
      ASSERT_TRUE(db) << db.error().message();
      // Must come before the folder is made: from here on, paths below dataDir_ lead to the
      // database.
      ds::Mount(dataDir_, *db);
    }
    // Makes only the parent. The exchange folder itself is left out, so the tests also cover
    // writing to it and asking about it before it exists.
    ASSERT_TRUE(ds::MkdirAll(dataDir_ + "/zuriredu"));
    ex_.dir = folderOf(dataDir_);
  }
  // Writes the bytes as given, without going through the handle's JSON encoding, so tests can
  // plant damaged text, empty files and temporary names.
  void put(const std::string& rel, std::string_view bytes) {
    ASSERT_TRUE(ds::MkdirAll(ds::dirName(ex_.path(rel))));
    ASSERT_TRUE(ds::WriteFile(ex_.path(rel), bytes));
  }
  // A failed read comes back as its message in angle brackets, so a comparison fails showing the
  // reason instead of an empty text.
  std::string get(const std::string& rel) {
    auto b = ds::Read(ex_.path(rel));
    return b ? *b : "<" + b.error().message() + ">";
  }
  // The names in a folder of the exchange folder.
  std::vector<std::string> names(const std::string& rel) {
    std::vector<std::string> out;
    // A folder that can't be listed gives no names, the same as an empty one.
    if (auto es = ex_.dReadDir(rel))
      for (auto& e : *es) out.push_back(e.name);
    return out;
  }

  tessary::testing::TempDir tmp_;
  std::string dataDir_;
  store ex_;
  // Static because a new fixture object is made for every test; a plain member would start again
  // at 0 each time.
  static inline int rounds_ = 0;
};

TEST_P(ExchangeFolder, OutboxListsOneKindOldestFirst) {
  put("outbox/invoice-A.json", "{}");
  // Starts like an invoice job but doesn't end in ".json", as a write still under way would look.
  put("outbox/invoice-A.json.host.123.tmp", "{}");
  put("outbox/billpay-7.json", "{}");
  // A folder with a perfectly good job name: only the folder check keeps "x" out of the ids.
  ASSERT_TRUE(ds::MkdirAll(ex_.path("outbox/invoice-x.json")));
  EXPECT_EQ(ex_.outbox(kInvoice), std::vector<std::string>{"A"});
  EXPECT_EQ(ex_.outbox(kBillPay), std::vector<std::string>{"7"});
  EXPECT_TRUE(ex_.outbox(kBill).empty()) << "the hyphen belongs to the kind";
  EXPECT_TRUE(ex_.outbox(kCustomer).empty());
  EXPECT_TRUE(ex_.anyWork());

  // Ids keep their hyphens; the job written first comes first whatever the names say.
  put("outbox/payment-24-1001.json", "{}");
  put("outbox/payment-10.json", "{}");
  if (!GetParam().database) {  // on the disk the times are set a second apart, newest by name first
    auto t = std::filesystem::last_write_time(ex_.path("outbox/payment-10.json"));
    std::filesystem::last_write_time(ex_.path("outbox/payment-24-1001.json"), t - 1s);
  }
  // Ordered by name, "10" would come before "24-1001", so this order can only come from the times.
  EXPECT_EQ(ex_.outbox(kPayment), (std::vector<std::string>{"24-1001", "10"}));

  store elsewhere{folderOf(dataDir_ + "/none")};
  EXPECT_TRUE(elsewhere.outbox(kInvoice).empty()) << "a listing error is an empty outbox";
  EXPECT_FALSE(elsewhere.anyWork());
}

TEST_P(ExchangeFolder, WritesIndentedAndReadsOnlyWhatDecodes) {
  json::Value v = json::parse(R"({"b":[1,2],"a":"x<y"})").value();
  ASSERT_TRUE(ex_.write("results/invoice-1.json", v)) << "the parent folder is made";
  EXPECT_EQ(get("results/invoice-1.json"), "{\n  \"a\": \"x\\u003cy\",\n  \"b\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(names("results"), std::vector<std::string>{"invoice-1.json"}) << "no temporary file is left";

  // A marker value: it must be replaced by a good read and, set again below, must survive the two
  // failed ones.
  json::Value got = json::Value("kept");
  EXPECT_TRUE(ex_.read("results/invoice-1.json", got));
  EXPECT_EQ(got, v);
  put("results/bad.json", "{not json");
  got = json::Value("kept");
  EXPECT_FALSE(ex_.read("results/bad.json", got));
  EXPECT_FALSE(ex_.read("results/none.json", got));
  EXPECT_EQ(got, json::Value("kept"));
}

TEST_P(ExchangeFolder, StatusKeepsOtherKeysAndSetsADamagedFileAside) {
  // Both arguments are captured by value because the returned function runs after set has ended.
  auto set = [](std::string key, json::Value v) {
    return [key, v](json::Value& st) { st.set(key, v); };
  };
  ASSERT_TRUE(ex_.status(set("app", "Tessary_Accounting_Sync")));
  ASSERT_TRUE(ex_.status(set("provider", "qbo")));
  // The first key is still there after the second change, so a change adds to the file rather than
  // replacing it.
  EXPECT_EQ(get("status.json"), "{\n  \"app\": \"Tessary_Accounting_Sync\",\n  \"provider\": \"qbo\"\n}");

  // Cut off in the middle, so it doesn't parse; the next change starts from an empty object and
  // "app" is gone from the rewritten file.
  put("status.json", "{\"app\": ");
  ASSERT_TRUE(ex_.status(set("lastSync", "2025-03-04T15:06:07Z")));
  EXPECT_EQ(get("status.json"), "{\n  \"lastSync\": \"2025-03-04T15:06:07Z\"\n}");
  std::vector<std::string> aside;
  // An empty relative name lists the exchange folder itself, where the copy lies beside
  // status.json.
  for (auto& n : names(""))
    if (n.starts_with("status.json.bad-")) aside.push_back(n);
  ASSERT_EQ(aside.size(), 1u);
  // The copy holds the damaged text byte for byte, not a newly encoded form.
  EXPECT_EQ(get(aside[0]), "{\"app\": ");
}

TEST_P(ExchangeFolder, StatusChangesAtOnceAreAllKept) {
  // The pass, the Web Connector and the page's forms change the file from threads of their own.
  constexpr int kThreads = 8, kRounds = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Each of the 8 x 5 = 40 changes sets a key of its own, so a change written over with an
        // older copy shows as a missing key at the end.
        std::string key = "k" + std::to_string(t) + "-" + std::to_string(r);
        EXPECT_TRUE(ex_.status([&](json::Value& st) { st.set(key, true); })) << key;
      }
    });
  }
  // Every thread must have ended before the file is read, or keys still on their way would count
  // as lost.
  for (auto& th : threads) th.join();
  json::Value st;
  ASSERT_TRUE(ex_.read("status.json", st));
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kRounds; ++r) EXPECT_TRUE(st.find("k" + std::to_string(t) + "-" + std::to_string(r)));
}

TEST_P(ExchangeFolder, OlderThanCountsWhatIsNoMomentAsOld) {
  // With the clock held at 15:06:07, "fresh" is 60 seconds old and "stale" 967 seconds, on either
  // side of the 900 second limit.
  FakeClock clock(timefmt::parseRfc3339("2025-03-04T15:06:07Z").value());
  ScopedClock fixed(clock);
  EXPECT_TRUE(olderThan(ex_, "lastPaymentCheck", 900s)) << "no status file";
  put("status.json",
      R"({"n": 5, "word": "yesterday", "fresh": "2025-03-04T15:05:07Z", "stale": "2025-03-04T14:50:00Z"})");
  EXPECT_TRUE(olderThan(ex_, "missing", 900s));
  EXPECT_TRUE(olderThan(ex_, "n", 900s));
  EXPECT_TRUE(olderThan(ex_, "word", 900s));
  EXPECT_FALSE(olderThan(ex_, "fresh", 900s));
  EXPECT_TRUE(olderThan(ex_, "stale", 900s));
  EXPECT_EQ(nowISO(), "2025-03-04T15:06:07Z");
}

TEST_P(ExchangeFolder, OfficeQueuesTakesBackAndRequests) {
  // Stands for the result of an earlier failed run under the same kind and id, which queueing must
  // remove.
  put("results/invoice-24.json", R"({"status":"failed"})");
  ASSERT_TRUE(queueJob(ex_, kInvoice, "24", json::parse(R"({"id":"24"})").value()));
  EXPECT_FALSE(ex_.exists("results/invoice-24.json")) << "the old result goes before the job is queued again";
  EXPECT_EQ(names("outbox"), std::vector<std::string>{"invoice-24.json"});
  EXPECT_EQ(ex_.outbox(kInvoice), std::vector<std::string>{"24"});
  ASSERT_TRUE(takeBack(ex_, kInvoice, "24"));
  EXPECT_TRUE(ex_.outbox(kInvoice).empty());
  EXPECT_TRUE(takeBack(ex_, kInvoice, "24")) << "a job already gone is no error";

  EXPECT_FALSE(ex_.request(kSyncNow));
  ASSERT_TRUE(putRequest(ex_, kSyncNow));
  EXPECT_TRUE(ex_.request(kSyncNow));
  EXPECT_FALSE(ex_.request(kRefreshLists));
  // Put directly because putRequest writes the time into the file; a request counts by its
  // presence, whatever it holds.
  put("requests/refresh-lists", "");
  EXPECT_TRUE(ex_.request(kRefreshLists)) << "an empty request file works";
  ex_.clearRequest(kSyncNow);
  // The second call finds no file and must pass quietly.
  ex_.clearRequest(kSyncNow);
  EXPECT_FALSE(ex_.request(kSyncNow));
}

TEST_P(ExchangeFolder, ReachableWithTheOfficeFolderAlone) {
  EXPECT_TRUE(ex_.ok()) << "the exchange folder itself need not exist";
  store missing{folderOf(dataDir_ + "/other")};
  // This data folder exists but has no zuriredu folder in it, which alone makes it count as
  // unreachable.
  ASSERT_TRUE(ds::MkdirAll(dataDir_ + "/other"));
  auto st = missing.ok();
  ASSERT_FALSE(st);
  // The database run expects the same sentence: ok() chooses its wording by ManagedDataDir, not by
  // whether the path is mounted.
  EXPECT_EQ(st.error().message(), "the data folder can't be reached (" + dataDir_ + "/other)");
}

INSTANTIATE_TEST_SUITE_P(Stores, ExchangeFolder,
                         ::testing::Values(Where{"Disk", false}, Where{"Database", true}),
                         [](const auto& info) { return info.param.name; });

// Failures the disk can show: a rename that fails leaves the target and no temporary file, and a
// status file that can't be read is not replaced.
TEST(ExchangeFolderOnDisk, FailedWritesChangeNothing) {
  tessary::testing::TempDir tmp;
  std::string dataDir = (tmp.path() / "data").string();
  store ex{folderOf(dataDir)};
  // Puts a folder with something in it where the file should go, so the final rename can't replace
  // it.
  ASSERT_TRUE(ds::MkdirAll(ex.path("results/invoice-1.json/inside")));
  EXPECT_FALSE(ex.write("results/invoice-1.json", json::Value(1)));
  EXPECT_TRUE(std::filesystem::is_directory(ex.path("results/invoice-1.json/inside")));
  // The folder is the single entry left, so the failed write has cleared away its temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ex.path("results")), {}), 1);

  // A folder in place of the file makes the read fail with something other than "not found", which
  // must not be taken for an empty status.
  ASSERT_TRUE(ds::MkdirAll(ex.path("status.json")));
  bool called = false;
  EXPECT_FALSE(ex.status([&](json::Value&) { called = true; }));
  // The change function is not run at all when the present status can't be read.
  EXPECT_FALSE(called);
  EXPECT_TRUE(std::filesystem::is_directory(ex.path("status.json")));
}

}  // namespace
}  // namespace tessary::exchange

namespace tessary::exchange {
namespace {

// The two name rules: the field and key shop programs take any check-in as QuickBooks, the
// dispatch program names only a provider it knows.
TEST(AccountingName, FromTheStatusFile) {
  tessary::testing::TempDir tmp;
  std::string dataDir = tmp.path().string();
  // Each row gives a status text, the provider key expected from it, and the names under the two
  // rules. They part in two rows: the unknown "odd" with a check-in, and the member names in other
  // letter case, which only officeAcctName matches.
  struct Case {
    const char* status;  // nullptr: no file
    const char* provider;
    const char* fieldName;
    const char* officeName;
  } cases[] = {
      {nullptr, "", "your accounting software", "your accounting software"},
      {"{not json", "", "your accounting software", "your accounting software"},
      {R"({"provider":"xero"})", "xero", "Xero", "Xero"},
      {R"({"provider":"sage50","lastCheckIn":""})", "sage50", "Sage 50", "Sage 50"},
      {R"({"provider":"odd","lastCheckIn":"2025-03-04T15:06:07Z"})", "qbd", "QuickBooks", "your accounting software"},
      {R"({"lastCheckIn":"2025-03-04T15:06:07Z"})", "qbd", "QuickBooks", "QuickBooks"},
      {R"({"lastCheckIn":5})", "", "your accounting software", "your accounting software"},
      {R"({"provider":"QBO"})", "", "your accounting software", "your accounting software"},
      {R"({"Provider":"xero","LASTCHECKIN":"x"})", "", "your accounting software", "Xero"},
  };
  for (const Case& c : cases) {
    // Clears the previous row's file; otherwise a row without a file would read the status of the
    // one before it.
    std::filesystem::remove_all(tmp.path() / "zuriredu");
    if (c.status != nullptr) {
      ASSERT_TRUE(ds::MkdirAll(folderOf(dataDir)));
      ASSERT_TRUE(ds::WriteFile(folderOf(dataDir) + "/status.json", c.status));
    }
    std::string what = c.status ? c.status : "no file";
    EXPECT_EQ(acctProvider(dataDir), c.provider) << what;
    EXPECT_EQ(acctDisplayName(acctProvider(dataDir)), c.fieldName) << what;
    EXPECT_EQ(officeAcctName(dataDir), c.officeName) << what;
  }
  // An empty data folder name gives the same answer as a missing status file.
  EXPECT_EQ(acctProvider(""), "") << "no data folder";
}

}  // namespace
}  // namespace tessary::exchange
