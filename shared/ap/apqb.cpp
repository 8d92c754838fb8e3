/*
 * Hands bills and their payments to QuickBooks through a shared folder of JSON files and reads
 * back what became of them. Queued jobs wait in "outbox", answers appear in "results", and
 * billpays.json tells which bills were paid on the QuickBooks side. apQBInfos merges these into
 * one state per bill, while apQBApplyPaid carries payments found there back into the bill records.
 * The settings choose the account for each category and payment method. A payment is queued only
 * once its bill is queued or posted, and the checks and writes around the queue belong under
 * apQBMu.
 */
#include "shared/ap/apqb.h"

#include <cstdio>

#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/exchange/exchange.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/kept.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"

namespace tessary::ap {
namespace {

namespace ds = tessary::store;

exchange::store box(const std::string& dataDir) { return {exchange::folderOf(dataDir)}; }

// A file of the folder decoded; none for a missing or undecodable one.
std::optional<json::Value> readJSON(const std::string& dataDir, std::string_view rel) {
  json::Value v;
  if (!box(dataDir).read(rel, v)) return std::nullopt;
  return v;
}

// A missing, undecodable or non-object answer gives an empty status, so callers can compare with
// "posted" directly. The member name is matched in any case.
std::string resultStatus(const std::string& dataDir, std::string_view kind, const std::string& id) {
  auto v = readJSON(dataDir, "results/" + std::string(kind) + "-" + id + ".json");
  if (!v || !v->isObject()) return "";
  return v->memberText("status", json::Value::NameCase::Ignore);
}

// True while the job file still lies in the outbox, meaning it can still be taken back by deleting
// it.
bool inOutbox(const std::string& dataDir, std::string_view kind, const std::string& id) {
  return ds::Exists(apQBPath(dataDir, "outbox/" + std::string(kind) + "-" + id + ".json"));
}

// Removes a file; true when there was one.
bool removed(const std::string& dataDir, std::string_view rel) { return static_cast<bool>(ds::Remove(apQBPath(dataDir, rel))); }

// Anything but an object gives an empty reference, which the callers treat as no account chosen.
ApQBRef refOf(const json::Value& v) {
  if (!v.isObject()) return {};
  return {v.memberTrimmed("listID", json::Value::NameCase::Ignore), v.memberTrimmed("fullName", json::Value::NameCase::Ignore)};
}

// The settings form: empty members are left out, unlike in writeJobRef.
void writeRef(json::Writer& w, const ApQBRef& r) {
  w.beginObject();
  if (!r.listID.empty()) w.member("listID", r.listID);
  if (!r.fullName.empty()) w.member("fullName", r.fullName);
  w.endObject();
}

// Every member written, empty ones too: the job form.
void writeJobRef(json::Writer& w, const ApQBRef& r) {
  w.beginObject().member("listID", r.listID).member("fullName", r.fullName).endObject();
}

// Only "card" is a card payment; every other method, such as "ach" or "cash", goes out as a check.
std::string payKind(std::string_view method) { return method == "card" ? "card" : "check"; }

std::string localMoment() { return timefmt::formatRfc3339(now(), timefmt::Zone::local()); }

std::string billpostsPath(const std::string& dataDir) { return apQBPath(dataDir, "billposts.json"); }

// billposts.json changed under its store lock; one that doesn't decode is left as it is.
void changePosts(const std::string& dataDir, const std::function<void(json::Value&)>& change) {
  const std::string p = billpostsPath(dataDir);
  // Taken before the read and held until the function returns, so that another holder of the lock
  // can't write between this read and write and have its entry lost.
  auto lock = ds::LockRecordPath(dataDir, p);
  if (!lock) {
    std::fprintf(stderr, "billposts.json: %s\n", lock.error().message().c_str());
    return;
  }
  json::Value posts = json::Value::newObject();
  auto text = ds::Read(p);
  // A missing file just means no entries yet. Any other read error must stop here, or the write
  // below would replace the existing entries with a nearly empty object.
  if (!text && !text.error().is(ErrNotFound)) {
    std::fprintf(stderr, "billposts.json: %s\n", text.error().message().c_str());
    return;
  }
  if (text) {
    auto v = json::parse(*text);
    if (!v || !v->isObject()) {
      std::fprintf(stderr, "billposts.json doesn't decode - left as it is\n");
      return;
    }
    posts = std::move(*v);
  }
  change(posts);
  // A failed write is only reported: the file holds who queued a bill and when, and the job itself
  // doesn't depend on it.
  if (auto st = box(dataDir).write("billposts.json", posts); !st) {
    std::fprintf(stderr, "billposts.json: %s\n", st.error().message().c_str());
  }
}

}  // namespace

// One lock for the whole process, covering the check of the outbox and results together with the
// queueing that follows. It isn't recursive, so code that holds it must not call apQBPaid,
// apQBUnpaid, apQBVoided or apQBAutoPost, which take it themselves.
std::mutex& apQBMu() {
  static std::mutex m;
  return m;
}

std::string apQBPath(const std::string& dataDir, std::string_view rel) {
  return ds::joinPath(exchange::folderOf(dataDir), rel);
}

// Tolerant by design of its checks: an account map or list of the wrong type is passed over, and a
// value that isn't an object gives default settings.
ApQBSettings decodeQBSettings(const json::Value& v) {
  ApQBSettings s;
  if (!v.isObject()) return s;
  auto refMap = [](const json::Value* m, std::map<std::string, ApQBRef>& out) {
    if (m == nullptr || !m->isObject()) return;
    for (const auto& [k, r] : m->object()) out[k] = refOf(r);
  };
  refMap(v.find("accounts"), s.accounts);
  refMap(v.find("payFrom"), s.payFrom);
  if (const auto* o = v.find("other")) s.other = refOf(*o);
  if (const auto* p = v.find("payAccounts"); p != nullptr && p->isArray()) {
    for (const auto& e : p->array()) {
      if (e.isString()) s.payAccounts.push_back(e.str());
    }
  }
  s.start = v.memberTrimmed("start");
  s.autoPost = v.memberBool("autoPost");
  s.updated = v.memberText("updated");
  s.by = v.memberText("by");
  return s;
}

// Empty and false members are left out; decodeQBSettings starts from the same defaults, so nothing
// is lost on the way back. A new setting has to be added to both functions.
std::string encodeQBSettings(const ApQBSettings& s) {
  json::Writer w;
  w.beginObject();
  auto refMap = [&](std::string_view key, const std::map<std::string, ApQBRef>& m) {
    if (m.empty()) return;
    w.key(key).beginObject();
    for (const auto& [k, r] : m) {
      w.key(k);
      writeRef(w, r);
    }
    w.endObject();
  };
  refMap("accounts", s.accounts);
  if (!s.other.empty()) {
    w.key("other");
    writeRef(w, s.other);
  }
  refMap("payFrom", s.payFrom);
  if (!s.payAccounts.empty()) {
    w.key("payAccounts").beginArray();
    for (const auto& a : s.payAccounts) w.value(a);
    w.endArray();
  }
  if (!s.start.empty()) w.member("start", s.start);
  if (s.autoPost) w.member("autoPost", true);
  if (!s.updated.empty()) w.member("updated", s.updated);
  if (!s.by.empty()) w.member("by", s.by);
  w.endObject();
  return w.take();
}

ApQBSettings apQBLoadSettings(const std::string& dataDir) {
  auto v = readJSON(dataDir, "billsettings.json");
  return v ? decodeQBSettings(*v) : ApQBSettings{};
}

// Joins the modification time in nanoseconds and the size, as in "1700000000000000000.512", so a
// rewritten file can be noticed without reading it. "none" stands for a file that can't be
// examined, including one not saved yet.
std::string apQBRevOf(const std::string& dataDir) {
  auto info = ds::Stat(apQBPath(dataDir, "billsettings.json"));
  if (!info) return "none";
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(info->mtime.time_since_epoch()).count();
  return std::to_string(ns) + "." + std::to_string(info->size);
}

// One recorded check-in is enough, however old; the value only has to be a string that isn't
// blank.
bool apQBOn(const std::string& dataDir) {
  auto st = readJSON(dataDir, "status.json");
  if (!st || !st->isObject()) return false;
  const json::Value* c = st->find("lastCheckIn");
  return c != nullptr && c->isString() && !text::trimSpace(c->str()).empty();
}

std::string apQBAcct(const std::string& dataDir) {
  if (apField()) return exchange::acctDisplayName(exchange::acctProvider(dataDir));
  return exchange::officeAcctName(dataDir);
}

// "state" is written even when empty, the other members only when they say something. The open
// amount goes out only beside a payment status, since it means nothing without one.
void ApQBInfo::write(json::Writer& w) const {
  w.beginObject().member("state", state);
  auto opt = [&](std::string_view k, const std::string& s) {
    if (!s.empty()) w.member(k, s);
  };
  opt("error", error);
  opt("by", by);
  opt("at", at);
  if (vendorCreated) w.member("vendorCreated", true);
  if (alreadyInQB) w.member("alreadyInQB", true);
  if (qbAmount) w.member("qbAmount", *qbAmount);
  if (differs) w.member("differs", true);
  opt("qbPaid", qbPaid);
  if (!qbPaid.empty()) w.member("qbOpen", qbOpen);
  opt("pay", pay);
  opt("payError", payError);
  if (payAlready) w.member("payAlready", true);
  w.endObject();
}

namespace {

// The order of the four passes matters: answers are read first and the outbox last, so a bill
// queued again after a failure shows "queued" and not its old error.
std::map<std::string, ApQBInfo> readInfos(const std::string& dataDir) {
  std::map<std::string, ApQBInfo> out;
  json::Value posts = readJSON(dataDir, "billposts.json").value_or(json::Value::newObject());
  json::Value pays = readJSON(dataDir, "billpays.json").value_or(json::Value::newObject());
  // Fetches the entry of a bill, creating it at first sight together with who queued it and when.
  // An id found only in billposts.json gets no entry. The reference stays valid while others are
  // added, because std::map doesn't move its elements.
  auto entry = [&](const std::string& id) -> ApQBInfo& {
    auto [it, fresh] = out.try_emplace(id);
    if (fresh && posts.isObject()) {
      if (const auto* p = posts.find(id); p != nullptr && p->isObject()) {
        it->second.by = p->memberText("by");
        it->second.at = p->memberText("at");
      }
    }
    return it->second;
  };
  auto files = [&](std::string_view folder, std::string_view kind, const std::function<void(const std::string&)>& f) {
    auto list = ds::ReadDir(apQBPath(dataDir, folder));
    if (!list) return;
    const std::string prefix = std::string(kind) + "-";
    for (const auto& e : *list) {
      const std::string& n = e.name;
      // The 5 is the length of ".json"; the size test drops a name such as "bill-.json" that has
      // no id. The hyphen in the prefix keeps "billpay-" files out of the "bill" pass.
      if (e.isDir || !n.starts_with(prefix) || !n.ends_with(".json") || n.size() <= prefix.size() + 5) continue;
      // For "bill-ab12.json" this takes 14 - 5 - 5 = 4 characters from position 5, giving "ab12".
      std::string id = n.substr(prefix.size(), n.size() - prefix.size() - 5);
      // The id goes into file paths below, so a name that doesn't hold a valid bill id is ignored.
      if (!apIDOK(id)) continue;
      f(id);
    }
  };
  files("results", exchange::kBill, [&](const std::string& id) {
    auto r = readJSON(dataDir, "results/bill-" + id + ".json");
    if (!r || !r->isObject()) return;
    ApQBInfo& e = entry(id);
    e.state = r->memberText("status");
    e.error = r->memberText("error");
    e.vendorCreated = r->memberBool("vendorCreated");
    e.alreadyInQB = r->memberBool("alreadyInQB");
    if (const auto* a = r->find("qbAmount"); a != nullptr && a->isNumber()) e.qbAmount = *a;
    // What was paid in QuickBooks is shown only for a bill that is posted there.
    if (e.state == "posted" && pays.isObject()) {
      if (const auto* p = pays.find(id); p != nullptr && p->isObject()) {
        e.qbPaid = p->memberText("status");
        const json::Value* open = p->find("open");
        // An open amount that is missing or isn't a number counts as 0, so the member is a number
        // whenever a payment status is present.
        e.qbOpen = open != nullptr && open->isNumber() ? *open : json::Value(0);
      }
    }
  });
  files("results", exchange::kBillPay, [&](const std::string& id) {
    auto r = readJSON(dataDir, "results/billpay-" + id + ".json");
    if (!r || !r->isObject()) return;
    ApQBInfo& e = entry(id);
    e.pay = r->memberText("status");
    e.payError = r->memberText("error");
    e.payAlready = r->memberBool("alreadyPaid");
  });
  files("outbox", exchange::kBill, [&](const std::string& id) {
    // The waiting job outranks an earlier answer, and the error of that answer is cleared with it.
    ApQBInfo& e = entry(id);
    e.state = "queued";
    e.error.clear();
  });
  files("outbox", exchange::kBillPay, [&](const std::string& id) {
    ApQBInfo& e = entry(id);
    e.pay = "queued";
    e.payError.clear();
  });
  for (auto& [id, e] : out) {
    // Needs both outbox passes to be complete: a payment whose bill is itself still queued can't
    // go yet and is shown as "waiting".
    if (e.pay == "queued" && e.state == "queued") e.pay = "waiting";
  }
  return out;
}

}  // namespace

std::shared_ptr<const std::map<std::string, ApQBInfo>> apQBInfos(const std::string& dataDir) {
  static auto* kept = new ds::KeptAnswers<std::map<std::string, ApQBInfo>>;  // used until the process ends
  const std::string box = exchange::folderOf(dataDir);
  // The folder itself is named beside its two subfolders because billposts.json and billpays.json,
  // which readInfos also reads, lie directly in it.
  return kept->get(dataDir, {box, ds::joinPath(box, "results"), ds::joinPath(box, "outbox")},
                   [&] { return std::make_shared<const std::map<std::string, ApQBInfo>>(readInfos(dataDir)); });
}

// The name comes from the bill even when the vendor record spells it differently; the record adds
// only contact details and the account. When the file or the vendor isn't found, those stay empty
// and the bill can still be queued.
ApQBVendor apQBVendorOf(const std::string& dataDir, const ApBill& b) {
  ApQBVendor v{.name = b.vendor};
  auto text = ds::Read(ds::joinPath(dataDir, "zuriredu", "vendors.json"));
  if (!text) return v;
  auto doc = json::parse(*text);
  if (!doc || !doc->isObject() || !(*doc)["vendors"].isArray()) return v;
  const std::string name(text::trimSpace(b.vendor));
  for (const auto& e : (*doc)["vendors"].array()) {
    if (!e.isObject()) continue;
    // An empty vendor id on the bill must not match a record without an id, so it is ruled out
    // first. The first record that matches by id or by name is used.
    bool byId = !b.vendorId.empty() && e.memberText("id") == b.vendorId;
    bool byName = eqFold(e.memberTrimmed("name"), name);
    if (!byId && !byName) continue;
    v.contact = e.memberTrimmed("contact");
    v.phone = e.memberTrimmed("phone");
    v.email = e.memberTrimmed("email");
    v.account = e.memberTrimmed("account");
    break;
  }
  return v;
}

// Tries the account of the category, then the one for everything else, and otherwise fails with a
// text that tells the user where to set it.
Result<ApQBRef> apQBAccountFor(const std::string& dataDir, std::string_view category, const ApQBSettings& s) {
  // " Utilities " is looked up as "utilities", so the keys in the settings have to be lower case
  // and trimmed to be found.
  const std::string key = lowerASCII(text::trimSpace(category));
  if (auto it = s.accounts.find(key); it != s.accounts.end() && !it->second.empty()) return it->second;
  if (!s.other.empty()) return s.other;
  const std::string acct = apQBAcct(dataDir);
  if (!text::trimSpace(category).empty()) {
    return failMsg("No " + acct + " account is set for the category \"" + std::string(category) +
                   "\" - set it in " + std::string(apSettingsPlace()) + ".");
  }
  return failMsg("This bill has no category, and no " + acct +
                 " account is set for bills without one - pick a category, or set the accounts in " +
                 std::string(apSettingsPlace()) + ".");
}

// Takes no lock itself: the caller must hold apQBMu, because the test for a posted bill and the
// queueing have to be one step, and the payment call at the end expects the lock as well. All
// refusals come before the first write.
Status apQBQueueBill(const std::string& dataDir, const ApBill& b, const std::string& by) {
  if (b.void_) return failMsg("That bill is voided.");
  if (b.amount <= 0) return failMsg("The bill has no amount.");
  // Stops a bill that was already accepted from being entered a second time. A bill whose earlier
  // answer was a failure passes and can be queued again.
  if (resultStatus(dataDir, exchange::kBill, b.id) == "posted") return failMsg("It's already in " + apQBAcct(dataDir) + ".");
  auto acct = apQBAccountFor(dataDir, b.category, apQBLoadSettings(dataDir));
  if (!acct) return fail(acct.error());
  std::string due = b.dueDate;
  if (due.empty()) {
    // The due date follows from the terms when the bill has none: March 1 with 30 days gives March
    // 31. If the bill date can't be read either, it stays empty.
    if (auto d = apDay(b.date)) due = apDayText(*d + std::chrono::days(termOf(b.terms).days));
  }
  const ApQBVendor v = apQBVendorOf(dataDir, b);
  // PO 4471 without a memo gives "PO 4471"; the trim removes the space left at the end.
  std::string memo(text::trimSpace((b.po.empty() ? "" : "PO " + b.po + " ") + b.memo));
  std::string lineMemo = b.category;
  // With a bill number the line names its source, as in "Utilities - City Water 118"; without one
  // it is just the category.
  if (!b.billNo.empty()) lineMemo = std::string(text::trimSpace(b.category + " - " + b.vendor + " " + b.billNo));
  // Taken once, so that the job and the entry in billposts.json carry the same moment.
  const std::string queuedAt = localMoment();
  json::Writer w;
  w.beginObject().member("id", b.id).member("tag", "[WD " + b.id + "]");
  w.key("vendor").beginObject().member("name", v.name).member("contact", v.contact).member("phone", v.phone);
  w.member("email", v.email);
  if (!v.account.empty()) w.member("account", v.account);
  w.endObject();
  w.member("refNumber", b.billNo).member("txnDate", b.date).member("dueDate", due).member("memo", memo);
  w.key("account");
  writeJobRef(w, *acct);
  w.member("lineMemo", lineMemo).member("amount", exchange::qbDollars(b.amount));
  w.member("queuedBy", by).member("queuedAt", queuedAt).endObject();
  // The job goes first: if it can't be queued, billposts.json isn't touched and doesn't name
  // someone for a bill that was never sent.
  if (auto st = exchange::queueJob(box(dataDir), exchange::kBill, b.id, json::Value::raw(w.take())); !st) return st;
  changePosts(dataDir, [&](json::Value& posts) {
    json::Value e = json::Value::newObject();
    e.set("by", by);
    e.set("at", queuedAt);
    posts.set(b.id, std::move(e));
  });
  // Comes after the bill is queued, because the payment call sends nothing for a bill that is
  // neither in the outbox nor posted. A payment that came from QuickBooks isn't sent back to it.
  // The bill counts as queued whatever the payment call answers.
  if (b.paid && b.paid->by != "QuickBooks") (void)apQBQueuePayLocked(dataDir, b);
  return ok();
}

// The caller must hold apQBMu. The answer is a message for the user, and an empty one means either
// that the payment was queued or that there was nothing to send.
std::string apQBQueuePayLocked(const std::string& dataDir, const ApBill& b) {
  if (!b.paid || b.paid->by == "QuickBooks") return "";
  // A payment waits for its bill: the sync program holds it back until the bill is posted.
  if (resultStatus(dataDir, exchange::kBill, b.id) != "posted" && !inOutbox(dataDir, exchange::kBill, b.id)) return "";
  // A payment that was already accepted must not be sent twice. apQBUnpaid deletes this answer to
  // allow a new payment.
  if (resultStatus(dataDir, exchange::kBillPay, b.id) == "posted") return "";
  const ApPaid& p = *b.paid;
  const ApQBSettings s = apQBLoadSettings(dataDir);
  std::string kind = payKind(p.method);
  ApQBRef acct;
  // The account set for the method itself comes first. If there is none, every method except
  // "card" falls back to the one set for "check", so "ach" can do without its own. The bill's own
  // account, where allowed, replaces both.
  if (auto it = s.payFrom.find(p.method); it != s.payFrom.end()) acct = it->second;
  if (acct.empty() && kind == "check") {
    if (auto it = s.payFrom.find("check"); it != s.payFrom.end()) acct = it->second;
  }
  // The phones pay from the settings' accounts only; the bill's own account is the office's choice.
  if (!apField() && b.payFrom && (!b.payFrom->listID.empty() || !b.payFrom->fullName.empty())) {
    acct = {b.payFrom->listID, b.payFrom->fullName};
    // The type of the chosen account outweighs the method: a bill marked as paid by check from a
    // credit card account goes out as a card payment. Other account types leave the kind alone.
    if (b.payFrom->type == "CreditCard") kind = "card";
    if (b.payFrom->type == "Bank") kind = "check";
  }
  const std::string acctName = apQBAcct(dataDir);
  const std::string label(apLabel(apMethods(), p.method));
  // Tested only after all sources of an account were tried. The text follows the kind, asking for
  // a credit card or a bank account.
  if (acct.empty()) {
    return "The payment wasn't sent to " + acctName + ": pick " + (kind == "card" ? "a credit card" : "a bank") +
           " account for \"" + label + "\" in " + std::string(apSettingsPlace()) +
           ", then click 📗 Post the payment on the bill.";
  }
  std::string ref = p.ref;
  // Electronic and cash payments get a word in place of a number. A check without a number stays
  // blank, since there is no true value to fill in.
  if (ref.empty()) {
    if (p.method == "ach") ref = "ACH";
    if (p.method == "online") ref = "ONLINE";
    if (p.method == "auto") ref = "AUTO";
    if (p.method == "cash") ref = "CASH";
  }
  std::string memo(text::trimSpace(label + " " + p.note));
  if (!b.billNo.empty()) memo = std::string(text::trimSpace("Bill " + b.billNo + " · " + memo));
  json::Writer w;
  w.beginObject().member("id", b.id).member("kind", kind).member("method", p.method);
  w.key("account");
  writeJobRef(w, acct);
  w.member("refNumber", ref).member("txnDate", p.date).member("amount", exchange::qbDollars(b.amount)).member("memo", memo);
  w.endObject();
  if (auto st = exchange::queueJob(box(dataDir), exchange::kBillPay, b.id, json::Value::raw(w.take())); !st) {
    return "The payment wasn't sent to " + acctName + ": " + st.error().message();
  }
  return "";
}

// The form for callers that don't hold apQBMu; calling it with the lock held would block on
// itself.
std::string apQBPaid(const std::string& dataDir, const ApBill& b) {
  std::lock_guard hold(apQBMu());
  return apQBQueuePayLocked(dataDir, b);
}

// Called when a payment is taken off a bill. The returned text tells the user what is left to do
// in the accounting program; an empty one means nothing.
std::string apQBUnpaid(const std::string& dataDir, const ApBill& b) {
  std::lock_guard hold(apQBMu());
  // The outbox is looked at first: a job that is still there never went out, so deleting it undoes
  // the payment completely.
  if (removed(dataDir, "outbox/billpay-" + b.id + ".json")) return "";
  // A posted payment can't be undone from here. Its answer is deleted all the same, because
  // apQBQueuePayLocked refuses a new payment while that answer says "posted".
  if (resultStatus(dataDir, exchange::kBillPay, b.id) == "posted") {
    (void)removed(dataDir, "results/billpay-" + b.id + ".json");
    return "The payment is still in " + apQBAcct(dataDir) + " - delete it there (Vendors > Vendor Center > the bill payment).";
  }
  return "";
}

std::string apQBVoided(const std::string& dataDir, const ApBill& b) {
  std::lock_guard hold(apQBMu());
  if (removed(dataDir, "outbox/bill-" + b.id + ".json")) return "Taken back - it hadn't gone to " + apQBAcct(dataDir) + " yet.";
  // Unlike in apQBUnpaid the answer is kept, so the bill goes on showing as posted and can't be
  // queued again.
  if (resultStatus(dataDir, exchange::kBill, b.id) == "posted") {
    return "The bill is still in " + apQBAcct(dataDir) + " - void or delete it there.";
  }
  return "";
}

// Runs without a user waiting, so a bill that can't be posted is passed over silently. It holds
// the lock around apQBQueueBill, as that function requires.
void apQBAutoPost(const std::string& dataDir, const ApBill& b, const std::string& by) {
  if (b.void_ || b.amount < 1) return;
  std::lock_guard hold(apQBMu());
  const ApQBSettings s = apQBLoadSettings(dataDir);
  // The dates are compared as text, which gives the order of days only while both are written year
  // first with padded months and days. A bill dated on the start day itself is posted, and an
  // empty start sets no limit.
  if (!s.autoPost || (!s.start.empty() && b.date < s.start)) return;
  if (!apQBAccountFor(dataDir, b.category, s)) return;
  (void)apQBQueueBill(dataDir, b, by + " (posted automatically)");
}

// Drops only the note of who queued the bill and when; the outbox and the results aren't touched.
void apQBForget(const std::string& dataDir, const std::string& id) {
  changePosts(dataDir, [&](json::Value& posts) { posts.erase(id); });
}

// Returns how many bills it tried to change, which counts a bill that couldn't be read and a write
// that failed. A result above 0 therefore doesn't prove that anything was saved.
int apQBApplyPaid(const std::string& dataDir, const std::vector<ApBill>& bills) {
  int tried = 0;
  auto pays = readJSON(dataDir, "billpays.json");
  if (!pays || !pays->isObject() || pays->size() == 0) return tried;
  const std::string acct = apQBAcct(dataDir);
  for (const auto& seen : bills) {
    if (seen.void_) continue;
    const json::Value* e = pays->find(seen.id);
    if (e == nullptr || !e->isObject()) continue;
    const std::string s = e->memberText("status");
    // Read again with its revision: a change made meanwhile by another program is never passed over.
    auto cur = apReadRev(dataDir, seen.id);
    // Counted as tried, because billpays.json has an entry for this bill that couldn't be compared
    // with it.
    if (!cur) {
      ++tried;
      continue;
    }
    ApBill b = cur->bill;
    // Asked again on the fresh copy, since the bill may have been voided after the caller's list
    // was read.
    if (b.void_) continue;
    const std::string at = apNowUTC();
    // Only a payment that came from QuickBooks is taken off again; one entered by a person stays,
    // even when QuickBooks calls the bill unpaid or partly paid.
    if (b.paid && b.paid->by == "QuickBooks" && (s == "unpaid" || s == "partly paid")) {
      b.paid.reset();
      b.history.push_back({at, "QuickBooks", "The payment was taken off in " + acct + " - not paid again"});
    } else if (!b.paid && s == "paid" && !inOutbox(dataDir, exchange::kBillPay, b.id)) {
      // Reached only when no payment job for the bill is still waiting in the outbox. A missing or
      // unreadable date is replaced by today's.
      std::string date = e->memberTrimmed("paidDate");
      if (!apDay(date)) date = apDayText(apToday());
      const std::string ref(cutChars(text::trimSpace(e->memberText("ref")), 40));
      // The method is worked out from the payment: a type containing "CreditCard" means "card", a
      // reference that is empty or has a letter, like "ACH", means "ach", and one without letters,
      // like "1042", means "check".
      bool letters = false;
      for (char c : ref) letters = letters || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      std::string method = e->memberText("type").find("CreditCard") != std::string::npos ? "card"
                           : (ref.empty() || letters)                                   ? "ach"
                                                                                        : "check";
      // The name "QuickBooks" in this record is what the other functions test for, so that the
      // payment isn't queued back and can later be taken off automatically. Changing the spelling
      // here means changing it there.
      b.paid = ApPaid{date, method, ref, "Paid in " + acct, "QuickBooks", at};
      std::string note = "Paid in " + acct + " " + date + " - " + std::string(apLabel(apMethods(), method));
      if (!ref.empty()) note += " #" + ref;
      b.history.push_back({at, "QuickBooks", note});
    } else {
      // Bill and entry already agree, or the change isn't one to carry over, so nothing is written
      // and the bill isn't counted.
      continue;
    }
    // A lost write is skipped: the next list applies it again.
    ++tried;
    (void)apPutIf(dataDir, b, cur->rev);
  }
  return tried;
}

}  // namespace tessary::ap
