// The direct pass killed (kill -9) again and again in the middle of its postings, and its result
// writes cut, while the office keeps queueing invoices with part and whole payments, payments on
// posted invoices, and bills each with its payment right behind it. The ledger is served on
// 127.0.0.1 from this test, so it keeps every posting across the kills (and across restarts of its
// own server), and it answers each change only 40 ms after making it. At the end every job is in
// the ledger exactly once and its result names that record.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "accountingsync/source/fakeledger_served.h"
#include "accountingsync/source/payref.h"
#include "shared/exchange/exchange.h"
#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessary::testing::AccountingSync;
using tessary::testing::TempDir;
using tessary::testing::writeFile;

json::Value J(std::string_view text) { return *json::parse(text); }

constexpr double kLedgerOver = 2;
constexpr int kUnits = 150;  // the ledger's invoice totals are this much above the office's

// What the office queued, as the test expects to find it in the ledger.
struct Queued {
  std::map<std::string, double> invoicePay;  // invoice id -> the payment it was queued with
  std::map<std::string, double> laterPay;    // invoice id -> the payment job queued after it posted
  std::map<std::string, double> billPay;     // bill id -> its payment
};

// The office: a unit of work every 300 ms (an invoice with a payment, or a bill and right behind
// it its payment), and a payment job for each part-paid invoice once its result says posted.
class Office {
 public:
  Office(const exchange::store& x, int units) : x_(x), units_(units) {
    thread_ = std::thread([this] { run(); });
  }
  ~Office() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool finished() const { return finished_; }
  const Queued& queued() const { return q_; }

 private:
  void queue(std::string_view kind, const std::string& id, const json::Value& job) {
    ASSERT_TRUE(exchange::queueJob(x_, kind, id, job)) << kind << " " << id;
  }
  void unit(int u) {
    std::string n = std::to_string(u);
    if (u % 2 == 0) {
      std::string id = "i" + n;
      double pay = u % 4 == 0 ? 100 : 30;  // whole (the ledger's total is higher) or part
      std::string memo = u % 3 == 0 ? R"(,"memo":"at the door")" : "";
      queue(exchange::kInvoice, id,
            J(R"({"id":")" + id + R"(","refNumber":"R)" + n +
              R"(","txnDate":"2026-03-10","subtotal":100,"total":100,
                "customer":{"listID":"c1","fullName":"Acme Ltd"},
                "payment":{"method":"check","amount":)" +
              std::to_string(pay) + R"(,"txnDate":"2026-03-10")" + memo + "}}"));
      q_.invoicePay[id] = pay;
      if (pay < 100) partPaid_.insert(id);
    } else {
      std::string id = "b" + n;
      queue(exchange::kBill, id,
            J(R"({"id":")" + id + R"(","tag":"[WD )" + id + R"(]","vendor":{"name":"Lock Supply"},
                "txnDate":"2026-03-10","amount":60,"account":{"listID":"a5"}})"));
      double pay = u % 3 == 0 ? 60 : 25;
      queue(exchange::kBillPay, id,
            J(R"({"id":")" + id + R"(","kind":"check","txnDate":"2026-03-10","amount":)" +
              std::to_string(pay) + R"(,"account":{"listID":"a1"}})"));
      q_.billPay[id] = pay;
    }
  }
  void paymentJobs() {
    for (auto it = partPaid_.begin(); it != partPaid_.end();) {
      json::Value r;
      if (!x_.read("results/invoice-" + *it + ".json", r) || r.memberText("status") != "posted") {
        ++it;
        continue;
      }
      queue(exchange::kPayment, *it,
            J(R"({"id":")" + *it + R"(","invoiceRef":")" + r.memberText("qbRefNumber") +
              R"(","invoiceTxnID":")" + r.memberText("txnID") + R"(","customer":{"listID":"c1"},
                "payment":{"method":"cash","amount":20,"txnDate":"2026-03-11"}})"));
      q_.laterPay[*it] = 20;
      it = partPaid_.erase(it);
    }
  }
  void run() {
    for (int u = 0; !stop_; ++u) {
      if (u < units_) unit(u);
      paymentJobs();
      finished_ = u >= units_ && partPaid_.empty();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }

  exchange::store x_;
  int units_;
  Queued q_;
  std::set<std::string> partPaid_;
  std::atomic<bool> stop_{false}, finished_{false};
  std::thread thread_;
};

int countRef(const std::vector<LinkedPay>& pays, const std::string& ref, double amount, std::string& txn,
             std::string& why) {
  int n = 0;
  for (const auto& p : pays) {
    if (p.Memo.find(ref) == std::string::npos) continue;
    ++n;
    txn = p.ID;
    if (std::abs(p.Amount - amount) > 0.005) why += ref + " paid " + std::to_string(p.Amount) + "; ";
  }
  return n;
}

TEST(PostingUnderKills, EveryPaymentOnceThroughKillsAndCutResults) {
  TempDir tmp;
  fs::path data = tmp / "data";
  fs::create_directories(data / "zuriredu");
  fs::create_directories(tmp / "home");
  writeFile(
      tmp / "home" / "Tessary_Accounting_Sync.json",
      R"({"dataDir":")" + data.string() + R"(","provider":"qbo",)" +
          R"("ownerID":"{11111111-2222-3333-4444-555555555555}","fileID":"{11111111-2222-3333-4444-666666666666}"})");
  auto book = std::make_shared<FakeBook>();
  book->totalOver = kLedgerOver;
  book->lists = listsFrom(J(R"({"customers":[{"listID":"c1","fullName":"Acme Ltd"}],
      "undepositedFunds":{"listID":"u1","fullName":"Undeposited Funds"}})"));
  ServedLedger ledger(book, std::chrono::milliseconds(40));
  writeFile(tmp / "home" / "fakeledger.json", R"({"url":")" + ledger.url() + R"("})");
  exchange::store x{exchange::folderOf(data.string())};
  int offset = tessary::testing::freeOffset(web::baseport::kAccountingSync);

  auto syncNow = [&](const AccountingSync& p) {
    std::string origin = "http://127.0.0.1:" + std::to_string(p.port());
    auto a = p.call({.method = "POST",
                     .target = "/syncnow",
                     .headers = {{"Origin", origin}, {"Content-Type", "application/x-www-form-urlencoded"}},
                     .body = ""});
    return a.status == 303;
  };
  // Queued jobs whose payment the ledger has already: postings cut short.
  auto cutShort = [&] {
    int n = 0;
    for (auto kind : {exchange::kInvoice, exchange::kPayment, exchange::kBillPay}) {
      for (const auto& id : x.outbox(kind)) {
        std::string ref = payRef(kind, id);
        n += ledger.withBook([&](FakeBook& b) {
          for (const auto& i : b.invoices)
            if (paymentWithRef(i.Payments, ref)) return 1;
          for (const auto& bl : b.bills)
            if (paymentWithRef(bl.Payments, ref)) return 1;
          return 0;
        });
      }
    }
    return n;
  };

  unsigned seed = std::random_device{}();
  std::mt19937 rnd(seed);
  std::cout << "seed " << seed << "\n";
  Office office(x, kUnits);
  const int kRounds = 60;
  auto deadline = Clock::now() + std::chrono::seconds(100);
  int rounds = 0, cutPostings = 0, cutResults = 0, restarts = 0;
  for (; rounds < kRounds && (rounds < 30 || Clock::now() < deadline); ++rounds) {
    // Every fourth round the result of the oldest payment-carrying job can't be written.
    std::string blocked;
    if (rounds % 4 == 2) {
      for (auto kind : {exchange::kPayment, exchange::kBillPay, exchange::kInvoice}) {
        auto ids = x.outbox(kind);
        if (ids.empty()) continue;
        blocked = x.path("results/" + std::string(kind) + "-" + ids.front() + ".json");
        fs::create_directories(blocked);
        break;
      }
    }
    {
      AccountingSync p(tmp.path(), offset, {}, false, TESSARY_TEST_PROGRAM);
      ASSERT_TRUE(p.waitReady()) << p.why();
      // Sync now answers 1.5 s after it starts the pass: the kill comes from the side.
      std::thread asked([&] { (void)syncNow(p); });
      auto wait = std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 900)(rnd));
      if (rounds % 9 == 4) {
        // The ledger's own server goes down in the middle, cutting the call it is answering.
        std::this_thread::sleep_for(wait / 2);
        ledger.restart();
        ++restarts;
        std::this_thread::sleep_for(wait / 2);
      } else {
        std::this_thread::sleep_for(wait);
      }
      ::kill(p.pid(), SIGKILL);
      asked.join();
      ASSERT_EQ(p.waitExit(std::chrono::seconds(10)), 128 + SIGKILL);
    }
    cutPostings += cutShort();
    if (!blocked.empty()) {
      ++cutResults;
      fs::remove_all(blocked);
    }
  }
  // The office stops writing once its last invoice has its payment job; the last run posts the rest.
  {
    AccountingSync p(tmp.path(), offset, {}, false, TESSARY_TEST_PROGRAM);
    ASSERT_TRUE(p.waitReady()) << p.why();
    auto until = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < until && !(office.finished() && !x.anyWork())) {
      ASSERT_TRUE(syncNow(p));
    }
    office.stop();
    EXPECT_FALSE(x.anyWork());
  }
  std::cout << rounds << " kills, " << cutPostings << " postings cut short by a kill, " << cutResults
            << " result writes cut, " << restarts << " ledger restarts\n";
  EXPECT_GE(rounds, 30);
  EXPECT_GE(cutPostings + cutResults, 3);  // the kills did land inside postings

  const Queued& q = office.queued();
  int duplicated = 0, lost = 0;
  std::string why;
  auto tally = [&](int n, const std::string& what) {
    if (n > 1) ++duplicated, why += what + " x" + std::to_string(n) + "; ";
    if (n == 0) ++lost, why += what + " missing; ";
  };
  auto result = [&](const std::string& name) {
    json::Value r;
    if (!x.read("results/" + name + ".json", r)) why += name + " has no result; ";
    return r;
  };
  auto posted = [&](const json::Value& r, const std::string& txn, const std::string& what) {
    if (r.memberText("status") != "posted" || r.memberText("txnID") != txn)
      why += what + " result " + json::encode(r) + " (ledger " + txn + "); ";
  };
  size_t payments = 0;
  ledger.withBook([&](FakeBook& b) {
    for (const auto& [id, pay] : q.invoicePay) {
      std::string ref = "R" + id.substr(1);
      std::vector<const InvInfo*> found;
      for (const auto& i : b.invoices)
        if (i.RefNumber == ref) found.push_back(&i);
      tally(static_cast<int>(found.size()), "invoice " + id);
      if (found.size() != 1) continue;
      const InvInfo& inv = *found[0];
      std::string txn, later;
      tally(countRef(inv.Payments, payRef(exchange::kInvoice, id), pay, txn, why),
            "payment of invoice " + id);
      json::Value r = result("invoice-" + id);
      posted(r, inv.ID, "invoice " + id);
      posted(r["payment"], txn, "payment of invoice " + id);
      size_t expected = 1;
      if (auto it = q.laterPay.find(id); it != q.laterPay.end()) {
        tally(countRef(inv.Payments, payRef(exchange::kPayment, id), it->second, later, why),
              "payment job " + id);
        posted(result("payment-" + id), later, "payment job " + id);
        ++expected;
      }
      if (inv.Payments.size() != expected)
        why += "invoice " + id + " has " + std::to_string(inv.Payments.size()) + " payments; ";
      payments += expected;
    }
    for (const auto& [id, pay] : q.billPay) {
      std::vector<const BillInfo*> found;
      for (const auto& bl : b.bills)
        if (bl.Memo.find("[WD " + id + "]") != std::string::npos) found.push_back(&bl);
      tally(static_cast<int>(found.size()), "bill " + id);
      if (found.size() != 1) continue;
      std::string txn;
      tally(countRef(found[0]->Payments, payRef(exchange::kBillPay, id), pay, txn, why),
            "bill payment " + id);
      posted(result("bill-" + id), found[0]->ID, "bill " + id);
      posted(result("billpay-" + id), txn, "bill payment " + id);
      if (found[0]->Payments.size() != 1)
        why += "bill " + id + " has " + std::to_string(found[0]->Payments.size()) + " payments; ";
      payments += 1;
    }
    EXPECT_EQ(b.invoices.size(), q.invoicePay.size());
    EXPECT_EQ(b.bills.size(), q.billPay.size());
    EXPECT_EQ(b.vendors.size(), 1u);
    EXPECT_EQ(b.paid.size(), payments);
  });
  EXPECT_EQ(q.invoicePay.size() + q.billPay.size(), static_cast<size_t>(kUnits));
  EXPECT_FALSE(q.laterPay.empty());
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(why, "");
}

}  // namespace
}  // namespace tessary::acctsync
