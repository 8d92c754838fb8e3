/*
 * Runs sync passes against the ledgers this program calls directly. A background loop ticks every
 * 30 seconds, or sooner on a wake, and loopRound decides whether a pass is due. runDirectPass
 * opens the ledger and records the outcome in the status file, while directPass does the work:
 * queued jobs first, then the bill and payment checks, then the lists. Passes from the loop and
 * from the pass hook take the same mutex, so they run one after another. An offline error ends a
 * pass early, and jobs it didn't reach stay queued.
 */
#include "accountingsync/source/pass.h"

#include <mutex>
#include <thread>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/providers.h"
#include "accountingsync/source/shopdata.h"

namespace tessary::acctsync {
namespace {

using exchange::nowISO;

std::mutex gPassMu;

constexpr std::chrono::seconds kTick{30};
constexpr std::chrono::seconds kLoopGap{120};
// 15 minutes, used for the bill check and the payment check alike; the list gap below is 12 hours.
constexpr std::chrono::seconds kBillCheckGap{900};
constexpr std::chrono::seconds kListGap{43200};

// One counter gives map[invoicesPosted:1], none gives map[].
std::string counterText(const Counters& counts) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [k, v] : counts) {
    if (!first) out += " ";
    out += k + ":" + std::to_string(v);
    first = false;
  }
  return out + "]";
}

// Runs each job of kind oldest first; only an offline ledger stops the walk.
Status eachJob(PassCtx& p, std::string_view kind, Status (*post)(PassCtx&, const std::string&)) {
  for (const auto& id : p.x.outbox(kind)) {
    // Other failures are dropped here, so one refused job doesn't hold up those behind it.
    if (auto st = post(p, id); !st && isOffline(st.error())) return st;
  }
  return {};
}

}  // namespace

bool hasOutbox(const exchange::store& x) { return x.anyWork(); }

Status directPass(Acct& a, const exchange::store& x, bool forced, Counters& counts, const Config& c) {
  auto company = a.Company();
  if (!company) return fail(company.error());
  (void)x.status([&](json::Value& st) {
    st.set("company", company->first);
    st.set("product", company->second);
    st.erase("companyFile");
  });
  PassCtx p{a, x, counts, provName(c.provider), std::nullopt};
  // Customers go before the invoices, and the deposit account is filled in before the jobs that
  // follow run with it.
  if (auto st = eachJob(p, exchange::kCustomer, doCustomer); !st) return st;
  p.deposit = depositFor(x, c);
  for (auto [kind, post] : {std::pair{exchange::kInvoice, &doInvoice}, std::pair{exchange::kPayment, &doPayment},
                            std::pair{exchange::kBill, &doBill}, std::pair{exchange::kBillPay, &doBillPay}}) {
    if (auto st = eachJob(p, kind, post); !st) return st;
  }
  // Read once, so both checks see the same answer. It is cleared only after the payment check: if
  // the ledger goes offline before that, the request stays and makes the next round due.
  bool asked = x.request(exchange::kSyncNow);
  if (forced || asked || exchange::olderThan(x, "lastBillCheck", kBillCheckGap)) {
    if (auto st = checkBills(a, x); !st && isOffline(st.error())) return st;
  }
  if (forced || asked || exchange::olderThan(x, "lastPaymentCheck", kBillCheckGap)) {
    if (auto st = checkInvoices(a, x, counts); !st && isOffline(st.error())) return st;
    x.clearRequest(exchange::kSyncNow);
  }
  if (forced || x.request(exchange::kRefreshLists) || !x.exists("items.json") || !x.exists("customers.json") ||
      exchange::olderThan(x, "lastListRefresh", kListGap)) {
    // Unlike in the two checks above, any error here fails the pass.
    if (auto st = refreshLists(a, x, counts, c); !st) return st;
  }
  return {};
}

void runDirectPass(bool forced, const Config& c) {
  std::lock_guard lock(gPassMu);
  exchange::store x{qbDir(c)};
  if (auto st = folderCheck(x.dir); !st) {
    logf("pass: " + st.error().message());
    return;
  }
  std::string start = nowISO();
  Counters counts;
  std::string name = provName(c.provider);
  (void)x.status([&](json::Value& st) {
    // Written before the ledger is opened, so the check-in shows even if opening fails.
    st.set("lastCheckIn", start);
    st.set("provider", c.provider);
    st.set("providerName", name);
    st.set("version", kVersion);
    st.set("app", kName);
  });
  Status result;
  if (auto a = openAcct(c); !a) {
    result = fail(a.error());
  } else {
    result = directPass(**a, x, forced, counts, c);
    (*a)->Close();
  }
  std::string errText, hint;
  if (!result) {
    errText = result.error().message();
    hint = isOffline(result.error())
               ? std::string("Nothing was lost - it tries again in a couple of minutes. If it keeps happening, open ") +
                     kName + " on the computer it runs on and check the connection (Reconnect if it asks)."
               : std::string(kName) + " couldn't reach " + name + ".";
    logf("pass: " + errText);
  }
  (void)x.status([&](json::Value& st) {
    json::Value session = json::Value::newObject();
    session.set("start", start);
    session.set("end", nowISO());
    // Stored after a failure too, so work done before the error still counts on the page.
    for (const auto& [k, v] : counts) session.set(k, v);
    if (!result) {
      session.set("error", errText);
      session.set("hint", hint);
      st.set("lastErrorHint", hint);
    } else {
      st.erase("lastErrorHint");
      st.set("lastSync", nowISO());
    }
    st.set("lastSession", session);
    const std::pair<const char*, std::string_view> pending[] = {
        {"pendingInvoices", exchange::kInvoice}, {"pendingCustomers", exchange::kCustomer},
        {"pendingPayments", exchange::kPayment}, {"pendingBills", exchange::kBill},
        {"pendingBillPayments", exchange::kBillPay}};
    for (const auto& [key, kind] : pending) st.set(key, static_cast<int64_t>(x.outbox(kind).size()));
  });
  // A successful pass that did nothing leaves no line in the log.
  if (!counts.empty() || !result) logf("pass done: " + counterText(counts) + " " + errText);
}

bool loopRound(LoopState& st, bool forced) {
  Config c = loadConfig();
  if (c.provider.empty() || c.provider == "qbd" || c.dataDir.empty()) return false;
  exchange::store x{qbDir(c)};
  bool due = forced || !st.lastPass || tessary::now() - *st.lastPass > kLoopGap || x.request(exchange::kSyncNow) ||
             x.request(exchange::kRefreshLists) || hasOutbox(x);
  if (!due) return false;
  // Set before the pass, so the gap runs from its start and a failed pass counts as well.
  st.lastPass = tessary::now();
  runDirectPass(forced, c);
  return true;
}

void syncLoop() {
  LoopState st;
  auto next = std::chrono::steady_clock::now() + kTick;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
    std::optional<bool> wake = left.count() > 0 ? takeWake(left) : std::nullopt;
    // A wake leaves the tick where it was. Ticks missed during a long pass are made up without
    // waiting: if the round at 30 seconds ends at 130, next goes from 60 to 90, 120 and 150 in
    // three quick rounds, then the loop waits again.
    if (!wake) next += kTick;
    // An exception that left the thread's function would end the whole process.
    try {
      (void)loopRound(st, wake.value_or(false));
    } catch (const std::exception& e) {
      logf(std::string("pass failed: ") + e.what());
    }
  }
}

void startDirectSync() {
  // The page offers Sync now for these providers only once this hook is set.
  setPassHook([](const Config& c, bool forced) { runDirectPass(forced, c); });
  std::thread(syncLoop).detach();
}

}  // namespace tessary::acctsync
