/*
 * Turns a customer's request into a work order. handleRequest checks the body, the text, the
 * location and the phone's spacing, then takes the write lock, answers a resend with the order it
 * already made, claims a number, stores the order and moves the staged pictures to it. The order
 * is stored before the spacing is stamped and the pictures are moved, so a failed save leaves both
 * untouched. custText is the reverse of the notes buildOrder writes, and the two must agree on the
 * header line.
 */
#include "portal/source/requests.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "portal/source/appstate.h"
#include "portal/source/invoices.h"
#include "portal/source/messages.h"
#include "portal/source/sites.h"
#include "shared/core/clock.h"
#include "shared/docno/docno.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"

namespace tessary::portal {
namespace {

constexpr size_t kRequestBody = 65536;
constexpr auto kSpacing = std::chrono::seconds(20);
// Written at the head of the notes and looked for again by custText; with another value here,
// orders already stored would show their header line to the customer.
constexpr const char* kPhone = "📱 ";

// The body's values as sent: nothing is cut or checked against the account yet. The pictures are
// only ids of files staged earlier.
struct Sent {
  std::string rid, kind, site, text, phone, when, po;
  std::vector<std::string> photos;
};

// One member of the wrong type, such as {"text":5}, refuses the whole body; a member left out
// stays an empty string.
std::optional<Sent> readSent(const Result<std::string>& body) {
  auto v = bodyObject(body);
  Sent out;
  if (!v ||
      !readTexts(*v, {{"rid", &out.rid}, {"kind", &out.kind}, {"site", &out.site}, {"text", &out.text},
                      {"phone", &out.phone}, {"when", &out.when}, {"po", &out.po}}) ||
      !readPhotoIDs(*v, out.photos))
    return std::nullopt;
  return out;
}

// The moment of each device's last accepted request.
struct Spacing {
  // Guards last, which lives in memory only, so a restart forgets the spacing.
  std::mutex mu;
  std::map<std::string, TimePoint> last;
};
Spacing& spacing() {
  static Spacing s;
  return s;
}
// A gap of exactly 20 s is enough, and a device with no entry is never too soon.
bool tooSoon(const std::string& device, TimePoint now) {
  std::lock_guard lock(spacing().mu);
  auto it = spacing().last.find(device);
  return it != spacing().last.end() && now - it->second < kSpacing;
}

// Expects text already cut and not empty, and a number already claimed. The one stamp in at serves
// created, updated, the history and fromPortal, so they agree exactly.
json::Value buildOrder(const Sent& in, const std::string& text, const std::string& no, const std::string& rid,
                       const std::string& systemId, const Session& s, const std::string& at) {
  // Only the exact word makes a quote request: "Quote" or an empty kind becomes a work request,
  // while fromPortal keeps the kind as it was sent.
  bool quote = in.kind == "quote";
  std::string word = quote ? "Quote request" : "Work request";
  const std::string& name = s.device.name;
  std::string when = clip(in.when, 120);
  // The line break after the name ends the header; custText cuts at the first one, so nothing may
  // be put on a second header line.
  std::string notes = std::string(kPhone) + word + " from the customer app - " + name + ":\n" + text;
  if (!when.empty()) notes += "\nWhen: " + when;
  std::string phone = clip(in.phone, 40);
  if (phone.empty()) phone = clip(s.device.phone, 40);

  // Members in the order a map writes them: alphabetical.
  auto caller = json::Value::newObject();
  caller.set("name", name);
  caller.set("phone", phone);
  caller.set("title", "");
  auto from = json::Value::newObject();
  from.set("account", s.account.id);
  from.set("at", at);
  from.set("device", s.device.id);
  from.set("kind", in.kind);
  from.set("name", name);
  from.set("rid", rid);
  auto step = json::Value::newObject();
  step.set("at", at);
  step.set("by", name + " (customer app)");
  step.set("note", word + " sent from the customer app - review it and schedule");
  step.set("status", "new");
  auto history = json::Value::newArray();
  history.push(std::move(step));

  auto o = json::Value::newObject();
  o.set("caller", std::move(caller));
  o.set("created", at);
  o.set("cust", json::Value::newObject());
  o.set("delivery", "");
  o.set("due", "");
  o.set("fromPortal", std::move(from));
  o.set("history", std::move(history));
  // Must be the same id handleRequest stores the order under and looks up when it claims a number:
  // 26-1043 gives o26-1043.
  o.set("id", "o" + no);
  o.set("keys", json::Value::newArray());
  o.set("newCust", false);
  o.set("no", no);
  o.set("notes", notes);
  o.set("po", clip(in.po, 40));
  o.set("priority", "normal");
  o.set("status", "new");
  o.set("systemId", systemId);
  o.set("takenBy", "Customer app");
  o.set("tech", "");
  o.set("type", quote ? "Quote needed" : "Lock repair");
  o.set("updated", at);
  o.set("verified", false);
  o.set("verifyNote", "");
  o.set("window", "");
  return o;
}

// Lists the pictures that were really moved, not the ones asked for. The order is already stored
// by now, so the result of this write doesn't change the answer.
void writePhotoList(const std::string& dir, const std::string& orderID, const std::vector<std::string>& moved,
                    const std::string& by, const std::string& at) {
  auto list = json::Value::newArray();
  for (const auto& id : moved) {
    auto p = json::Value::newObject();
    p.set("id", id);
    p.set("at", at);
    p.set("by", by + " (customer)");
    p.set("caption", "From the customer app");
    list.push(std::move(p));
  }
  auto doc = json::Value::newObject();
  doc.set("photos", std::move(list));
  doc.set("order", orderID);
  doc.set("updated", at);
  (void)store::PutBlob(dir, store::JobPhotos.Sub(orderID), "photos.json", portalfolder::encodeFile(doc), kTag);
}

}  // namespace

void resetRequestSpacingForTest() {
  std::lock_guard lock(spacing().mu);
  spacing().last.clear();
}

std::string custText(const json::Value& order) {
  std::string notes = order.memberTextOrWhole("notes");
  const json::Value* from = order.isObject() ? order.find("fromPortal") : nullptr;
  // Notes of an order that didn't come from the app, or that no longer start with the mark, are
  // returned whole, so an office text never loses its first line.
  if (from == nullptr || from->isNull() || !notes.starts_with(kPhone)) return notes;
  auto nl = notes.find('\n');
  return nl == std::string::npos ? notes : notes.substr(nl + 1);
}

void handleRequest(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  r.limitBody(kRequestBody);
  auto in = readSent(r.readAll());
  if (!in) {
    jsonError(w, 400, "bad request");
    return;
  }
  std::string text = clip(in->text, 3000);
  if (text.empty()) {
    jsonError(w, 400, "Describe what you need.");
    return;
  }
  auto locations = accountLocations(dir, s.account);
  const SysInfo* chosen = nullptr;
  for (const auto& l : locations) {
    if (l.id == in->site) chosen = &l;
  }
  // A phone with one location may leave the site out. A site that was sent but isn't the account's
  // is refused even then, rather than replaced.
  if (chosen == nullptr && in->site.empty() && locations.size() == 1) chosen = &locations.front();
  if (chosen == nullptr) {
    jsonError(w, 400, "Pick the location.");
    return;
  }
  constexpr const char* kSoon = "Your last request was just sent - give it a moment.";
  // A first look without the write lock, so a hurried second send is turned away without waiting
  // for other writes.
  if (tooSoon(s.device.id, tessary::now())) {
    jsonError(w, 429, kSoon);
    return;
  }
  // Held to the end of the request. The search for the rid, the claim and the insert must be one
  // step, or two sends with the same rid could each find nothing and make two orders.
  std::lock_guard lock(writeMu());
  // Two sends of one phone may both have passed the first look: the one that waited looks again.
  if (tooSoon(s.device.id, tessary::now())) {
    jsonError(w, 429, kSoon);
    return;
  }
  // An unfit rid doesn't refuse the request; it is stored as empty, and a resend of it can't be
  // recognized.
  std::string rid = portalfolder::okPhotoID(in->rid) ? in->rid : "";
  if (!rid.empty()) {
    for (const auto& o : accountOrders(dir, s.account)) {
      const json::Value& from = o["fromPortal"];
      if (from.isObject() && from.memberText("rid") == rid) {
        auto v = json::Value::newObject();
        v.set("ok", true);
        v.set("no", o.memberTextOrWhole("no"));
        v.set("again", true);
        jsonOut(w, 200, v);
        return;
      }
    }
  }
  // The check tells the claim which numbers an order already uses, even where no marker was left
  // for them.
  auto no = docno::claimDocNo(dir, "wo", [&dir](const std::string& n) { return store::Has(dir, store::Orders, "o" + n); });
  if (!no) {
    jsonError(w, 503, "The office can't be reached right now. Try again in a little while, or call us.");
    return;
  }
  TimePoint now = tessary::now();
  std::string at = portalfolder::stamp(now);
  std::string id = "o" + *no;
  json::Value order = buildOrder(*in, text, *no, rid, chosen->id, s, at);
  if (!store::Insert(dir, store::Orders, id, portalfolder::encodeFile(order))) {
    jsonError(w, 503, "The request couldn't be saved. Try again.");
    return;
  }
  {
    // Stamped only once the order is stored, so after a failed save the customer can try again at
    // once. This lock is taken inside the write lock; tooSoon never takes them the other way
    // round.
    std::lock_guard l(spacing().mu);
    spacing().last[s.device.id] = now;
  }
  auto moved = takePhotos(dir, s.device.id, in->photos, store::JobPhotos.Sub(id));
  if (!moved.empty()) writePhotoList(dir, id, moved, s.device.name, at);
  auto v = json::Value::newObject();
  v.set("ok", true);
  v.set("no", *no);
  jsonOut(w, 200, v);
}

}  // namespace tessary::portal
