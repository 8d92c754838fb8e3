/*
 * Decodes, checks and stores bills and the changes made to them. decodeApIn turns the request body
 * into an ApIn; apSave validates it and writes a new or edited bill, while apMarkPaid, apTakeOff
 * and apVoid pass their rule and their posting hook to apChange. Both write paths hold the lock
 * from apMu and write against the revision they read, starting over from a fresh read when another
 * writer got in between. A stored change carries a history entry, and posting hooks run only after
 * the write has succeeded.
 */
#include "shared/ap/save.h"

#include <cstdio>

#include "shared/ap/apqb.h"
#include "shared/ap/scan.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"

namespace tessary::ap {

// A kind of its own, so a caller can tell this refusal from the others and send the bill again
// with dupOk set.
const ErrorKind ErrDuplicate{"duplicate bill"};

namespace {

// Attempts in all, the first one included, for each read-and-write loop below.
constexpr int kTries = 4;

// Trimmed before it is cut, so leading blanks don't use up the allowed length.
std::string trimCut(std::string_view s, std::size_t n) { return cutChars(text::trimSpace(s), n); }

// A missing or null member is fine and leaves `out` as it was; any other type than text refuses
// the request.
Status textIn(const json::Value& v, std::string_view key, std::string& out) {
  const json::Value* m = v.find(key);
  if (m == nullptr || m->isNull()) return ok();
  if (!m->isString()) return failMsg("bad request");
  out = m->str();
  return ok();
}

std::string whoOf(std::string_view by) {
  std::string who = trimCut(by, 80);
  return who.empty() ? "Zuriredu" : who;
}

// The label of an account for the change note.
std::string acctLabel(const std::optional<ApPayAcct>& a) { return a ? a->label() : ""; }

bool isRepeat(std::string_view r) {
  for (const auto& c : apRepeats()) {
    if (c.key == r) return true;
  }
  return false;
}

// The request checked and cleaned (steps 1 to 8): the refusal sentence, or the cleaned request.
Result<ApIn> checked(ApIn in) {
  in.vendor = trimCut(in.vendor, 120);
  in.billNo = trimCut(in.billNo, 40);
  in.po = trimCut(in.po, 40);
  in.memo = trimCut(in.memo, 500);
  in.category = trimCut(in.category, 60);
  if (in.vendor.empty()) return failMsg("Pick or type the vendor.");
  auto date = apDay(in.date);
  if (!date) return failMsg("Type the bill date.");
  // Amounts are in cents, so the range runs from 0.01 to 100,000,000.00.
  if (in.amount < 1 || in.amount > 10'000'000'000LL) return failMsg("Type the amount of the bill.");
  // Empty terms are allowed; otherwise the key must be in the list exactly.
  bool termKnown = in.terms.empty();
  for (const auto& t : termsList()) termKnown = termKnown || t.key == in.terms;
  if (!termKnown) return failMsg("Pick the terms.");
  in.dueDate = std::string(text::trimSpace(in.dueDate));
  if (!in.dueDate.empty()) {
    auto due = apDay(in.dueDate);
    if (!due) return failMsg("Type the due date.");
    if (*due < *date) return failMsg("The due date is before the bill date.");
    // A due date equal to what the terms give is stored as empty, which stands for "from the
    // terms". With 30-day terms, a bill of 2024-03-01 due 2024-03-31 loses its own due date; one
    // due 2024-04-05 keeps it.
    if (*due == *date + std::chrono::days(termOf(in.terms).days)) in.dueDate.clear();
  }
  in.payUrl = trimCut(in.payUrl, 500);
  if (!in.payUrl.empty()) {
    std::string low = lowerASCII(in.payUrl);
    if (!low.starts_with("http://") && !low.starts_with("https://")) in.payUrl = "https://" + in.payUrl;
    bool bad = in.payUrl.find_first_of(" \t\r\n\"<>") != std::string::npos || in.payUrl.size() <= 8 ||
               in.payUrl.find('.', 8) == std::string::npos;
    if (bad) return failMsg("The Pay online address doesn't look right - copy it from the browser's address bar.");
  }
  if (!in.repeat.empty() && !isRepeat(in.repeat)) return failMsg("Pick how often it repeats.");
  return in;
}

// Step 12: what differs between the stored bill and the request.
std::string changeNote(const ApBill& old, const ApIn& in, const std::optional<ApPayAcct>& payFrom) {
  // Must run before copyIn overwrites the stored values. Vendor, bill number, terms, PO and memo
  // aren't compared, so an edit of only those leaves the plain note "Changed".
  std::vector<std::string> items;
  if (old.amount != in.amount) items.push_back("amount " + apMoney(old.amount) + " → " + apMoney(in.amount));
  if (old.date != in.date) items.push_back("date " + old.date + " → " + in.date);
  if (old.category != in.category) items.push_back(in.category.empty() ? "no category" : "category " + in.category);
  if (old.dueDate != in.dueDate) items.push_back(in.dueDate.empty() ? "due date from the terms" : "due " + in.dueDate);
  if (old.autoDraft != in.autoDraft) items.push_back(in.autoDraft ? "auto drafted" : "not auto drafted");
  if (old.payUrl != in.payUrl) items.emplace_back("pay online address");
  if (old.repeat != in.repeat) {
    items.push_back(in.repeat.empty() ? "stopped repeating"
                                      : "repeats " + lowerASCII(apLabel(apRepeats(), in.repeat)));
  }
  // Accounts are compared by label, so a switch between two accounts with the same label isn't
  // noted.
  if (acctLabel(old.payFrom.optional()) != acctLabel(payFrom)) {
    items.push_back(payFrom ? "paid from " + payFrom->label() : "paid from: by how it's paid");
  }
  std::string note = "Changed";
  for (std::size_t i = 0; i < items.size(); ++i) note += (i == 0 ? ": " : ", ") + items[i];
  return note;
}

// Steps 14 to 16: the request's members onto the bill.
void copyIn(ApBill& b, const ApIn& in, const std::optional<ApPayAcct>& payFrom, bool fresh) {
  b.vendorId = trimCut(in.vendorId, 40);
  b.vendor = in.vendor;
  b.billNo = in.billNo;
  b.date = in.date;
  b.terms = in.terms;
  b.amount = in.amount;
  b.po = in.po;
  b.memo = in.memo;
  b.repeat = in.repeat;
  b.payUrl = in.payUrl;
  b.autoDraft = in.autoDraft;
  b.dueDate = in.dueDate;
  b.category = in.category;
  b.payFrom = payFrom;
  // An edit without a work order keeps the stored link together with its number and job; the three
  // change as one.
  if (fresh || !text::trimSpace(in.orderId).empty()) {
    b.orderId = trimCut(in.orderId, 40);
    b.orderNo = cutChars(in.orderNo, 20);
    b.job = cutChars(in.job, 120);
  }
  // The receipt link is set at creation only; an edit never touches it.
  if (fresh) b.receipt = trimCut(in.receipt, 40);
}

// The first save with a repeat names the series after the bill's own id. A bill that stops
// repeating keeps its series, so updateSeries can still carry the stop to the others.
void seriesOf(ApBill& b) {
  if (b.repeat.empty() || !b.series.empty()) return;
  b.series = apIdSeries(b.id);
}

// The values that bills of one series share. Comparing them as one tells apSave whether the series
// needs an update, and updateSeries which bills already agree.
struct Triple {
  std::string repeat, payUrl;
  bool autoDraft = false;
  bool operator==(const Triple&) const = default;
};
Triple tripleOf(const ApBill& b) { return {b.repeat, b.payUrl, b.autoDraft}; }

// Step 21: the other bills of the series take this bill's three values. False when one couldn't
// be written.
bool updateSeries(const std::string& dataDir, const ApBill& b, const ApAll& loaded, const std::string& who) {
  bool allWritten = true;
  const Triple t = tripleOf(b);
  // One of the series that can't be read keeps what it has.
  for (const auto& torn : loaded.unreadable) {
    // Only the id of an unreadable bill is known, so its series is worked out from that.
    if (apIdSeries(torn.id) == b.series) allWritten = false;
  }
  for (const auto& seen : loaded.bills) {
    // A bill belongs if it carries the series or if its own id is the series key. The bill just
    // saved is left out.
    if (seen.id == b.id || (seen.series != b.series && seen.id != b.series)) continue;
    if (tripleOf(seen) == t) continue;
    bool done = false;
    for (int i = 0; i < kTries && !done; ++i) {
      // The list was read before the save, so it only selects the bills; what gets changed is a
      // fresh copy with its revision.
      auto cur = apReadRev(dataDir, seen.id);
      if (!cur) break;
      ApBill o = cur->bill;
      // The fresh copy may already agree, and then nothing is written and no history entry is
      // added.
      if (tripleOf(o) == t) {
        done = true;
        break;
      }
      o.repeat = t.repeat;
      o.payUrl = t.payUrl;
      o.autoDraft = t.autoDraft;
      if (o.series.empty()) o.series = b.series;
      o.history.push_back({apNowUTC(), who, "Series changed on the " + b.date + " bill"});
      auto put = apPutIf(dataDir, o, cur->rev);
      if (put) done = true;
      else if (!put.error().is(ErrConflict)) break;
    }
    // A bill that couldn't be written is logged and the loop goes on, so one failure doesn't keep
    // the rest from changing.
    if (!done) {
      std::fprintf(stderr, "bill %s: the series change of %s wasn't written\n", seen.id.c_str(), b.id.c_str());
      allWritten = false;
    }
  }
  return allWritten;
}

// The posting hook's note added to the history entry just written; a lost race re-reads.
void amendNote(const std::string& dataDir, const ApHist& entry, std::string rev, const std::string& extra,
               ApBill& shown) {
  // A failure here is silent: the change itself is already stored and only the extra text is lost.
  for (int i = 0; i < kTries; ++i) {
    // The first try uses the bill and revision just written and saves a read; after a conflict the
    // bill is read again.
    auto cur = i == 0 ? Result<ApBillRev>(ApBillRev{shown, rev}) : apReadRev(dataDir, shown.id);
    if (!cur) return;
    ApBill b = cur->bill;
    bool found = false;
    // Searched from the newest entry back, because another writer may have added entries after
    // ours. If the entry is gone, there is nothing to amend.
    for (auto it = b.history.rbegin(); it != b.history.rend(); ++it) {
      if (it->at == entry.at && it->by == entry.by && it->note == entry.note) {
        it->note += " · " + extra;
        found = true;
        break;
      }
    }
    if (!found) return;
    auto put = apPutIf(dataDir, b, cur->rev);
    if (put) {
      // The caller returns this bill, so it must show the note as stored.
      shown = b;
      return;
    }
    if (!put.error().is(ErrConflict)) return;
  }
}

}  // namespace

Result<ApIn> decodeApIn(const json::Value& v) {
  if (!v.isObject()) return failMsg("bad request");
  ApIn in;
  // The phones' body has no pay-from, work-order or receipt members: sent ones are not read at all.
  if (!apField()) {
    for (auto [k, f] : {std::pair{"orderId", &in.orderId}, {"orderNo", &in.orderNo}, {"job", &in.job},
                        {"receipt", &in.receipt}}) {
      if (auto st = textIn(v, k, *f); !st) return fail(st.error());
    }
  }
  for (auto [k, f] : {std::pair{"id", &in.id}, {"vendorId", &in.vendorId}, {"vendor", &in.vendor},
                      {"billNo", &in.billNo}, {"date", &in.date}, {"terms", &in.terms}, {"dueDate", &in.dueDate},
                      {"scan", &in.scan}, {"po", &in.po}, {"category", &in.category}, {"memo", &in.memo},
                      {"repeat", &in.repeat}, {"payUrl", &in.payUrl}, {"by", &in.by}, {"method", &in.method},
                      {"ref", &in.ref}, {"note", &in.note}, {"reason", &in.reason}, {"name", &in.name}}) {
    if (auto st = textIn(v, k, *f); !st) return fail(st.error());
  }
  // A missing or null amount keeps the default of ApIn; whether the amount is acceptable is
  // decided later, in checked.
  if (const json::Value* a = v.find("amount"); a != nullptr && !a->isNull()) {
    auto c = a->isNumber() ? a->storedCents() : failMsg("bad request");
    if (!c) return failMsg("bad request");
    in.amount = *c;
  }
  for (auto [k, f] : {std::pair{"autoDraft", &in.autoDraft}, {"dupOk", &in.dupOk}}) {
    const json::Value* m = v.find(k);
    if (m == nullptr || m->isNull()) continue;
    if (!m->isBool()) return failMsg("bad request");
    *f = m->asBool();
  }
  // A stored value that is no account comes back as the app read it: no account is picked, and
  // the bill keeps what it has.
  if (const json::Value* p = v.find("payFrom"); p != nullptr && p->isObject() && !apField()) {
    // Once payFrom is an object, a member of the wrong type refuses the whole request, unlike a
    // payFrom that isn't an object.
    ApPayAcct a;
    for (auto [k, f] : {std::pair{"listID", &a.listID}, {"fullName", &a.fullName}, {"type", &a.type}, {"name", &a.name}}) {
      if (auto st = textIn(*p, k, *f); !st) return fail(st.error());
    }
    in.payFrom = a;
  }
  return in;
}

// An empty id means a new bill, any other an edit. The request is checked before the lock is
// taken, so a refused one holds nobody up.
Result<ApSaved> apSave(const std::string& dataDir, const ApIn& sent) {
  auto ck = checked(sent);
  if (!ck) return fail(ck.error());
  const ApIn& in = *ck;
  // Held until the last series write, so no other apSave or apChange can slip in between the
  // duplicate test and the write that relies on it.
  std::lock_guard hold(apMu());
  // Without the list neither the duplicate test nor the series update can be done.
  auto listed = apListBills(dataDir);
  if (!listed) return fail(listed.error());
  const ApAll& loaded = **listed;
  if (!in.billNo.empty() && !in.dupOk) {
    for (const auto& o : loaded.bills) {
      // The bill itself and voided bills don't count, so the number of a voided bill can be used
      // again. Number and vendor must both match, ignoring case.
      if (o.id == in.id || o.void_ || !eqFold(o.billNo, in.billNo) || !eqFold(o.vendor, in.vendor)) continue;
      return fail(ErrDuplicate, o.vendor + " bill # " + o.billNo + " is already on file (" + o.date + ", " +
                                    apMoney(o.amount) + ").");
    }
  }
  const std::string who = whoOf(in.by);
  std::optional<ApPayAcct> payFrom = in.payFrom ? apCleanPayAcct(*in.payFrom) : std::nullopt;
  const bool fresh = in.id.empty();
  // The phones send no pay-from account, work-order or receipt link: a bill keeps the office's.
  ApIn own = in;
  if (apField()) {
    own.orderId.clear();
    own.orderNo.clear();
    own.job.clear();
    own.receipt.clear();
    payFrom.reset();
  }
  // Unset means the scan hasn't been moved yet; an empty kind means it was handled but leaves the
  // bill's file as it is.
  std::optional<std::string> attached;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // Built anew on each attempt from what is stored now, so a lost race doesn't overwrite the
    // other writer's change.
    ApBill b;
    std::string rev;
    std::string note;
    Triple before;
    if (!fresh) {
      auto cur = apReadRev(dataDir, in.id);
      if (!cur) return fail(cur.error());
      b = std::move(cur->bill);
      rev = cur->rev;
      if (b.void_) return failMsg("That bill is voided.");
      // Taken from the stored bill before changeNote runs, so an edit from a phone neither changes
      // the account nor notes a change of it.
      if (apField()) payFrom = b.payFrom.optional();
      note = changeNote(b, in, payFrom);
      // Kept from before copyIn, to see after the write whether the shared values changed.
      before = tripleOf(b);
    } else {
      b.id = apNewID();
      b.created = apNowUTC();
      b.by = who;
      note = "Entered: " + apMoney(in.amount);
      if (!in.category.empty()) note += " · " + in.category;
    }
    copyIn(b, own, payFrom, fresh);
    // The scan moves once; a save read again after a lost race keeps the kind it moved as.
    if (!in.scan.empty() && !attached) {
      auto kind = apAttachScan(dataDir, b.id, in.scan);
      if (!kind) return fail(kind.error());
      attached = *kind;
    }
    if (attached && !attached->empty()) {
      b.file = *attached;
      note += " · invoice saved with it";
    }
    // Needs the repeat that copyIn has just set, and must come before the write so the series is
    // stored with the bill.
    seriesOf(b);
    b.history.push_back({apNowUTC(), who, note});
    auto put = apPutIf(dataDir, b, rev);
    if (!put) {
      // A new bill isn't retried: the next attempt would draw another id, while the scan is
      // already attached under this one.
      if (put.error().is(ErrConflict) && !fresh) continue;
      return fail(put.error());
    }
    ApSaved out{b, ""};
    if (fresh) apQBAutoPost(dataDir, b, who);
    // The bill is stored by now, so a series that couldn't be fully updated is reported beside the
    // saved bill, not as a failed save.
    if (!fresh && !b.series.empty() && tripleOf(b) != before && !updateSeries(dataDir, b, loaded, who)) {
      out.seriesError = "The other bills of the series couldn't all be changed - open them and check Repeats.";
    }
    return out;
  }
  return fail(ErrBusy, kApBusy);
}

// `change` edits the bill it is given and returns the history note, or an error that stops
// everything before a write. It can run up to four times, on a newly read bill each time, so it
// must not have effects outside that bill.
Result<ApBill> apChange(const std::string& dataDir, const std::string& id, const std::string& by,
                        const ApChangeFn& change, const ApAfterFn& after) {
  std::lock_guard hold(apMu());
  const std::string who = whoOf(by);
  for (int attempt = 0; attempt < kTries; ++attempt) {
    auto cur = apReadRev(dataDir, id);
    if (!cur) return fail(cur.error());
    ApBill b = std::move(cur->bill);
    auto note = change(b);
    if (!note) return fail(note.error());
    // Kept as a value, because amendNote finds the entry again by its time, name and note.
    const ApHist entry{apNowUTC(), who, *note};
    b.history.push_back(entry);
    auto put = apPutIf(dataDir, b, cur->rev);
    if (!put) {
      if (put.error().is(ErrConflict)) continue;
      return fail(put.error());
    }
    // The posting hooks run once the change is stored, so a job is never there for a change
    // that didn't happen.
    if (after) {
      // The hook's text goes in with a second write; an empty text means there is nothing to add.
      if (std::string extra = after(b); !extra.empty()) amendNote(dataDir, entry, *put, extra, b);
    }
    return b;
  }
  return fail(ErrBusy, kApBusy);
}

Result<ApBill> apMarkPaid(const std::string& dataDir, const ApIn& in) {
  return apChange(
      dataDir, in.id, in.by,
      [&](ApBill& b) -> Result<std::string> {
        if (b.void_) return failMsg("That bill is voided.");
        bool known = false;
        for (const auto& m : apMethods()) known = known || m.key == in.method;
        if (!known) return failMsg("Pick how it was paid.");
        if (!apDay(in.date)) return failMsg("Type the date it was paid.");
        // Trimmed before the comparison, so blanks around the marker can't hide it. apTakeOff
        // refuses payments that carry the marker, so a typed name must not equal it. A blank name
        // stays blank here, while the history entry gets the fallback from whoOf.
        std::string by = trimCut(in.by, 80);
        // Only the accounting software's payment check writes the marker.
        if (by == "QuickBooks") by = "QuickBooks (dispatch)";
        b.paid = ApPaid{in.date, in.method, trimCut(in.ref, 40), trimCut(in.note, 300), by, apNowUTC()};
        std::string note = "Paid " + in.date + " - " + std::string(apLabel(apMethods(), in.method));
        if (!b.paid->ref.empty()) note += " #" + b.paid->ref;
        return note;
      },
      [&](const ApBill& b) { return apQBPaid(dataDir, b); });
}

Result<ApBill> apTakeOff(const std::string& dataDir, const ApIn& in) {
  return apChange(
      dataDir, in.id, in.by,
      [&](ApBill& b) -> Result<std::string> {
        if (!b.paid) return failMsg("That bill isn't marked paid.");
        // A payment written by the payment check can't be undone here, so the message sends the
        // user to where it was made.
        if (b.paid->by == "QuickBooks") {
          const std::string name = apQBAcct(dataDir);
          return failMsg("It was paid in " + name + " - take the payment off in " + name +
                         "; it shows here as not paid within 15 minutes.");
        }
        // Composed before the reset below, since it quotes the payment that is about to go.
        std::string note = "Payment taken off (was " + b.paid->date + " - " +
                           std::string(apLabel(apMethods(), b.paid->method)) + ")";
        if (std::string r = trimCut(in.reason, 200); !r.empty()) note += ": " + r;
        b.paid.reset();
        return note;
      },
      [&](const ApBill& b) { return apQBUnpaid(dataDir, b); });
}

Result<ApBill> apVoid(const std::string& dataDir, const ApIn& in) {
  return apChange(
      dataDir, in.id, in.by,
      [&](ApBill& b) -> Result<std::string> {
        if (b.void_) return failMsg("That bill is already voided.");
        // Together with the voided test in apMarkPaid, this keeps a bill from being paid and
        // voided at once.
        if (b.paid) return failMsg("Take the payment off first - that bill is marked paid.");
        b.void_ = true;
        b.voidReason = trimCut(in.reason, 200);
        return "Voided: " + b.voidReason;
      },
      [&](const ApBill& b) { return apQBVoided(dataDir, b); });
}

}  // namespace tessary::ap
