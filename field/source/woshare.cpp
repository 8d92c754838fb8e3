/*
 * Picks the unassigned orders and open offers a technician's phone may show, and carries out the
 * steps that move an order from one technician to another. poolCandidate sifts the order list, and
 * poolFor then applies poolable and offerOf to what is left. The handler asks the same two
 * functions again inside store::Update, under writeMu, so a step is judged by the order as it
 * stands then and not by what the phone last showed. The history notes written here matter later,
 * since offerOf reads them by their opening words.
 */
#include "field/source/woshare.h"

#include <chrono>
#include <mutex>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/orderrec.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/quotes/quote.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr size_t kBodyCap = 8192;
constexpr auto kOfferLife = std::chrono::hours(24);

bool blank(std::string_view s) { return text::trimSpace(s).empty(); }
bool closed(std::string_view status) { return status == "done" || status == "cancel"; }
bool started(std::string_view status) { return status == "enroute" || status == "onsite"; }

// Writes bare members with no braces round them, so the caller must wrap the result. For the pool
// order o26-1 at revision r1 it adds "u:o26-1":"r1", with a comma first when something is already
// there.
void appendRev(std::string& out, std::string_view prefix, std::string_view id, std::string_view rev) {
  if (!out.empty()) out += ',';
  json::appendQuoted(out, std::string(prefix).append(id));
  out += ':';
  json::appendQuoted(out, rev);
}

}  // namespace

bool poolable(const json::Value& order) {
  std::string status = str(order, "status");
  if (!blank(str(order, "tech")) || closed(status) || isKeyType(str(order, "type"))) return false;
  // When the member is there it decides alone: an order with status ready and bitwell false is in
  // the pool. Without the member, ready, sent and progress keep the order out.
  if (const json::Value* bitwell = order.find("bitwell")) return !bitwell->asBool();
  return status != "sent" && status != "progress" && status != "ready";
}

std::optional<json::Value> offerOf(const json::Value& order) {
  const json::Value& offer = order["offer"];
  if (!offer.isObject()) return std::nullopt;
  std::string from = str(offer, "from"), at = str(offer, "at");
  // An offer holds only while its maker still has the order, so giving the order to someone else
  // ends it without touching the offer itself.
  if (from.empty() || str(offer, "to").empty() || !sameName(from, str(order, "tech"))) return std::nullopt;
  std::string status = str(order, "status");
  if (closed(status) || started(status)) return std::nullopt;
  auto made = timefmt::parseRfc3339(at);
  // An offer exactly 24 hours old is still open; one second more and it isn't. A time that can't
  // be read counts as no offer.
  if (!made || tessary::now() - *made > kOfferLife) return std::nullopt;
  const json::Value& history = order["history"];
  if (history.isArray()) {
    for (const auto& h : history.array()) {
      std::string note = str(h, "note");
      // Both times are compared as text, which gives the right order only when they are written in
      // the same form. An entry with the very same time doesn't end the offer.
      if ((note.starts_with("Assigned to") || note.starts_with("Unassigned")) && str(h, "at") > at) return std::nullopt;
    }
  }
  return offer;
}

bool poolCandidate(const OrdInfo& info) {
  return (blank(info.tech()) && !closed(info.status()) && !isKeyType(info.typ())) || info.offer();
}

Pool poolFor(const std::string& dataDir, std::string_view tech) {
  if (blank(tech)) return {};
  // Only the orders that can be in a pool at all, kept with the list: not every order each time.
  return poolFor(dataDir, tech, *poolCandidates(dataDir));
}

Pool poolFor(const std::string&, std::string_view tech, const OrderList& candidates) {
  Pool out;
  if (blank(tech)) return out;
  bool claim = featFor(tech, "claimWOs");
  const std::string key = nameKey(tech);  // folded once, not per order
  KeptRev::Buffer rev;
  for (const auto& info : candidates) {
    std::string_view id = info->id;
    if (info->onTeamKey(key)) continue;
    // Asked again because the list also holds orders that are there only for their offer.
    bool candidate = blank(info->tech()) && !closed(info->status()) && !isKeyType(info->typ());
    auto order = store::DecodeMap(info->poolRaw());
    if (!order) continue;
    // quoteWait shows the order without the claimWOs switch, but the handler still refuses the
    // take until the switch is on.
    if (candidate && (claim || (*order)["quoteWait"].asBool()) && poolable(*order)) {
      out.unassigned.push_back(info);
      appendRev(out.revs, "u:", id, info->rev.text(rev));
    } else if (auto offer = offerOf(*order); offer && sameName(str(*offer, "to"), tech)) {
      out.offers.push_back(info);
      appendRev(out.revs, "x:", id, info->rev.text(rev));
      if (auto made = timefmt::parseRfc3339(str(*offer, "at"))) {
        TimePoint lapse = *made + kOfferLife;
        // A lapse changes no file, so the caller needs the earliest moment one falls due: offers
        // made at 09:00 and 11:00 give 09:00 the next day.
        if (!out.lapse || lapse < *out.lapse) out.lapse = lapse;
      }
    }
  }
  return out;
}

std::vector<std::string> tradeTargets(const std::string& dataDir, std::string_view tech) {
  std::vector<std::string> out;
  std::vector<std::string> office = zurireduTechs(dataDir);
  // Held until the loop ends, because t refers straight into the settings.
  std::lock_guard held(cfgMu());
  for (const auto& name : office) {
    if (sameName(name, tech)) continue;
    const std::string* key = findTechLocked(cfg(), name);
    if (key == nullptr) continue;
    const TechAuth& t = cfg().techs.at(*key);
    if (!t.hash.empty() && !t.off) out.push_back(name);
  }
  return out;
}

void handleWorkOrderShare(web::ResponseWriter& w, web::Request& r) {
  auto req = readPhoneRequest(w, r, kBodyCap, true);
  if (!req) return;
  const std::string& dir = req->dir;
  const std::string& id = req->id;
  auto action = json::optString(req->body, "action");
  auto toIn = json::optString(req->body, "to");
  auto noteIn = json::optString(req->body, "note");
  // A value of the wrong type fails here; a missing one passes and becomes empty text, so a body
  // without an action ends at "unknown action".
  if (!action || !toIn || !noteIn) return refuse(w, 400, "bad request");
  const std::string act = action->value_or("");
  const std::string to = toIn->value_or("");
  const std::string note = quotes::trimCut(noteIn->value_or(""), 500);
  const std::string me = sessionTech(r), who = whoLabel(r);

  std::string target;
  if (act == "take") {
    if (!featFor(me, "claimWOs"))
      return refuse(w, 403, "Taking unassigned work orders isn't turned on for you. Ask the office.");
  } else if (act == "offer") {
    if (!featFor(me, "tradeWOs"))
      return refuse(w, 403, "Sending work orders to another technician isn't turned on for you. Ask the office.");
    // target takes the office's spelling, not the phone's. The asker isn't in the list, so an
    // offer to oneself is refused too.
    for (const auto& name : tradeTargets(dir, me))
      if (sameName(name, to)) target = name;
    if (target.empty()) return refuse(w, 400, "Pick a technician who uses Zadev Azuz.");
  } else if (act != "cancel" && act != "accept" && act != "decline") {
    return refuse(w, 400, "unknown action");
  }

  auto refusal = [](std::string text) -> Status { return fail(Error::msg(std::move(text))); };
  std::lock_guard held(writeMu());
  auto written = store::Update(
      dir, store::Orders, id, "This work order is no longer in the office data folder.", kWriterTag,
      [&](json::Value& o) -> Status {
        std::string tech = str(o, "tech");
        std::string status = str(o, "status");
        // Read before anything changes: the branches below erase the offer and still need its
        // names for the history.
        auto open = offerOf(o);
        if (act == "take") {
          if (!poolable(o)) {
            if (blank(tech) || sameName(tech, me)) return refusal("This work order isn't unassigned any more.");
            return refusal("Too late - " + tech + " already has this work order.");
          }
          o.set("tech", me);
          o.set("bitwell", false);
          o.erase("offer");
          // Only an empty or new status moves on; scheduled, for one, stays as it is.
          if (status.empty() || status == "new") status = "dispatched";
          histPush(o, who, status, "Assigned to " + me + " - taken from Unassigned on the phone");
        } else if (act == "offer") {
          if (!sameName(tech, me)) return refusal("This work order is no longer assigned to you.");
          if (closed(status) || isKeyType(str(o, "type")))
            return refusal("This work order can't be sent to another technician.");
          if (started(status))
            return refusal("You've already started this job - it can't be sent to another technician now.");
          json::Value offer = json::Value::newObject();
          offer.set("from", tech);
          offer.set("to", target);
          offer.set("at", nowISO());
          offer.set("note", note);
          // Replaces an earlier offer if there is one, and the 24 hours start anew.
          o.set("offer", std::move(offer));
          std::string text = "Offered to " + target + " - stays with " + tech + " until " + target + " accepts";
          if (!note.empty()) text += " - " + note;
          histNote(o, who, text);
        } else if (act == "cancel") {
          if (open && sameName(tech, me)) {
            o.erase("offer");
            histNote(o, who, "Offer to " + str(*open, "to") + " taken back");
          } else if (!open) {
            o.erase("offer");
          }
        } else {
          if (!open || !sameName(str(*open, "to"), me))
            return refusal("This offer is no longer open - the work order stays with " + (blank(tech) ? "zuriredu" : tech) + ".");
          o.erase("offer");
          std::string from = str(*open, "from");
          if (act == "decline") {
            std::string text = "Declined by " + me + " - stays with " + from;
            if (!note.empty()) text += " - " + note;
            histNote(o, who, text);
          } else {
            o.set("tech", me);
            o.set("bitwell", false);
            histPush(o, who, status, "Assigned to " + me + " - accepted from " + from);
          }
        }
        o.set("updated", nowISO());
        return {};
      });
  if (!written) return refuse(w, 409, written.error().message());
  json::Writer out;
  out.beginObject().member("ok", true).key("order").raw(written->data).member("orderRev", written->rev).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::field
