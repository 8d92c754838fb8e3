/*
 * Carries the state of quotes over to work orders in the shared data folder. A pass first repairs
 * quotes tied to the wrong order, then parks the orders of sent quotes until the customer answers,
 * then releases or makes an order for each accepted quote that is due. Progress is kept in the
 * records themselves: quoteAutoLane and quoteReleased on an order, autoWO on a quote, so a pass
 * that was cut off is picked up by the next one. Order changes run under writeMu, and quotes are
 * written back against the revision they were read at.
 */
#include "field/source/quoteauto.h"

#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/orderrec.h"
#include "field/source/surveyquotes.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/custrules/custrules.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

using quotes::quoteOrderID;

// Rounds a quote write gets when the record keeps changing underneath it; each round reads the
// quote afresh.
constexpr int kTries = 4;
constexpr const char* kOrderGone = "That work order isn't on file any more.";

void logLine(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Text that doesn't parse and JSON that isn't an object both come back empty, so callers can use
// members without checking the type again.
std::optional<json::Value> decode(std::string_view data) {
  auto v = json::parse(data);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// The document and its revision come from the same read. Handing that revision to qPutIf is what
// lets a write made in between show up as ErrConflict instead of being overwritten.
std::optional<std::pair<json::Value, std::string>> readQuote(const std::string& dir, const std::string& id) {
  auto stored = store::GetRev(dir, store::Quotes, id);
  if (!stored) return std::nullopt;
  auto q = decode(stored->first);
  if (!q) return std::nullopt;
  return std::pair{std::move(*q), stored->second};
}

// A null autoWO counts as none, so such a quote is still open to the loop.
bool hasAutoWO(const json::Value& q) {
  const json::Value* a = q.find("autoWO");
  return a != nullptr && !a->isNull();
}

// Orders store this value as quoteId, quoteAutoLane and quoteReleased, so the methods that compare
// those members must derive it the same way.
std::string quoteIdOf(const json::Value& q, const std::string& recId) {
  std::string id = q.memberText("id");
  return id.empty() ? recId : id;
}

std::string quoteNumber(const json::Value& q, const std::string& recId) {
  std::string no = q.memberText("no");
  return no.empty() ? quoteIdOf(q, recId) : no;
}

std::string numberOf(const json::Value& order, const std::string& id) {
  std::string no = orderNo(order);
  return no.empty() ? id : no;
}

// The id's form is checked before it is looked up, since it comes out of another record's text.
bool onFile(const std::string& dir, const std::string& id) {
  return quoteOrderID(id) && !store::RevOf(dir, store::Orders, id).empty();
}

// The quoteWait flag alone isn't enough: with a technician's name or the shop flag set, somebody
// has the order and it no longer counts as waiting. A tech made only of spaces counts as nobody.
bool onQuotes(const json::Value& order) {
  const json::Value& tech = order["tech"];
  bool noTech = !tech.isString() || text::trimSpace(tech.str()).empty();
  return order["quoteWait"].isBool() && order["quoteWait"].asBool() && noTech && !order.memberBool("bitwell");
}

// The number of an order as just written, else as stored, else its id.
std::string writtenNumber(const std::string& dir, const std::string& id, const Result<store::Written>& w) {
  // The text just written is used first, which spares a second read; after a refusal or failure
  // the stored order still gives its number.
  if (w) {
    if (auto o = decode(w->data)) return numberOf(*o, id);
  }
  if (auto o = store::GetMap(dir, store::Orders, id)) return numberOf(*o, id);
  return id;
}

void pushHistory(json::Value& rec, std::string_view at, std::string_view by, std::string_view status,
                 std::string_view note) {
  histAppend(rec, histEntry(at, by, status, note));
}

// Update callbacks return this when the order doesn't qualify. The separate error code lets
// quoteAutoOne tell that outcome, which is final, from a storage failure, which it leaves for the
// next pass.
Status refuse() { return fail(ErrRefused, "refused"); }

struct Made {
  std::string id, no;
};

// The work order this loop made for the quote, when one is on file: the order is written before
// the quote, so a pass cut off in between (a failed write, a crash) left it there, and the next
// pass finishes with it instead of making a second one. Made orders carry the quote as both
// `quoteId` and `quoteReleased`.
// A listing that fails is an error: the pass can't tell, so it makes nothing.
Result<std::optional<Made>> madeFor(const std::string& dir, const std::string& qid) {
  auto list = store::List(dir, store::Orders);
  if (!list) return fail(list.error());
  for (const store::Rec& rec : *list) {
    // Cheap test first: most orders never name this quote.
    if (rec.Data.find(qid) == std::string::npos) continue;
    auto o = decode(rec.Data);
    // The text search above also hits longer ids and passing mentions, such as Q-1 inside Q-12, so
    // both members must equal the id exactly.
    if (!o || o->memberText("quoteId") != qid || o->memberText("quoteReleased") != qid) continue;
    return std::optional<Made>(Made{rec.ID, numberOf(*o, rec.ID)});
  }
  return std::optional<Made>();
}

// Only builds the document; quoteAutoOne saves it. acceptText must begin with "Quote ", the number
// and a space, because that prefix is cut off by length further down.
json::Value newOrderFor(const std::string& dir, const json::Value& q, const NewOrderID& nid, const std::string& qid,
                        const std::string& qno, const std::string& acceptText, const std::string& acceptedAt,
                        const std::string& now) {
  json::Value o = json::Value::newObject();
  o.set("id", nid.id);
  o.set("no", nid.no);
  o.set("status", "new");
  o.set("type", "");
  o.set("priority", "normal");
  std::string sys = q.memberText("systemId");
  o.set("systemId", sys);
  const json::Value& qc = q["cust"];
  json::Value cust = json::Value::newObject();
  // Customer details are copied only when the quote names no system; otherwise cust stays an empty
  // object and newCust is false. Empty fields are left out.
  if (sys.empty() && qc.isObject()) {
    for (std::string_view k : {"name", "site", "contact", "phone", "email", "addr1", "addr2", "city", "state", "zip"}) {
      if (std::string v = qc.memberText(k); !v.empty()) cust.set(k, v);
    }
  }
  o.set("cust", std::move(cust));
  o.set("newCust", sys.empty());
  json::Value caller = json::Value::newObject();
  std::string name = qc.memberText("contact");
  if (name.empty()) name = q["online"].memberText("name");
  caller.set("name", name);
  caller.set("phone", qc.memberText("phone"));
  caller.set("title", "");
  o.set("caller", std::move(caller));
  o.set("verified", false);
  o.set("verifyNote", "");
  o.set("keys", json::Value::newArray());
  o.set("delivery", "Customer pickup");
  for (std::string_view k : {"due", "window", "tech", "po"}) o.set(k, "");
  o.set("notes", std::string(text::trimSpace(q.memberText("title"))));
  // With number 1042, "Quote 1042 accepted by Ann" loses its first 11 characters and leaves
  // "accepted by Ann", so the history line doesn't name the quote twice.
  std::string tail = acceptText.substr(std::string("Quote " + qno + " ").size());
  pushHistory(o, now, kByAccepted, "new",
              "Work order made by itself from quote " + qno + " - " + tail + "; unassigned, ready to schedule");
  o.set("created", now);
  o.set("updated", now);
  o.set("takenBy", "Quote " + qno + " accepted");
  // madeFor recognises the order by quoteId and quoteReleased together. Without either one, a pass
  // cut off before the quote was written would be followed by a second work order.
  o.set("quoteId", qid);
  o.set("quoteReleased", qid);
  o.set("quoteLinked", true);
  o.set("quoteAcceptedAt", acceptedAt);
  if (const json::Value& s = q["sales"]; s.isArray() && s.size() > 0) o.set("sales", s);
  if (!sys.empty()) {
    if (std::string t = custrules::systemCustType(dir, sys); !t.empty()) o.set("custType", t);
  }
  return o;
}

}  // namespace

// Returns the latest "accepted" time in the history, whatever order the entries stand in, else the
// quote's updated time, which may be empty. Times are compared as text, which matches time order
// only while they share one UTC format.
std::string quoteAcceptedAt(const json::Value& quote) {
  std::string best;
  if (const json::Value& h = quote["history"]; h.isArray()) {
    for (const json::Value& e : h.array()) {
      if (!e.isObject() || e.memberText("status") != "accepted") continue;
      if (std::string at = e.memberText("at"); at > best) best = at;
    }
  }
  if (best.empty()) best = quote.memberText("updated");
  return best;
}

// Gives the moment from which acceptances count; older ones are left alone. A missing file, or one
// without a since, starts the count now. An unreadable file gives nothing and so halts the
// accepted-quote step, because a new start would shut out quotes accepted before it.
std::optional<std::string> quoteAutoSince(const std::string& dataDir) {
  std::string path = dataDir + "/zuriredu/quoteauto.json";
  auto bytes = store::Read(path);
  if (bytes) {
    auto v = decode(*bytes);
    if (!v) {
      logLine("quotes: zuriredu/quoteauto.json can't be read - accepted quotes wait until it is fixed");
      return std::nullopt;
    }
    if (std::string since = v->memberText("since"); !since.empty()) return since;
  } else if (!bytes.error().is(ErrNotFound)) {
    logLine("quotes: zuriredu/quoteauto.json can't be read (" + bytes.error().message() +
            ") - accepted quotes wait until it is fixed");
    return std::nullopt;
  }
  std::string now = records::qNow();
  json::Value doc = json::Value::newObject();
  doc.set("since", now);
  if (auto enc = store::EncodeJSON(doc)) (void)store::WriteAtomic(path, *enc, "");
  return now;
}

// Every failure gives an empty string: a malformed survey id, no such survey, or no usable order
// id in it. The order itself isn't looked up here, so callers test it with onFile.
std::string quoteSurveyOrder(const std::string& dataDir, std::string_view surveyId) {
  std::string sid(surveyId);
  if (!quoteOrderID(sid)) return "";
  auto s = store::GetMap(dataDir, store::Surveys, sid);
  if (!s) return "";
  std::string oid = s->memberText("orderId");
  return quoteOrderID(oid) ? oid : "";
}

// Parks an order while its quote is out. An order scheduled for Ann gets a quoteHold with tech Ann
// and status scheduled, then loses its technician, goes back to "new" and has quoteWait set. True
// means the order was written, which includes one that was already waiting and only got its mark.
bool quoteHoldOne(const std::string& dataDir, const std::string& orderId, const std::string& quoteId,
                  const std::string& quoteNo) {
  std::lock_guard lock(writeMu());
  auto w = store::Update(dataDir, store::Orders, orderId, kOrderGone, kWriterTag, [&](json::Value& o) -> Status {
    // Either mark means this quote has already had its effect. Without the test, an order that
    // someone took off the waiting list, or that an acceptance released, would be parked again on
    // the next pass.
    if (o.memberText("quoteAutoLane") == quoteId || o.memberText("quoteReleased") == quoteId) return refuse();
    if (onQuotes(o)) {
      o.set("quoteAutoLane", quoteId);
      return {};
    }
    std::string status = o.memberText("status");
    if (status != "new" && status != "scheduled" && status != "hold" && status != "dispatched") return refuse();
    std::string holder(text::trimSpace(o.memberText("tech")));
    bool shop = o.memberBool("bitwell");
    // The holder is saved before the members are cleared below. When nobody holds the order, an
    // older quoteHold is removed so that it can't be taken for the present one.
    if (!holder.empty() || shop) {
      json::Value hold = json::Value::newObject();
      hold.set("tech", holder);
      hold.set("shop", shop);
      hold.set("status", status);
      if (const json::Value& more = o["moreTechs"]; more.isArray() && more.size() > 0) hold.set("more", more);
      o.set("quoteHold", std::move(hold));
      if (holder.empty()) holder = "the key shop";
    } else {
      o.erase("quoteHold");
    }
    o.set("tech", "");
    o.set("bitwell", false);
    o.set("quoteWait", true);
    o.erase("moreTechs");
    // Only these two statuses fall back to "new"; an order on "hold" keeps its status while it
    // waits.
    if (status == "dispatched" || status == "scheduled") o.set("status", "new");
    o.set("quoteAutoLane", quoteId);
    std::string now = records::qNow();
    std::string note = "Quote " + quoteNo + " sent to the customer - moved to Quotes, waiting to hear back";
    if (!holder.empty()) note += " (taken off " + holder + ")";
    pushHistory(o, now, kBySent, o.memberText("status"), note);
    o.set("updated", now);
    return {};
  });
  return w.has_value();
}

void quoteHoldOnce(const std::string& dataDir) {
  auto list = store::List(dataDir, store::Quotes);
  if (!list) return;
  for (const store::Rec& rec : *list) {
    auto q = decode(rec.Data);
    if (!q || q->memberText("status") != "sent") continue;
    std::string qid = quoteIdOf(*q, rec.ID);
    std::string from = q->memberText("fromOrder"), linked = q->memberText("orderId");
    // A quote that came from a survey and names no order gets the survey's order written into it
    // first. The link is looked for only when both order members are empty.
    if (std::string sv = q->memberText("fromSurvey"); from.empty() && linked.empty() && !sv.empty()) {
      std::string so = quoteSurveyOrder(dataDir, sv);
      if (!so.empty() && onFile(dataDir, so)) {
        std::lock_guard lock(quotes::quoteMu());
        for (int i = 0; i < kTries; ++i) {
          auto again = readQuote(dataDir, rec.ID);
          // Someone may have linked an order since the listing was read; that link wins and
          // nothing is written.
          if (!again || !again->first.memberText("fromOrder").empty() ||
              !again->first.memberText("orderId").empty())
            break;
          again->first.set("fromOrder", so);
          auto put = records::qPutIf(dataDir, store::Quotes, rec.ID, again->first, again->second);
          // Set only once the link is stored, so an order isn't parked for a quote that doesn't
          // point to it.
          if (put) from = so;
          if (put || !put.error().is(ErrConflict)) break;
        }
      }
    }
    // fromOrder comes before orderId, and the first one on file is the only one tried, even if
    // quoteHoldOne then refuses it. quoteMu has been released by now, so it isn't held while
    // writeMu is taken.
    for (const std::string& oid : {from, linked}) {
      if (oid.empty() || !onFile(dataDir, oid)) continue;
      quoteHoldOne(dataDir, oid, qid, quoteNumber(*q, rec.ID));
      break;
    }
  }
}

// Settles one accepted quote: its own order is released if it is on file, otherwise a new one is
// made, and the outcome goes into autoWO. The order is written before the quote, and each early
// return leaves autoWO unset so that a later pass tries again.
void quoteAutoOne(const std::string& dataDir, const std::string& recId, const QuoteWrite& write) {
  std::unique_lock wlock(writeMu());
  // The quote's record lock keeps every other program's loop off this quote until it is written,
  // so one acceptance makes one work order however many loops run on the folder.
  auto held = store::Lock(dataDir, store::Quotes, recId);
  if (!held) return;
  auto read = readQuote(dataDir, recId);
  if (!read) return;
  const json::Value& q = read->first;
  // The caller chose this quote from a listing read before the lock was taken, so another loop may
  // have settled it since.
  if (q.memberText("status") != "accepted" || hasAutoWO(q)) return;
  std::string qid = quoteIdOf(q, recId), qno = quoteNumber(q, recId);
  std::string acceptText = "Quote " + qno + " accepted";
  if (std::string who = q["online"].memberText("name"); !who.empty()) acceptText += " by " + who;
  std::string acceptedAt = quoteAcceptedAt(q);
  // The order is looked for in fromOrder, then orderId, then the survey. setFrom is filled only in
  // the survey case, because only then does the quote still lack the link.
  std::string woId = q.memberText("fromOrder"), setFrom;
  if (woId.empty()) woId = q.memberText("orderId");
  if (std::string sv = q.memberText("fromSurvey"); woId.empty() && !sv.empty()) {
    if (std::string so = quoteSurveyOrder(dataDir, sv); !so.empty() && onFile(dataDir, so)) woId = setFrom = so;
  }
  json::Value result = json::Value::newObject();
  result.set("at", records::qNow());
  std::string note, linkId, linkNo;
  bool linkAlways = false;
  std::optional<Made> made;
  if (onFile(dataDir, woId)) {
    auto w = store::Update(dataDir, store::Orders, woId, kOrderGone, kWriterTag, [&](json::Value& o) -> Status {
      std::string status = o.memberText("status");
      // An order that is assigned, closed or no longer waiting is left as it is. The quote still
      // gets autoWO with moved false, so it isn't taken up again on each pass.
      if (!onQuotes(o) || status == "done" || status == "cancel") return refuse();
      o.erase("quoteWait");
      o.erase("quoteHold");
      o.set("quoteId", qid);
      o.set("quoteLinked", true);
      o.set("quoteReleased", qid);
      o.set("quoteAcceptedAt", acceptedAt);
      std::string now = records::qNow();
      pushHistory(o, now, kByAccepted, status,
                  acceptText + " - off Waiting on quote response, unassigned and ready to schedule");
      o.set("updated", now);
      return {};
    });
    // Anything but a refusal or a vanished order is tried again on the next pass.
    if (!w && !w.error().is(ErrRefused) && !w.error().is(ErrNotFound)) return;
    linkId = woId;
    linkNo = writtenNumber(dataDir, woId, w);
    result.set("order", woId);
    result.set("moved", w.has_value());
    if (w) note = "Work order #" + linkNo + " moved to Unassigned work orders by itself";
  } else {
    auto found = madeFor(dataDir, qid);
    if (!found) return;
    made = *found;
    // An order left by an interrupted pass is taken over here, and a new number is drawn only when
    // there is none.
    if (!made) {
      auto nid = nextOrderID(dataDir);
      if (!nid) return;
      std::string now = records::qNow();
      auto saved = writeNewOrder(dataDir, nid->id, newOrderFor(dataDir, q, *nid, qid, qno, acceptText, acceptedAt, now));
      if (saved.status != 200) return;
      made = Made{nid->id, nid->no};
    }
    linkId = made->id;
    linkNo = made->no;
    // An orderId still on the quote points to an order that isn't on file, so the new one must
    // replace it. In the other branch the link is filled in only where it is empty.
    linkAlways = true;
    result.set("order", made->id);
    result.set("made", true);
    note = "Work order #" + made->no + " made by itself - in Unassigned work orders";
  }
  // The orders are finished, so their mutex is let go. The record lock in held lasts until the
  // function returns and still covers the quote write.
  wlock.unlock();

  // Re-read and re-apply: only the loop's own members change, so an edit made meanwhile stays.
  for (int i = 0; i < kTries; ++i) {
    auto again = readQuote(dataDir, recId);
    if (!again || again->first.memberText("status") != "accepted" || hasAutoWO(again->first)) break;
    json::Value& rec = again->first;
    if (!setFrom.empty() && rec.memberText("fromOrder").empty()) rec.set("fromOrder", setFrom);
    if (linkAlways || rec.memberText("orderId").empty()) {
      rec.set("orderId", linkId);
      rec.set("orderNo", linkNo);
    }
    rec.set("autoWO", result);
    if (!note.empty()) pushHistory(rec, records::qNow(), kByAccepted, "accepted", note);
    bool ok = false, conflict = false;
    // A caller's own write gets a single attempt: conflict stays false, so the loop returns
    // whatever it answers. Only the qPutIf path goes round again, and only on a conflict.
    if (write) {
      ok = write(dataDir, recId, rec, again->second);
    } else {
      auto put = records::qPutIf(dataDir, store::Quotes, recId, rec, again->second);
      ok = put.has_value();
      conflict = !ok && put.error().is(ErrConflict);
    }
    if (ok || !conflict) return;
  }
}

void quoteAutoOnce(const std::string& dataDir) {
  auto since = quoteAutoSince(dataDir);
  if (!since) return;
  auto list = store::List(dataDir, store::Quotes);
  if (!list) return;
  // An acceptance must be at least 20 seconds old. At 12:00:30 the cutoff is 12:00:10, so one from
  // 12:00:05 is handled and one from 12:00:15 waits for a later pass. When the start time was
  // first set in this same pass, nothing qualifies yet.
  std::string cutoff = timefmt::formatUtcMillis(tessary::now() - std::chrono::seconds(20));
  for (const store::Rec& rec : *list) {
    auto q = decode(rec.Data);
    if (!q || q->memberText("status") != "accepted" || hasAutoWO(*q)) continue;
    std::string at = quoteAcceptedAt(*q);
    if (!at.empty() && at >= *since && at <= cutoff) quoteAutoOne(dataDir, rec.ID);
  }
}

// For a quote that got a new order although its survey already had one. The survey's order becomes
// the quote's order, the made one is cancelled if nobody has worked on it, and the quote is
// relinked last, since its note needs both numbers and the outcome.
void quoteSurveyRepairOne(const std::string& dataDir, const std::string& recId, const std::string& surveyOrder,
                          const std::string& madeOrder) {
  auto read = readQuote(dataDir, recId);
  if (!read) return;
  const json::Value& q = read->first;
  std::string qid = q.memberText("id"), qno = quoteNumber(q, recId), acceptedAt = quoteAcceptedAt(q);
  std::string soNo, madeNo;
  bool cancelled = false, hadMade = false;
  {
    std::lock_guard lock(writeMu());
    auto w = store::Update(dataDir, store::Orders, surveyOrder, kOrderGone, kWriterTag, [&](json::Value& o) -> Status {
      std::string status = o.memberText("status");
      if (status == "done" || status == "cancel") return refuse();
      std::string now = records::qNow();
      if (onQuotes(o)) {
        o.erase("quoteWait");
        o.erase("quoteHold");
        o.set("quoteReleased", qid);
        o.set("quoteAcceptedAt", acceptedAt);
        pushHistory(o, now, kByAccepted, status,
                    "Quote " + qno + " accepted - off Waiting on quote response, unassigned and ready to schedule");
      }
      o.set("quoteId", qid);
      o.set("quoteLinked", true);
      o.set("updated", now);
      return {};
    });
    // The id stands in for the number when the update was refused or failed. A closed survey order
    // is such a case, and the quote is linked to it all the same.
    soNo = surveyOrder;
    if (w) {
      if (auto o = decode(w->data)) soNo = numberOf(*o, surveyOrder);
    }
    if (!madeOrder.empty() && onFile(dataDir, madeOrder)) {
      hadMade = true;
      auto m = store::Update(dataDir, store::Orders, madeOrder, kOrderGone, kWriterTag, [&](json::Value& o) -> Status {
        std::string now = records::qNow();
        const json::Value& h = o["history"];
        // Untouched means still new, unassigned, without an invoice and with at most one history
        // entry, the one newOrderFor wrote. A second entry is taken as work done, and the order
        // then only gets a note.
        bool untouched = o.memberText("status") == "new" && text::trimSpace(o.memberText("tech")).empty() &&
                         !o.memberBool("bitwell") && (!h.isArray() || h.size() <= 1) && o.find("invoice") == nullptr;
        cancelled = untouched;
        if (untouched) {
          o.set("status", "cancel");
          // With these gone, madeFor can't match the cancelled order to the quote again.
          for (std::string_view k : {"quoteId", "quoteLinked", "quoteReleased"}) o.erase(k);
          pushHistory(o, now, kByAccepted, "cancel",
                      "Cancelled by itself - made by mistake for quote " + qno + "; its work order is #" + soNo +
                          " (the survey's)");
        } else {
          pushHistory(o, now, kByAccepted, o.memberText("status"),
                      "Made by mistake for quote " + qno + " - its work order is #" + soNo +
                          " (the survey's). Not cancelled because it's been worked on - the office can cancel it.");
        }
        o.set("updated", now);
        return {};
      });
      // The callback set the flag before the write was known to succeed; after a failure the
      // quote's note must not say the order was cancelled.
      if (!m) cancelled = false;
      madeNo = madeOrder;
      if (m) {
        if (auto o = decode(m->data)) madeNo = numberOf(*o, madeOrder);
      }
    }
  }
  std::string note = "Linked to work order #" + soNo + " (the survey's)";
  if (hadMade) {
    note += cancelled ? "; #" + madeNo + " (made by mistake) cancelled"
                      : "; #" + madeNo + " was made by mistake - cancel it if it isn't needed";
  }
  std::lock_guard lock(quotes::quoteMu());
  for (int i = 0; i < kTries; ++i) {
    auto again = readQuote(dataDir, recId);
    if (!again) return;
    json::Value& rec = again->first;
    std::string now = records::qNow();
    json::Value* auto_ = rec.find("autoWO");
    // The repaired mark keeps quoteSurveyRepair from choosing this quote again; fromOrder, filled
    // below, rules it out as well.
    if (auto_ != nullptr && auto_->isObject()) {
      auto_->set("repaired", now);
    } else {
      // The loop's record went missing meanwhile: written again, so the repair runs once.
      json::Value a = json::Value::newObject();
      a.set("order", madeOrder);
      a.set("made", true);
      a.set("repaired", now);
      rec.set("autoWO", std::move(a));
    }
    rec.set("fromOrder", surveyOrder);
    rec.set("orderId", surveyOrder);
    rec.set("orderNo", soNo);
    pushHistory(rec, now, kByAccepted, "accepted", note);
    auto put = records::qPutIf(dataDir, store::Quotes, recId, rec, again->second);
    if (put || !put.error().is(ErrConflict)) return;
  }
}

void quoteSurveyRepair(const std::string& dataDir) {
  auto list = store::List(dataDir, store::Quotes);
  if (!list) return;
  for (const store::Rec& rec : *list) {
    auto q = decode(rec.Data);
    if (!q || q->memberText("status") != "accepted" || q->memberText("fromSurvey").empty() ||
        !q->memberText("fromOrder").empty())
      continue;
    const json::Value& a = (*q)["autoWO"];
    if (!a.isObject() || !a.memberBool("made") || a.find("repaired") != nullptr) continue;
    std::string so = quoteSurveyOrder(dataDir, q->memberText("fromSurvey"));
    std::string madeOrder = a.memberText("order");
    // If the survey points to the made order itself there is nothing to relink, and going on could
    // cancel the quote's only order.
    if (!so.empty() && so != madeOrder && onFile(dataDir, so)) quoteSurveyRepairOne(dataDir, rec.ID, so, madeOrder);
  }
}

// An empty stamp for the quotes skips the three quote steps; the survey link step runs either way.
void quoteAutoPass(const std::string& dataDir) {
  if (!store::Stamp(dataDir, store::Quotes).empty()) {
    quoteSurveyRepair(dataDir);
    quoteHoldOnce(dataDir);
    quoteAutoOnce(dataDir);
  }
  svQuoteAutoLink(dataDir);
}

// Never returns. The 20 seconds are counted from the end of a pass, so passes don't overlap within
// one loop. The folder is asked for anew each round, and an empty answer skips that round only.
void quoteAutoLoop(const QuoteLoopSeams& seams) {
  seams.sleep(std::chrono::seconds(8));
  for (;;) {
    if (std::string dir = seams.dataDir(); !dir.empty()) quoteAutoPass(dir);
    seams.sleep(std::chrono::seconds(20));
  }
}

// The thread is detached and runs until the program ends, with nothing to stop or join it. Each
// call starts another loop, so one call per program is enough.
void startQuoteAutoLoop() {
  std::thread([] {
    quoteAutoLoop({.dataDir =
                       [] {
                         // A folder that is set but can't be reached is reported as empty, so the
                         // loop waits for it instead of running a pass.
                         std::string d = dataDir();
                         return !d.empty() && reachable(d) ? d : std::string();
                       },
                   .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }});
  }).detach();
}

}  // namespace tessary::field
