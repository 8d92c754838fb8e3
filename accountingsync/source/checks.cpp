/*
 * Looks back at posted jobs in the ledger and keeps the answers as JSON status files in the
 * exchange folder. A check gathers job ids from the result files, fetches each ledger record
 * through the connected account, turns it into a status entry and writes the merged file once at
 * the end of the walk. Records that weren't fetched keep their older entries, so a walk cut short
 * doesn't drop them. The list refresh is a path of its own: it writes two files and only then
 * stamps the refresh and removes the request.
 */
#include "accountingsync/source/checks.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "accountingsync/source/frame.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/files.h"

namespace tessary::acctsync {
namespace {

using exchange::nowISO;
constexpr std::chrono::seconds kWeek{604800};

// Paid, voided and missing entries rest for 604800 seconds: checked 6 days ago they are skipped,
// at exactly 7 days they are fetched again. Without a checkedAt that parses the age is unknown, so
// the entry isn't settled. Unpaid and partly paid are never settled.
bool settled(const json::Value& entry) {
  std::string st = entry.memberText("status");
  if (st != "paid" && st != "voided" && st != "missing") return false;
  auto at = timefmt::parseRfc3339(entry.memberText("checkedAt"));
  return at && tessary::now() - *at < kWeek;
}

// The entry replaces the old one as a whole, so an earlier balance or payments list goes with it.
// It needs checkedAt, or settled would never let the job rest.
json::Value missing() {
  json::Value e = json::Value::newObject();
  e.set("status", "missing");
  e.set("checkedAt", nowISO());
  return e;
}

bool writeCheck(const exchange::store& x, std::string_view name, const json::Value& v) {
  auto st = x.write(name, v);
  if (!st) logf(std::string(name) + " couldn't be written: " + st.error().message());
  return st.has_value();
}

// The walk both checks share: each id in order, the fetched record's entry replacing the old one;
// an offline ledger writes what was learned so far and ends the check.
template <class Fetch>
Status runCheck(const exchange::store& x, std::string_view kind, std::string_view file, std::string_view stamp,
                Fetch fetch, int* changes) {
  Checked c = postedIDs(x, kind, file);
  // Going on would overwrite the unread file without its old entries. The caller gets no error,
  // but the last-check stamp stays as it was.
  if (c.unreadable) return {};
  for (const auto& id : sortedKeys(c.ids)) {
    auto entry = fetch(c.ids[id]);
    if (!entry) {
      if (isOffline(entry.error())) {
        writeCheck(x, file, c.file);
        return fail(entry.error());
      }
      // Any other error concerns this record alone: its old entry stays and the walk goes on.
      continue;
    }
    const json::Value* old = c.file.find(id);
    // Must come before set, which replaces the entry being compared. Only the status counts: a
    // first entry or unpaid to partly paid is a change, a partly paid balance going from 60 to 40
    // isn't.
    if (changes != nullptr && (old == nullptr || old->memberText("status") != entry->memberText("status"))) ++*changes;
    c.file.set(id, *entry);
  }
  writeCheck(x, file, c.file);
  (void)x.status([&](json::Value& st) { st.set(stamp, nowISO()); });
  return {};
}

}  // namespace

std::vector<std::string> sortedKeys(const std::map<std::string, std::string>& m) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

Checked postedIDs(const exchange::store& x, std::string_view kind, std::string_view checkFile) {
  Checked c;
  c.file = json::Value::newObject();
  std::string p = x.path(checkFile);
  auto text = store::Read(p);
  // A missing file is the normal first run and leaves the empty object in place.
  if (!text && !text.error().is(ErrNotFound)) {
    logf(std::string(checkFile) + " couldn't be read, its check waits for the next pass: " + text.error().message());
    c.unreadable = true;
    return c;
  }
  if (text) {
    auto v = json::parse(*text);
    // JSON that isn't an object counts as damaged too. With the empty object no entry is settled,
    // so each posted job is fetched anew.
    if (v && v->isObject()) {
      c.file = std::move(*v);
    } else {
      // Rebuilt from the ledger below; the damaged copy is kept for whoever looks into it.
      std::string aside = p + ".bad-" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                            tessary::now().time_since_epoch()).count());
      (void)store::WriteAtomic(aside, *text, "dozezi");
      logf(std::string(checkFile) + " didn't decode; kept as " + aside);
    }
  }
  auto list = x.dReadDir("results");
  if (!list) return c;
  std::string prefix = std::string(kind) + "-";
  for (const auto& e : *list) {
    if (e.isDir || !e.name.starts_with(prefix) || !e.name.ends_with(".json")) continue;
    // For kind "bill", "bill-b12.json" has 13 characters; less 5 for the prefix and 5 for ".json"
    // leaves the 3 of "b12". Prefix and suffix can't overlap, since one ends in a dash and the
    // other begins with a dot, so the length never goes below 0.
    std::string id = e.name.substr(prefix.size(), e.name.size() - prefix.size() - 5);
    if (id.empty()) continue;
    json::Value r;
    if (!x.read("results/" + e.name, r) || !r.isObject()) continue;
    std::string txn = r.memberText("txnID");
    if (r.memberText("status") != "posted" || txn.empty()) continue;
    if (const json::Value* old = c.file.find(id); old != nullptr && settled(*old)) continue;
    c.ids[id] = txn;
    c.order.push_back(id);
  }
  return c;
}

json::Value payEntries(const std::vector<LinkedPay>& pays) {
  json::Value a = json::Value::newArray();
  for (const auto& p : pays) {
    json::Value o = json::Value::newObject();
    o.set("type", p.Type);
    o.set("amount", std::fabs(p.Amount));
    o.set("date", p.Date);
    o.set("ref", p.Ref);
    a.push(o);
  }
  return a;
}

json::Value invStatusMap(const InvInfo& inv) {
  json::Value e = json::Value::newObject();
  // A missing balance reads as 0 and would look paid; checkInvoices turns such an answer away
  // first, unless the invoice is voided.
  double balance = inv.Balance.value_or(0);
  // The order matters: voided wins over any balance. With a total of 100, a balance of 0 is paid,
  // 40 is partly paid and 100 is unpaid. A total of 0 is never paid.
  std::string status = inv.Voided                                  ? "voided"
                       : inv.Total > 0 && nothingOwed(balance)     ? "paid"
                       : moneyMore(inv.Total, balance)             ? "partly paid"
                                                                   : "unpaid";
  e.set("status", status);
  e.set("balance", balance);
  e.set("qbTotal", dollarsToTheCent(inv.Total));
  e.set("checkedAt", nowISO());
  if (!inv.Payments.empty()) e.set("payments", payEntries(inv.Payments));
  if (status == "paid") {
    std::string latest;
    // Dates are compared as text, which follows time only when they are written year first. If no
    // payment has a date, paidDate is left out.
    for (const auto& p : inv.Payments) latest = std::max(latest, p.Date);
    if (!latest.empty()) e.set("paidDate", latest);
  }
  return e;
}

json::Value billStatusMap(const BillInfo& bill) {
  json::Value e = json::Value::newObject();
  double open = bill.Open.value_or(0);
  std::string status = bill.Amount > 0 && nothingOwed(open) ? "paid"
                       : moneyMore(bill.Amount, open)        ? "partly paid"
                                                                  : "unpaid";
  e.set("status", status);
  e.set("open", open);
  e.set("qbAmount", bill.Amount);
  e.set("checkedAt", nowISO());
  if (!bill.Payments.empty()) e.set("payments", payEntries(bill.Payments));
  if (status == "paid") {
    const LinkedPay* kept = nullptr;
    for (const auto& p : bill.Payments) {
      // On equal dates the payment listed later wins. The pointer keeps date, ref and type from
      // one and the same payment.
      if (kept == nullptr || p.Date >= kept->Date) kept = &p;
    }
    if (kept != nullptr && !kept->Date.empty()) {
      e.set("paidDate", kept->Date);
      e.set("ref", kept->Ref);
      e.set("type", kept->Type);
    }
  }
  return e;
}

Status checkInvoices(Acct& a, const exchange::store& x, Counters& counts) {
  int changes = 0;
  auto st = runCheck(
      x, exchange::kInvoice, "payments.json", "lastPaymentCheck",
      [&](const std::string& txn) -> Result<json::Value> {
        auto inv = a.GetInvoice(txn);
        if (!inv) return fail(inv.error());
        // An answer without the balance tells nothing: the entry stays as it was until one does.
        if (*inv && !(*inv)->Voided && !(*inv)->Balance) return failMsg("the ledger didn't say what is owed");
        return *inv ? invStatusMap(**inv) : missing();
      },
      &changes);
  // Also runs when the walk ended offline, as the entries learned until then are handed to the
  // file too.
  if (changes > 0) counts["paymentsChanged"] += changes;
  return st;
}

Status checkBills(Acct& a, const exchange::store& x) {
  return runCheck(
      x, exchange::kBill, "billpays.json", "lastBillCheck",
      [&](const std::string& txn) -> Result<json::Value> {
        auto bill = a.GetBill(txn);
        if (!bill) return fail(bill.error());
        // Without this, billStatusMap would take the missing amount for 0 and could call the bill
        // paid.
        if (*bill && !(*bill)->Voided && !(*bill)->Open) return failMsg("the ledger didn't say what is open");
        return *bill ? billStatusMap(**bill) : missing();
      },
      nullptr);
}

bool writeLists(const exchange::store& x, const ListsOut& lists, Counters& counts, const Config& c, bool emptyNull) {
  std::string at = nowISO();
  auto arr = [emptyNull](const std::vector<json::Value>& v) {
    if (v.empty() && emptyNull) return json::Value();
    json::Value out = json::Value::newArray();
    for (const auto& e : v) out.push(e);
    return out;
  };
  json::Value customers = json::Value::newObject();
  customers.set("customers", arr(lists.Customers));
  customers.set("at", at);
  json::Value items = json::Value::newObject();
  items.set("items", arr(lists.Items));
  items.set("taxCodes", arr(lists.TaxCodes));
  items.set("paymentMethods", arr(lists.Methods));
  items.set("accounts", arr(lists.Accounts));
  items.set("at", at);
  items.set("provider", c.provider);
  // A deposit account chosen in the settings for this provider goes before the one the ledger
  // reports; a choice with an empty listID counts as none.
  if (auto it = c.deposit.find(c.provider); it != c.deposit.end() && !it->second.listID.empty()) {
    items.set("undepositedFunds", refJson(it->second));
  } else if (lists.Undep) {
    items.set("undepositedFunds", refJson(*lists.Undep));
  }
  // Half a refresh is no refresh: the stamp and the request stay until both files are written.
  bool written = writeCheck(x, "customers.json", customers);
  // The call stands left of && so that items.json is tried even after customers.json failed.
  written = writeCheck(x, "items.json", items) && written;
  if (!written) return false;
  (void)x.status([&](json::Value& st) { st.set("lastListRefresh", at); });
  x.clearRequest(exchange::kRefreshLists);
  ++counts["listsRefreshed"];
  return true;
}

// The caller must not hold the settings lock, since saving the deposit choices takes it. Once the
// lists are fetched the result is success even if a file couldn't be written; the request then
// stays for a later pass.
Status refreshLists(Acct& a, const exchange::store& x, Counters& counts, const Config& c) {
  auto lists = a.Lists();
  if (!lists) return fail(lists.error());
  saveDepositChoices(lists->Deposit);
  (void)writeLists(x, *lists, counts, c, false);
  return {};
}

}  // namespace tessary::acctsync
