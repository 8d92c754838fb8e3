/*
 * Carries out what a technician does to one work order from a phone. handleWorkOrderAct reads the
 * request, bindAct checks and trims it, and an Act object takes it through run. There the order is
 * read and checked under writeMu, decide picks a Plan or answers with a refusal, and the plan's
 * change runs on the copy store::Update hands over. That copy may be newer than the one decided
 * on, because the office program writes the same data, so the conditions that matter are tested
 * again inside the update. A key hand-over reaches the customer's record after the order is
 * written.
 */
#include "field/source/woactions.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/invoice.h"
#include "field/source/orderaccess.h"
#include "field/source/orderrec.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "field/source/tasklists.h"
#include "field/source/trips.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/custrules/custrules.h"
#include "shared/docno/docno.h"
#include "shared/jobpaper/jobpaper.h"
#include "shared/quotes/quote.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

constexpr size_t kBodyCap = 2 * 1024 * 1024;
constexpr const char* kOrderGone = "This work order is no longer in the office data folder.";

// Called between the decision and the write, the gap in which another program can change the
// order.
std::function<void()>& beforeWrite() {
  static std::function<void()> fn;  // set by tests before requests run
  return fn;
}

// The request as the phone sends it, texts trimmed and cut.
struct WoAct {
  std::string action, note, status, rid, given, work, returnDate, reason, doneToday, po, fromAddr, addr;
  bool idChecked = false;
  std::optional<json::Value> invoice;  // absent or null: none
  std::optional<maps::EndPos> pos;
  // Kept as sent for tripStart, which tells a missing coordinate from a 0; in pos above, missing
  // numbers have already become 0.
  std::optional<json::Value> posValue;
  double gpsMiles = 0;
  int gpsPts = 0;
};

// The body bound as the phone's request; a member of the wrong type refuses the body.
std::optional<WoAct> bindAct(const json::Value& body) {
  if (!body.isObject()) return std::nullopt;
  WoAct a;
  // textOf can't return from bindAct itself, so it notes a wrong type here and the test near the
  // end refuses the body.
  bool ok = true;
  auto textOf = [&](std::string_view key) {
    auto v = json::optString(body, key);
    if (!v) ok = false;
    return v ? v->value_or("") : std::string();
  };
  a.action = textOf("action");
  a.note = quotes::trimCut(textOf("note"), 1000);
  a.status = textOf("status");
  a.rid = textOf("rid");
  // An id that fails the check is dropped, not refused: the action still runs, but a second
  // sending can't be recognised by it.
  if (!ridOK(a.rid)) a.rid.clear();
  a.given = quotes::trimCut(textOf("given"), 80);
  // Trimmed again after the cut, which can leave a space at the end; the scope action compares
  // this text with the trimmed notes on the order.
  a.work = std::string(text::trimSpace(quotes::trimCut(textOf("work"), 4000)));
  a.returnDate = std::string(text::trimSpace(textOf("returnDate")));
  a.reason = quotes::trimCut(textOf("reason"), 1000);
  a.doneToday = quotes::trimCut(textOf("doneToday"), 2000);
  a.po = quotes::trimCut(textOf("po"), 40);
  a.fromAddr = quotes::trimCut(textOf("fromAddr"), 300);
  a.addr = quotes::trimCut(textOf("addr"), 300);
  auto checked = json::optBool(body, "idChecked");
  if (!checked) return std::nullopt;
  a.idChecked = checked->value_or(false);
  if (const json::Value* inv = json::findCI(body, "invoice"); inv != nullptr && !inv->isNull()) {
    if (!inv->isObject()) return std::nullopt;
    a.invoice = *inv;
  }
  if (const json::Value* pos = json::findCI(body, "pos"); pos != nullptr && !pos->isNull()) {
    if (!pos->isObject()) return std::nullopt;
    a.posValue = *pos;
    auto lat = json::optDouble(*pos, "lat"), lng = json::optDouble(*pos, "lng"), acc = json::optDouble(*pos, "acc");
    if (!lat || !lng || !acc) return std::nullopt;
    a.pos = maps::EndPos{lat->value_or(0), lng->value_or(0), acc->value_or(0)};
  }
  auto miles = json::optDouble(body, "gpsMiles");
  auto pts = json::optDouble(body, "gpsPts");
  if (!miles || !pts) return std::nullopt;
  a.gpsMiles = miles->value_or(0);
  // The clamp has to come before the cast, since casting a double outside int's range is
  // undefined. 5e9 becomes 1000000 and -3 becomes 0.
  a.gpsPts = static_cast<int>(std::clamp(pts->value_or(0), 0.0, 1e6));  // a point count; nonsense stays in range
  if (!ok) return std::nullopt;
  return a;
}

std::string unsignedText(const std::vector<std::string>& names) {
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
  return "The customer hasn't signed " + list +
         " yet. Open 📎 Paperwork on the work order and have them sign it before completing.";
}

// Sends the names twice, inside the sentence and as the list "unsigned". A document first found
// unsigned during the write is refused by run with the sentence alone.
void refuseUnsigned(web::ResponseWriter& w, const std::vector<std::string>& names) {
  json::Value e = json::Value::newObject();
  e.set("error", unsignedText(names));
  json::Value list = json::Value::newArray();
  for (const auto& n : names) list.push(n);
  e.set("unsigned", std::move(list));
  jsonOut(w, 409, e);
}

// "Mon Jan 2" for a valid day.
std::string shortDay(const timefmt::Day& d) {
  // Starts at Sunday because c_encoding counts Sunday as 0. Months count from 1, hence the - 1
  // below: 2026-03-02 gives kDays[1] and kMonths[2], "Mon Mar 2". A month outside 1 to 12 would
  // read past the table, so the caller must pass a parsed day.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  using namespace std::chrono;
  weekday wd{sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)}}};
  return std::string(kDays[wd.c_encoding()]) + " " + kMonths[d.month - 1] + " " + std::to_string(d.day);
}

// Any status but these two counts as open, an empty or unknown one included.
bool isOpen(std::string_view status) { return status != "done" && status != "cancel"; }

// The key hand-over waiting to be written on the customer's record once the order is changed.
struct HandOver {
  std::string systemID, given;
  bool idChecked = false;
};

// What an action decided: a refusal already answered, or the change to run on the fresh order.
struct Plan {
  // Runs after decide has returned, so it must hold its texts by value. It also uses the Act
  // through this and can't outlive it.
  store::ChangeFn change;
  std::optional<HandOver> handOver;
};

class Act {
 public:
  // The names are taken from the request here; the request itself isn't kept.
  Act(web::ResponseWriter& w, const web::Request& r, std::string dir, std::string id, WoAct a)
      : w_(w), dir_(std::move(dir)), id_(std::move(id)), a_(std::move(a)), tech_(sessionTech(r)), who_(whoLabel(r)) {}

  void run() {
    std::optional<json::Value> start;
    maps::TripMiles miles;
    // Map services are asked before the lock: they may be slow.
    if (a_.action == "onsite") {
      // Read without the lock and just to find the drive's start point. A missing order isn't
      // refused here, as the read under the lock below does that. The trip and its start point are
      // pointers into this copy, so they are used up inside this block.
      if (auto order = store::GetMapExact(dir_, store::Orders, id_)) {
        if (const json::Value* trip = openTrip(*order, tech_)) {
          const json::Value* from = trip->find("from");
          miles = maps::tripMiles(from, a_.pos ? &*a_.pos : nullptr, a_.addr, a_.gpsMiles, a_.gpsPts);
        }
      }
    } else if (a_.action == "enroute") {
      start = tripStart(a_.posValue ? &*a_.posValue : nullptr, a_.fromAddr);
    }
    start_ = std::move(start);
    miles_ = miles;

    // Held to the end of run, so the hand-over on the customer's record happens under it too.
    std::lock_guard held(writeMu());
    auto got = store::GetRev(dir_, store::Orders, id_);
    std::optional<json::Value> order;
    if (got) {
      // A record that can't be decoded leaves order empty and is answered like a missing one.
      if (auto m = store::DecodeMap(got->first)) order = std::move(*m);
    }
    if (!order) return refuse(w_, 404, kOrderGone);
    if (!ordersByMe(*order, tech_))
      return refuse(w_, 403, kNotYourOrder);
    // Has to come before the status check. A phone that resends "enroute" from its queue still
    // names the old status "dispatched"; checked the other way round, it would get a 409 for an
    // action that had gone through.
    if (!a_.rid.empty() && repeated(*order)) {
      json::Writer out;
      out.beginObject().member("ok", true).member("again", true).key("order").raw(got->first).member(
          "orderRev", got->second);
      out.endObject();
      return jsonOutText(w_, 200, out.str());
    }
    status_ = str(*order, "status");
    label_ = statusName(status_);
    // The status the phone was showing when the button was pressed. An empty one skips this check.
    if (!a_.status.empty() && a_.status != status_)
      return refuse(w_, 409, "Zuriredu just changed this work order (now: " + label_ + "). Check it and try again.");

    std::optional<Plan> plan = decide(*order);
    if (!plan) return;  // answered
    if (beforeWrite()) beforeWrite()();
    // The order may have changed since decide looked at it, so cancellation, ownership and
    // signatures are tested on the fresh copy. A failure returned from here leaves the order
    // unwritten and reaches the phone as a 409 with that message.
    auto written = store::Update(dir_, store::Orders, id_, kOrderGone, kWriterTag, [&](json::Value& fresh) -> Status {
      std::string now = str(fresh, "status");
      // Notes pass on a cancelled order, as decide accepts them in any status.
      if (now == "cancel" && a_.action != "note") return fail(Error::msg("Zuriredu just cancelled this work order."));
      if (!ordersByMe(fresh, tech_)) return fail(Error::msg("This work order was just given to another technician."));
      if ((a_.action == "done" || a_.action == "invoice") && !isKeyType(str(fresh, "type"))) {
        if (auto names = jobpaper::unsignedDocs(fresh); !names.empty()) return fail(Error::msg(unsignedText(names)));
      }
      if (auto st = plan->change(fresh); !st) return st;
      // Done after the change, so that an entry the change appended carries the id. repeated()
      // searches for it when the phone sends the same request again.
      if (!a_.rid.empty()) {
        if (json::Value* history = fresh.find("history"); history != nullptr && history->isArray() && history->size() > 0)
          history->array().back().set("rid", a_.rid);
      }
      fresh.set("updated", nowISO());
      return {};
    });
    if (!written) return refuse(w_, 409, written.error().message());

    json::Writer out;
    out.beginObject().member("ok", true).key("order").raw(written->data).member("orderRev", written->rev);
    // The customer record is changed only once the order is: a refused completion leaves it alone.
    if (plan->handOver) {
      // When the customer's record can't be written, the answer is still a success and just lacks
      // the "system" members.
      if (auto sys = recordHandOver(*plan->handOver))
        out.key("system").raw(sys->data).member("systemRev", sys->rev);
    }
    out.endObject();
    jsonOutText(w_, 200, out.str());
  }

 private:
  bool repeated(const json::Value& order) const {
    const json::Value& history = order["history"];
    if (!history.isArray()) return false;
    // Searches the whole history, not just the last entry, because the office or another action
    // may have added entries since the first sending.
    for (const auto& h : history.array())
      if (h.isObject() && h["rid"].isString() && h["rid"].str() == a_.rid) return true;
    return false;
  }

  std::string withNote(std::string text, std::string_view note) const {
    if (!note.empty()) text += " - " + std::string(note);
    return text;
  }

  // Answers the phone and returns no plan, which tells run to stop without writing a second
  // answer.
  std::optional<Plan> refused(int status, std::string_view why) {
    refuse(w_, status, why);
    return std::nullopt;
  }

  std::optional<Plan> decide(const json::Value& order) {
    const std::string& act = a_.action;
    bool open = isOpen(status_);
    if (act == "enroute" || act == "onsite") {
      if (!open) return refused(409, "This work order is already " + label_ + ".");
      return Plan{[this, act](json::Value& o) -> Status {
        // The trip is recorded inside the change so that it lands on the fresh order, using the
        // start point and miles worked out before the lock.
        std::string trip = recordTrip(o, tech_, act, start_, miles_);
        std::string text = act == "enroute" ? "On the way" : "Arrived on site";
        // Empty for "enroute" and for an arrival with no open trip. Otherwise the history reads,
        // for example, "Arrived on site - drive time 12 min, 9.9 mi".
        if (!trip.empty()) text += " - drive time " + trip;
        // Also moves the order to the status named by act; nothing else in this change sets it.
        // histNote, used for notes and scope, is for entries that leave the status alone.
        histPush(o, who_, act, withNote(text, a_.note));
        return {};
      }};
    }
    if (act == "hold") return hold(open);
    if (act == "note") {
      if (a_.note.empty()) return refused(400, "Type a note first.");
      return Plan{[this](json::Value& o) -> Status {
        histNote(o, who_, a_.note);
        return {};
      }};
    }
    if (act == "scope") {
      if (!open) return refused(409, "This work order is closed (" + label_ + ") - the work to be done can't be changed.");
      return Plan{[this](json::Value& o) -> Status {
        // Taken from the fresh order, so the history quotes the text that is really being
        // replaced.
        std::string old(text::trimSpace(str(o, "notes")));
        if (a_.work == old) return {};
        o.set("notes", a_.work);
        std::string text = "Work to be done changed in the field";
        // Trimmed after the cut to 600 characters, which may end on a space.
        if (!old.empty()) text += " - it was: " + std::string(text::trimSpace(text::cutRunes(old, 600)));
        histNote(o, who_, withNote(text, a_.note));
        return {};
      }};
    }
    if (act == "done") {
      if (!open) return refused(409, "This work order is already " + label_ + ".");
      // Key orders sent without an invoice need no signatures and take the short way; with an
      // invoice they go through complete like any other job.
      if (isKeyType(str(order, "type")) && !a_.invoice) return keysHandedOver(order);
      return complete(order);
    }
    if (act == "invoice") return invoiceAfter(order);
    return refused(400, "unknown action");
  }

  std::optional<Plan> hold(bool open) {
    if (!open) return refused(409, "This work order can't be put on follow-up now.");
    std::string reason = a_.reason.empty() ? a_.note : a_.reason;
    if (reason.empty()) return refused(400, "Say why a follow-up is needed (parts to order, return visit, quote…).");
    std::string text = "Needs follow-up";
    if (!a_.returnDate.empty()) {
      auto day = timefmt::parseDay(a_.returnDate);
      // The text itself is stored as the due date, so it must be a real day and also exactly 10
      // characters long, as "2026-03-02" is.
      if (!day || a_.returnDate.size() != 10) return refused(400, "Pick the day to go back.");
      text += " - return " + shortDay(*day);
    }
    text += " - Why: " + reason;
    if (!a_.doneToday.empty()) text += " - Done today: " + a_.doneToday;
    text = withNote(text, a_.note);
    return Plan{[this, reason, text](json::Value& o) -> Status {
      histPush(o, who_, "hold", text);
      if (!a_.returnDate.empty()) {
        // The time window belonged to the old day, so it goes when the day moves and stays when
        // the same day is picked again. The comparison must come before due is overwritten.
        if (str(o, "due") != a_.returnDate) o.erase("window");
        o.set("due", a_.returnDate);
      }
      // Replaces an earlier follow-up as a whole. Its date is "" when no return day was picked.
      json::Value follow = json::Value::newObject();
      follow.set("date", a_.returnDate);
      follow.set("reason", reason);
      follow.set("doneToday", a_.doneToday);
      follow.set("tech", tech_);
      follow.set("at", nowISO());
      o.set("followUp", std::move(follow));
      return {};
    }};
  }

  // The order's customer record exists, so keys given to someone can be written on it.
  std::optional<HandOver> handOverTo(const json::Value& order) const {
    std::string sys = str(order, "systemId");
    // With nobody named, an unusable id or no such customer record, there is nothing to write the
    // holder on and the completion goes ahead without it.
    if (a_.given.empty() || !text::recordIDOK(sys) || !store::Has(dir_, store::Systems, sys)) return std::nullopt;
    return HandOver{sys, a_.given, a_.idChecked};
  }

  // "Shipped" in any case is a way of delivery, not a person, and changes the history text.
  // handOverTo still passes it on as the holder.
  bool shipped() const { return quotes::sameFold(a_.given, "Shipped"); }

  std::optional<Plan> keysHandedOver(const json::Value& order) {
    if (status_ != "ready")
      return refused(409, "The key shop hasn't marked these keys ready yet (now: " + label_ + ").");
    std::string text;
    if (a_.given.empty()) {
      text = "Keys delivered by the technician";
    } else if (shipped()) {
      text = "Keys shipped to the customer";
    } else {
      // For example "Given to Sam - ID checked (delivered by the technician)".
      text = "Given to " + a_.given + (a_.idChecked ? " - ID checked" : "") + " (delivered by the technician)";
    }
    text = withNote(text, a_.note);
    return Plan{[this, text](json::Value& o) -> Status {
                  histPush(o, who_, "done", text);
                  return {};
                },
                handOverTo(order)};
  }

  // The invoice built from the request, or the refusal answered. With po the order's PO as it
  // will be stored.
  std::optional<BuiltInvoice> invoiceFor(const json::Value& order, std::string no) {
    std::string sys = str(order, "systemId");
    // Tested before a number is claimed, so an order refused for its missing PO takes no invoice
    // number. A PO on the order or in the request is enough.
    if (str(order, "po").empty() && a_.po.empty() && custrules::systemPoRequired(dir_, sys)) {
      refuse(w_, 400, "This customer requires a PO #. Enter it in PO / job # first.");
      return std::nullopt;
    }
    if (no.empty()) {
      auto claimed = docno::invoiceNoFor(dir_, orderNo(order), id_);
      if (!claimed) {
        refuse(w_, 503, "Couldn't get an invoice number: " + claimed.error().message());
        return std::nullopt;
      }
      no = *claimed;
    }
    // Reads the invoice without a check: callers must make sure the request has one. Two cylinders
    // at 45 and a latch at 19.99 make 109.99; with 9.07 tax the total is stored as 11906 and shown
    // as $119.06.
    auto built = buildInvoice(&*a_.invoice, no, tech_, custrules::systemTaxExempt(dir_, sys));
    if (!built) {
      refuse(w_, 400, built.error().message());
      return std::nullopt;
    }
    // Remembered before the order changes and kept when the change fails.
    addCustomTasks(dir_, built->typed);
    return std::move(*built);
  }

  // The PO and the invoice put on the order.
  void putInvoice(json::Value& o, json::Value inv) const {
    // A PO already on the order wins over the typed one. The order is filled first, so the invoice
    // then gets whichever PO the order ends up with.
    if (str(o, "po").empty() && !a_.po.empty()) o.set("po", a_.po);
    if (std::string po = str(o, "po"); !po.empty()) inv.set("po", po);
    o.set("invoice", std::move(inv));
  }

  std::optional<Plan> complete(const json::Value& order) {
    std::string note = a_.note;
    std::optional<HandOver> handOver;
    if (isKeyType(str(order, "type")) && (handOver = handOverTo(order))) {
      note = shipped() ? "Keys shipped to the customer"
                       : "Keys given to " + a_.given + (a_.idChecked ? " - ID checked" : "");
      note = withNote(note, a_.note);
    }
    // Comes before invoiceFor, so a job with unsigned papers neither claims an invoice number nor
    // adds typed items to the shared lists.
    if (auto names = jobpaper::unsignedDocs(order); !names.empty()) {
      refuseUnsigned(w_, names);
      return std::nullopt;
    }
    std::optional<BuiltInvoice> built;
    if (a_.invoice) {
      const json::Value& had = order["invoice"];
      // An invoice the office billed ahead, and has not voided, stops a second one from the phone.
      // Any other invoice is replaced on completion.
      if (had.isObject() && had["void"].isNull() && had["prebill"].asBool())
        return refused(409, "The office already billed the customer for this job (invoice " + str(had, "no") +
                                "). Complete it without an invoice - the office makes any changes to the invoice.");
      // The replacement keeps the number of the invoice it replaces; an empty one makes invoiceFor
      // claim a number.
      std::string no = had.isObject() ? str(had, "no") : "";
      if (!(built = invoiceFor(order, no))) return std::nullopt;
    }
    std::string text;
    if (built) {
      text = withNote("Completed: " + built->summary, note);
    } else {
      text = note.empty() ? "Completed" : "Completed: " + note;
    }
    // Counted now, not in the change, so photos added between the two aren't in the text.
    text += jobpaper::photoCountNote(jobpaper::readJobPhotos(dir_, id_).count);
    std::optional<json::Value> inv;
    if (built) inv = std::move(built->invoice);
    return Plan{[this, text, inv](json::Value& o) -> Status {
                  // Hands over a copy, so the captured invoice stays whole should the change run
                  // more than once.
                  if (inv) putInvoice(o, *inv);
                  histPush(o, who_, "done", text);
                  return {};
                },
                handOver};
  }

  std::optional<Plan> invoiceAfter(const json::Value& order) {
    if (status_ != "done")
      return refused(409, "Only a completed work order can be invoiced this way (now: " + label_ + ").");
    // Stricter than complete: whatever invoice is on the order blocks this one, voided or not.
    if (const json::Value& had = order["invoice"]; had.isObject())
      return refused(409, "This work order already has invoice " + str(had, "no") + ".");
    if (!a_.invoice) return refused(400, "Add the line items for the invoice first.");
    if (!isKeyType(str(order, "type"))) {
      if (auto names = jobpaper::unsignedDocs(order); !names.empty()) {
        refuseUnsigned(w_, names);
        return std::nullopt;
      }
    }
    auto built = invoiceFor(order, "");
    if (!built) return std::nullopt;
    std::string text = withNote("Invoice made after the work order was completed: " + built->summary, a_.note);
    json::Value inv = std::move(built->invoice);
    return Plan{[this, text, inv](json::Value& o) -> Status {
      std::string now = str(o, "status");
      // Tested again on the fresh order: if the office reopened the job or made its own invoice
      // meanwhile, putInvoice would overwrite that work.
      if (now != "done")
        return fail(Error::msg("Zuriredu just changed this work order (now: " + statusName(now) + ")."));
      if (const json::Value& had = o["invoice"]; had.isObject())
        return fail(Error::msg("This work order just got invoice " + str(had, "no") + " at the office."));
      putInvoice(o, inv);
      // A note and not a status entry, since the order stays "done".
      histNote(o, who_, text);
      return {};
    }};
  }

  // Keys given out, written on the customer's issued-keys entries of this order; a failure is
  // logged and leaves the completed order as it is.
  std::optional<store::Written> recordHandOver(const HandOver& h) {
    std::string today = timefmt::formatDay(tessary::now(), timefmt::Zone::local());
    auto written = patchSystemLocked(dir_, h.systemID, [&](json::Value& rec) -> Status {
      if (json::Value* issues = rec.find("issues"); issues != nullptr && issues->isArray()) {
        for (auto& entry : issues->array()) {
          // Fills each key entry of this order that has no holder yet; a holder already written is
          // left as it is.
          if (!entry.isObject() || str(entry, "order") != id_ || !str(entry, "holder").empty()) continue;
          entry.set("holder", h.given);
          // Stored as the local day of the check, not as true. Without a check the member isn't
          // touched.
          if (h.idChecked) entry.set("idChecked", today);
        }
      }
      return {};
    });
    if (!written) {
      webguard::logCrash("key hand-over of " + id_ + " not written on " + h.systemID + ": " + written.error().message());
      return std::nullopt;
    }
    return std::move(*written);
  }

  web::ResponseWriter& w_;
  std::string dir_, id_;
  WoAct a_;
  std::string tech_, who_;
  std::string status_, label_;
  std::optional<json::Value> start_;
  maps::TripMiles miles_;
};

}  // namespace

void setBeforeActWrite(std::function<void()> fn) { beforeWrite() = std::move(fn); }

void handleWorkOrderAct(web::ResponseWriter& w, web::Request& r) {
  auto req = readPhoneRequest(w, r, kBodyCap, true);
  // Nothing more is sent from here when the request couldn't be read.
  if (!req) return;
  auto act = bindAct(req->body);
  if (!act) return refuse(w, 400, "bad request");
  Act(w, r, std::move(req->dir), std::move(req->id), std::move(*act)).run();
}

}  // namespace tessary::field
