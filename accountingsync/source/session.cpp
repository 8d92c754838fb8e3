#include "accountingsync/source/session.h"

#include <chrono>

#include "accountingsync/source/frame.h"
#include "shared/core/timefmt.h"

namespace tessary::acctsync {

std::string session::next() {
  while (i < steps.size()) {
    std::string req = steps[i].build ? steps[i].build() : std::string();
    if (!req.empty()) return req;
    ++i;
  }
  return "";
}

Status session::receive(std::string_view response) {
  if (i >= steps.size()) return {};
  auto got = answers(response);
  if (!got) return fail(got.error());
  step& s = steps[i];
  ++i;
  if (s.handle) {
    if (auto st = s.handle(*got); !st) logf(s.name + ": " + st.error().message());
  }
  return {};
}

int session::percent() const {
  if (i >= steps.size()) return 100;
  int p = static_cast<int>(i * 100 / steps.size());
  return p < 1 ? 1 : (p > 99 ? 99 : p);
}

std::string statsText(const std::map<std::string, int>& stats) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [k, v] : stats) {
    out += (first ? "" : " ") + k + ":" + std::to_string(v);
    first = false;
  }
  return out + "]";
}

void session::finish(const std::string& err, const std::string& hint) {
  if (finished) return;
  finished = true;
  if (noStore) return;
  for (auto& s : steps) {
    if (s.after) s.after();
  }
  const std::pair<const char*, std::string_view> pending[] = {
      {"pendingInvoices", exchange::kInvoice}, {"pendingCustomers", exchange::kCustomer},
      {"pendingPayments", exchange::kPayment}, {"pendingBills", exchange::kBill},
      {"pendingBillPayments", exchange::kBillPay}};
  std::map<std::string, int64_t> counts;
  for (const auto& [key, kind] : pending) counts[key] = static_cast<int64_t>(st.outbox(kind).size());
  std::string start = timefmt::formatUtc(started.value_or(tessary::now()));
  auto changed = st.status([&](json::Value& s) {
    json::Value last = json::Value::newObject();
    last.set("start", start);
    last.set("end", exchange::nowISO());
    for (const auto& [k, v] : stats) last.set(k, v);
    if (!err.empty()) {
      last.set("error", err);
      last.set("hint", hint);
      s.set("lastErrorHint", hint);
    } else {
      s.erase("lastErrorHint");
    }
    s.set("lastSession", last);
    for (const auto& [k, v] : counts) s.set(k, v);
    s.set("version", kVersion);
    if (!company.empty()) s.set("company", company);
    if (!product.empty()) s.set("product", product);
    if (!file.empty()) s.set("companyFile", file);
  });
  if (!changed) logf("status.json couldn't be written: " + changed.error().message());
  logf("session done: " + statsText(stats) + " " + err);
}

session*& curSession() {
  static session* cur = nullptr;
  return cur;
}

void countCurrent(const std::string& name) {
  if (session* s = curSession()) s->count(name);
}

Families defaultFamilies() {
  return {customerSteps, invoiceSteps, paymentSteps, billSteps, billPaySteps,
          billPayReady,  paymentCheckSteps, listSteps, billCheckSteps};
}

Steps plan(const exchange::store& x, bool force, const Families& fam) {
  using std::chrono::seconds;
  bool lists = force || x.request(exchange::kRefreshLists) || !x.exists("items.json") ||
               !x.exists("customers.json") || exchange::olderThan(x, "lastListRefresh", seconds(43200));
  Steps out;
  auto add = [&](Steps more) {
    for (auto& s : more) out.push_back(std::move(s));
  };
  for (const auto& id : x.outbox(exchange::kCustomer)) add(fam.customer(x, id));
  for (const auto& id : x.outbox(exchange::kInvoice)) add(fam.invoice(x, id));
  for (const auto& id : x.outbox(exchange::kPayment)) add(fam.payment(x, id));
  for (const auto& id : x.outbox(exchange::kBill)) add(fam.bill(x, id));
  for (const auto& id : x.outbox(exchange::kBillPay)) {
    if (fam.billPayReady(x, id) || x.exists("outbox/" + std::string(exchange::kBill) + "-" + id + ".json")) {
      add(fam.billPay(x, id));
    }
  }
  bool syncNow = x.request(exchange::kSyncNow);
  if (force || syncNow || exchange::olderThan(x, "lastBillCheck", seconds(900))) add(fam.billCheck(x));
  if (force || syncNow || exchange::olderThan(x, "lastPaymentCheck", seconds(900))) add(fam.paymentCheck(x));
  if (lists) add(fam.list(x));
  return out;
}

}  // namespace tessary::acctsync
