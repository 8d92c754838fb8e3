// The payment states of posted invoices and bills read back from QuickBooks Desktop into
// payments.json and billpays.json: up to 50 look-ups a request, each answer matched to its record by
// its requestID; the file is written once, when the session ends, with whatever was learned.
#include <algorithm>
#include <cctype>
#include <memory>

#include "accountingsync/source/checks.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/qbsteps.h"
#include "accountingsync/source/session.h"

namespace tessary::acctsync {
namespace {

constexpr size_t kBatch = 50;

// One run is shared by the lambdas of all its steps: each handle adds entries to file in memory,
// and the last step's after saves them. The batches hold positions in pairs, so its order must not
// change once the steps are built.
struct CheckRun {
  json::Value file;
  std::vector<std::pair<std::string, std::string>> pairs;  // job id, TxnID
  int changed = 0;
};

struct CheckKind {
  std::string_view kind, file, stamp, query, ret, stepName;
  // A null value from here means the answer settles nothing, and the entry on file is kept.
  json::Value (*entry)(const xnode* ret);
  bool counted;  // payment checks count their changes and end a sync-now request
};

// An empty id, one with a character other than a digit, or one longer than six characters gives
// none. The length limit keeps v at 999999 or less, so the sum can't overflow. The caller still
// has to compare the index with the size of its batch.
std::optional<size_t> requestIndex(const rs& a) {
  auto it = a.n.Attr.find("requestID");
  if (it == a.n.Attr.end() || it->second.empty() || it->second.size() > 6) return std::nullopt;
  size_t v = 0;
  for (char ch : it->second) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + static_cast<size_t>(ch - '0');
  }
  return v;
}

json::Value missing() {
  json::Value e = json::Value::newObject();
  e.set("status", "missing");
  e.set("checkedAt", exchange::nowISO());
  return e;
}

void stampCheck(const exchange::store& x, const CheckKind& k) {
  (void)x.status([&](json::Value& s) { s.set(k.stamp, exchange::nowISO()); });
  if (k.counted) x.clearRequest(exchange::kSyncNow);
}

// Builds one step for each batch. Nothing is asked here: the requests are made when a step's build
// runs, from the ids gathered now.
Steps checkSteps(const exchange::store& x, const CheckKind& k) {
  Checked c = postedIDs(x, k.kind, k.file);
  // A check file that can't be read now is neither trusted nor overwritten this session.
  if (c.unreadable) return {};
  auto run = std::make_shared<CheckRun>();
  run->file = std::move(c.file);
  for (const auto& id : c.order) run->pairs.emplace_back(id, c.ids[id]);
  // With nothing to ask there is no last step to set the stamp, so it is set here and the check
  // counts as done.
  if (run->pairs.empty()) {
    stampCheck(x, k);
    return {};
  }
  Steps out;
  for (size_t start = 0; start < run->pairs.size(); start += kBatch) {
    size_t end = std::min(start + kBatch, run->pairs.size());
    step s{
        .name = std::string(k.stepName) + " " + std::to_string(start),
        .build =
            [run, start, end, k] {
              // Request ids start at 0 again in every batch: the record at position 53 goes out in
              // the second batch as requestID 3, and handle adds start, 50, to find it again.
              std::string m;
              for (size_t i = start; i < end; ++i) {
                m += "<" + std::string(k.query) + " requestID=\"" + std::to_string(i - start) + "\">" +
                     el("TxnID", run->pairs[i].second) + "<IncludeLinkedTxns>true</IncludeLinkedTxns></" +
                     std::string(k.query) + ">";
              }
              return qbDoc(m);
            },
        .handle = [run, start, end, k](const std::vector<rs>& got) -> Status {
          for (const rs& a : got) {
            auto j = requestIndex(a);
            // The last batch may be short: with 120 records it holds 20 and accepts only 0 to 19.
            // An answer outside the range is passed over without failing the step.
            if (!j || *j >= end - start) continue;
            const std::string& id = run->pairs.at(start + *j).first;
            json::Value entry;
            if (a.notFound()) {
              entry = missing();
            } else if (a.ok()) {
              const xnode* ret = firstRet(a, k.ret);
              if (ret == nullptr) continue;
              entry = k.entry(ret);
              if (entry.isNull()) continue;
            } else {
              // Any other error says nothing about the record, so its entry stays as it was.
              continue;
            }
            const json::Value* old = run->file.find(id);
            // Only a first entry or a new status counts as a change. A balance that falls from 80
            // to 40 under "partly paid" is stored but not counted.
            if (old == nullptr || old->memberText("status") != entry.memberText("status")) ++run->changed;
            run->file.set(id, entry);
          }
          return {};
        },
        .after = nullptr,
    };
    // Only the last batch gets an after, since the file must be written once with the entries of
    // all batches.
    if (end == run->pairs.size()) {
      s.after = [run, x, k] {
        if (auto st = x.write(k.file, run->file); !st) {
          logf(std::string(k.file) + " couldn't be written: " + st.error().message());
        }
        stampCheck(x, k);
        if (k.counted && run->changed > 0) {
          if (session* cur = curSession()) cur->stats["paymentsChanged"] += run->changed;
        }
      };
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Fits paymentStatus to the pointer that CheckKind wants. The pointer is not checked here:
// checkSteps skips an answer without a record before it calls entry.
json::Value invoiceEntry(const xnode* ret) { return paymentStatus(*ret); }

}  // namespace

// A missing amount, or text that is no number, reads as 0.
double billAmount(const xnode& ret) { return ret.f({"AmountDue"}); }

json::Value paymentStatus(const xnode& ret) {
  // An answer without the balance says nothing of what is owed: the entry on file stays.
  if (!ret.num({"BalanceRemaining"}) && ret.s({"IsPaid"}) != "true") return {};
  double subtotal = ret.f({"Subtotal"}), tax = ret.f({"SalesTaxTotal"}), balance = ret.f({"BalanceRemaining"});
  double total = dollarsToTheCent(subtotal + tax);
  std::vector<LinkedPay> pays = linkedPays(ret);
  // Dates are compared as text, which puts them in time order when written year first, as in
  // 2026-02-10.
  std::string last;
  for (const auto& p : pays) last = std::max(last, p.Date);
  std::string memo = ret.s({"Memo"});
  for (auto& ch : memo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The order of the tests matters. A VOID memo counts only with a total of 0, so one with a total
  // of 5 and nothing owed is paid. IsPaid outweighs the balance. A total of 0 without IsPaid ends
  // as unpaid, because the balance test needs a total above 0.
  std::string status = memo.starts_with("VOID") && total == 0                        ? "voided"
                       : ret.s({"IsPaid"}) == "true" || (total > 0 && nothingOwed(balance)) ? "paid"
                       : moneyMore(total, balance)                                    ? "partly paid"
                                                                                      : "unpaid";
  json::Value e = json::Value::newObject();
  e.set("status", status);
  e.set("balance", balance);
  e.set("qbTotal", total);
  e.set("checkedAt", exchange::nowISO());
  if (!pays.empty()) e.set("payments", payEntries(pays));
  if (status == "paid" && !last.empty()) e.set("paidDate", last);
  return e;
}

// A null bill is read as an empty element and gives an unpaid entry with zero amounts, while a
// bill that is there but lacks both OpenAmount and a true IsPaid gives a null value.
json::Value billPayStatus(const xnode* ret) {
  static const xnode none;
  const xnode& r = ret != nullptr ? *ret : none;
  if (ret != nullptr && !r.num({"OpenAmount"}) && r.s({"IsPaid"}) != "true") return {};
  double amount = billAmount(r), open = r.f({"OpenAmount"});
  std::vector<LinkedPay> pays = linkedPays(r);
  const LinkedPay* kept = nullptr;
  for (const auto& p : pays) {
    // With >= the later one in the list wins on equal dates, so ref and type come from the last of
    // two payments made the same day.
    if (kept == nullptr || p.Date >= kept->Date) kept = &p;
  }
  std::string status = r.s({"IsPaid"}) == "true" || (amount > 0 && nothingOwed(open)) ? "paid"
                       : moneyMore(amount, open)                                    ? "partly paid"
                                                                                    : "unpaid";
  json::Value e = json::Value::newObject();
  e.set("status", status);
  e.set("open", open);
  e.set("qbAmount", amount);
  e.set("checkedAt", exchange::nowISO());
  if (!pays.empty()) e.set("payments", payEntries(pays));
  if (status == "paid" && kept != nullptr && !kept->Date.empty()) {
    e.set("paidDate", kept->Date);
    e.set("ref", kept->Ref);
    e.set("type", kept->Type);
  }
  return e;
}

Steps paymentCheckSteps(const exchange::store& x) {
  return checkSteps(x, {.kind = exchange::kInvoice,
                        .file = "payments.json",
                        .stamp = "lastPaymentCheck",
                        .query = "InvoiceQueryRq",
                        .ret = "InvoiceRet",
                        .stepName = "payments",
                        .entry = invoiceEntry,
                        .counted = true});
}

// Not counted: a bill check leaves the sync-now request in place and adds nothing to the session's
// paymentsChanged.
Steps billCheckSteps(const exchange::store& x) {
  return checkSteps(x, {.kind = exchange::kBill,
                        .file = "billpays.json",
                        .stamp = "lastBillCheck",
                        .query = "BillQueryRq",
                        .ret = "BillRet",
                        .stepName = "bills",
                        .entry = billPayStatus,
                        .counted = false});
}

}  // namespace tessary::acctsync
