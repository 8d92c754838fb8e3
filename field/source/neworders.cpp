#include "field/source/neworders.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/feed.h"
#include "field/source/orderrec.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/custrules/custrules.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

constexpr size_t kBodyCap = 64 * 1024;
constexpr const char* kDefaultKeyType = "Key order - duplicate keys";
constexpr const char* kDeliveries[] = {"Customer pickup", "Deliver to customer", "Mail / ship"};
constexpr const char* kWorkTypes[] = {"Lock repair",  "Hardware install", "Lockout",      "New key system",
                                      "Quote needed", "Safe Moves",       "Safe Opening", "Other"};

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// nnnn-nn-nn in digits (the calendar is not checked).
bool dayForm(std::string_view s) {
  return s.size() == 10 && s[4] == '-' && s[7] == '-' && digits(s.substr(0, 4)) && digits(s.substr(5, 2)) &&
         digits(s.substr(8, 2));
}

// ^[A-Za-z0-9][A-Za-z0-9.\-/#]{0,29}$
bool keySymbol(std::string_view s) {
  if (s.empty() || s.size() > 30 || !std::isalnum(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '/' && c != '#') return false;
  return true;
}

std::string priorityOf(std::string_view p) { return p == "urgent" || p == "emergency" ? std::string(p) : "normal"; }

// A member of the body as text; false when it is there and not a text.
bool textMember(const json::Value& obj, std::string_view key, std::string& out) {
  auto v = json::optString(obj, key);
  if (!v) return false;
  out = v->value_or("");
  return true;
}

struct Caller {
  std::string name, phone, title;
};
std::optional<Caller> callerOf(const json::Value& body) {
  Caller c;
  const json::Value* v = json::findCI(body, "caller");
  if (v == nullptr) return c;
  if (!v->isObject()) return std::nullopt;
  if (!textMember(*v, "name", c.name) || !textMember(*v, "phone", c.phone) || !textMember(*v, "title", c.title))
    return std::nullopt;
  c.name = quotes::trimCut(c.name, 80);
  c.phone = quotes::trimCut(c.phone, 40);
  c.title = quotes::trimCut(c.title, 80);
  return c;
}
json::Value callerValue(const Caller& c) {
  json::Value v = json::Value::newObject();
  v.set("name", c.name);
  v.set("phone", c.phone);
  v.set("title", c.title);
  return v;
}

// The order the phone made before with this request id, as stored.
struct Made {
  std::string id, raw;
  json::Value no;
};
std::optional<Made> madeBefore(const std::string& dir, const std::string& rid, const std::string& tech) {
  if (rid.empty()) return std::nullopt;
  auto all = allOrders(dir);
  for (const auto& info : *all) {
    if (info->rid() != rid || !sameName(info->by(), tech)) continue;
    const std::string id(info->id);
    // As stored now, which may be newer than the summary.
    auto got = store::Get(dir, store::Orders, id);
    if (!got) continue;
    auto doc = json::parse(*got);
    if (!doc || !doc->isObject()) continue;
    const json::Value& from = (*doc)["fromField"];
    if (from["rid"].isString() && from["rid"].str() == rid) return Made{id, std::move(*got), (*doc)["no"]};
  }
  return std::nullopt;
}

void answerMade(web::ResponseWriter& w, const Made& m, bool again, bool already = false) {
  json::Writer out;
  out.beginObject().member("ok", true).key("order").raw(m.raw);
  out.key("no").raw(json::encode(m.no));
  out.member("id", m.id);
  if (again) out.member("again", true);
  if (already) out.member("already", true);
  out.endObject();
  jsonOutText(w, 200, out.str());
}

// The common members of an order made in the field.
json::Value newOrder(const NewOrderID& n, const std::string& now, const std::string& tech, const std::string& who,
                     const std::string& rid, const std::string& workOrder, const std::string& systemID,
                     const std::string& dir) {
  json::Value o = json::Value::newObject();
  o.set("id", n.id);
  o.set("no", n.no);
  o.set("systemId", systemID);
  o.set("cust", json::Value::newObject());
  o.set("tech", tech);
  o.set("newCust", false);
  o.set("created", now);
  o.set("updated", now);
  o.set("takenBy", tech + " (field)");
  json::Value from = json::Value::newObject();
  from.set("tech", tech);
  from.set("device", who);
  from.set("workOrder", workOrder);
  from.set("rid", rid);
  o.set("fromField", std::move(from));
  if (std::string type = custrules::systemCustType(dir, systemID); !type.empty()) o.set("custType", type);
  return o;
}

// The stored order's answer after a successful insert.
void answerNew(web::ResponseWriter& w, const NewOrderID& n, const std::string& stored) {
  json::Writer out;
  out.beginObject().member("ok", true).key("order").raw(stored).member("no", n.no).member("id", n.id).endObject();
  jsonOutText(w, 200, out.str());
}

std::function<void()>& beforeQuoteWrite() {
  static std::function<void()> fn;  // set by tests before requests run
  return fn;
}

// The quote the order was made from marked accepted and linked to it. Written only over the
// revision read: a quote changed meanwhile is read again, never overwritten. A failure leaves the
// new order as it is.
void linkQuote(const std::string& dir, const std::string& quoteID, const NewOrderID& n, const std::string& who) {
  std::lock_guard held(quotes::quoteMu());
  std::string why = "it changed at the office on every try";
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto got = store::GetRev(dir, store::Quotes, quoteID);
    auto q = got ? store::DecodeMap(got->first) : Result<json::Value>(std::unexpected(got.error()));
    if (!q) {
      why = q.error().message();
      break;
    }
    std::string now = quotes::nextMoment((*q)["updated"].str(), records::qNow());
    std::string note = "Work order #" + n.no + " made from the quote";
    if ((*q)["status"].str() != "accepted") note += " - not signed (customer not present)";
    q->set("orderId", n.id);
    q->set("orderNo", n.no);
    q->set("status", "accepted");
    q->set("updated", now);
    q->set("updatedBy", who);
    histAppend(*q, histEntry(now, who, "accepted", note));
    if (beforeQuoteWrite()) beforeQuoteWrite()();
    auto put = records::qPutIf(dir, store::Quotes, quoteID, *q, got->second);
    if (put) return;
    why = put.error().message();
    if (!put.error().is(ErrConflict)) break;
  }
  webguard::logCrash("quote " + quoteID + " not linked to work order " + n.id + ": " + why);
}

}  // namespace

void setBeforeQuoteWrite(std::function<void()> fn) { beforeQuoteWrite() = std::move(fn); }

void handleKeyOrder(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  if (!keyOrdersAllowed(r)) return refuse(w, 403, "Placing key orders from the field is turned off on the office PC.");
  auto req = readPhoneRequest(w, r, kBodyCap, false);
  if (!req) return;
  const std::string& dir = req->dir;
  const json::Value* body = &req->body;
  std::string systemID, type, verifyNote, delivery, due, priority, notes, workOrder, po, rid;
  bool read = textMember(*body, "systemId", systemID) && textMember(*body, "type", type) &&
              textMember(*body, "verifyNote", verifyNote) && textMember(*body, "delivery", delivery) &&
              textMember(*body, "due", due) && textMember(*body, "priority", priority) &&
              textMember(*body, "notes", notes) && textMember(*body, "workOrder", workOrder) &&
              textMember(*body, "po", po) && textMember(*body, "rid", rid);
  auto verified = read ? json::optBool(*body, "verified") : Result<std::optional<bool>>(std::nullopt);
  auto caller = read ? callerOf(*body) : std::nullopt;
  const json::Value* lines = read ? json::findCI(*body, "keys") : nullptr;
  if (!read || !verified || !caller || (lines != nullptr && !lines->isArray())) return refuse(w, 400, "bad request");

  if (!text::recordIDOK(systemID) || !store::Has(dir, store::Systems, systemID))
    return refuse(w, 400, "Pick the customer's key system.");
  if (!isKeyType(type)) type = kDefaultKeyType;
  json::Value keys = json::Value::newArray();
  std::vector<std::string> keyText;
  if (lines != nullptr) {
    for (const auto& line : lines->array()) {
      std::string symbol, note;
      auto qty = line.isObject() ? json::optInt(line, "qty") : Result<std::optional<int64_t>>(std::nullopt);
      if (!line.isObject() || !textMember(line, "symbol", symbol) || !textMember(line, "note", note) || !qty)
        return refuse(w, 400, "bad request");
      symbol = std::string(text::trimSpace(symbol));
      for (char& c : symbol) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (symbol.empty()) continue;
      if (!keySymbol(symbol)) return refuse(w, 400, "\"" + symbol + "\" is not a key symbol.");
      int64_t n = std::clamp<int64_t>(qty->value_or(0), 1, 500);
      json::Value k = json::Value::newObject();
      k.set("symbol", symbol);
      k.set("qty", n);
      k.set("note", quotes::trimCut(note, 200));
      keys.push(std::move(k));
      keyText.push_back(std::to_string(n) + " × " + symbol);
    }
  }
  if (keys.size() == 0) return refuse(w, 400, "Add at least one key.");
  if (caller->name.empty()) return refuse(w, 400, "Enter who is asking for the keys.");
  po = quotes::trimCut(po, 40);
  if (po.empty() && custrules::systemPoRequired(dir, systemID))
    return refuse(w, 400, "This customer requires a PO #. Enter it in PO / job # first.");
  if (auto names = sigCardNames(dir, systemID); !names.empty()) {
    std::optional<std::string> onCard;
    for (const auto& n : names)
      if (quotes::sameFold(n, caller->name)) onCard = n;
    if (!onCard)
      return refuse(w, 400, "\"" + caller->name + "\" is not on the signature card. Pick a name from the list - the "
                                                   "customer must add anyone else to the signature card first.");
    caller->name = *onCard;
    // A card that lists names is there to be checked: the order says it was.
    if (!verified->value_or(false))
      return refuse(w, 400, "Confirm that you checked who is asking for the keys against the signature card.");
  }
  bool knownDelivery = false;
  for (const char* d : kDeliveries) knownDelivery = knownDelivery || delivery == d;
  if (!knownDelivery) delivery = kDeliveries[0];
  if (!dayForm(due)) due.clear();
  std::string tech = sessionTech(r), who = whoLabel(r);
  bool toShop = keyOrdersToShop(r);
  if (!ridOK(rid)) rid.clear();

  std::lock_guard held(writeMu());
  if (auto made = madeBefore(dir, rid, tech)) return answerMade(w, *made, true);
  auto n = nextOrderID(dir);
  if (!n) return refuse(w, 503, "Couldn't get a work order number: " + n.error().message());
  std::string now = nowISO();
  json::Value o = newOrder(*n, now, tech, who, rid, workOrder, systemID, dir);
  o.set("status", toShop ? "sent" : "new");
  o.set("type", type);
  o.set("priority", priorityOf(priority));
  o.set("caller", callerValue(*caller));
  o.set("verified", verified->value_or(false));
  o.set("verifyNote", quotes::trimCut(verifyNote, 300));
  o.set("keys", std::move(keys));
  o.set("delivery", delivery);
  o.set("due", due);
  o.set("window", "");
  o.set("po", po);
  o.set("notes", quotes::trimCut(notes, 2000));
  json::Value history = json::Value::newArray();
  history.push(histEntry(now, who, "new", "Key order placed from the field"));
  if (toShop) history.push(histEntry(now, who, "sent", ""));
  o.set("history", std::move(history));
  NewOrderSaved saved = writeNewOrder(dir, n->id, o);
  if (saved.status != 200) return refuse(w, saved.status, saved.error);
  if (!workOrder.empty() && workOrder != n->id) {
    std::string list;
    for (const auto& k : keyText) list += (list.empty() ? "" : ", ") + k;
    noteOnOrder(dir, workOrder, tech, who, "Key order #" + n->no + " placed (" + list + ")");
  }
  answerNew(w, *n, saved.data);
}

void handleNewWorkOrder(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  if (!newWorkOrdersAllowed(r))
    return refuse(w, 403, "Adding work orders from the field is turned off for you on the office PC.");
  auto req = readPhoneRequest(w, r, kBodyCap, false);
  if (!req) return;
  const std::string& dir = req->dir;
  const json::Value* body = &req->body;
  std::string rid, systemID, type, work, priority, start, due, window, po, quoteID;
  bool read = textMember(*body, "rid", rid) && textMember(*body, "systemId", systemID) &&
              textMember(*body, "type", type) && textMember(*body, "work", work) &&
              textMember(*body, "priority", priority) && textMember(*body, "start", start) &&
              textMember(*body, "due", due) && textMember(*body, "window", window) && textMember(*body, "po", po) &&
              textMember(*body, "quoteId", quoteID);
  auto caller = read ? callerOf(*body) : std::nullopt;
  const json::Value* salesIn = read ? json::findCI(*body, "sales") : nullptr;
  if (!read || !caller || (salesIn != nullptr && !salesIn->isArray())) return refuse(w, 400, "bad request");
  std::vector<std::string> salesSent;
  if (salesIn != nullptr) {
    for (const auto& s : salesIn->array()) {
      if (!s.isString()) return refuse(w, 400, "bad request");
      salesSent.push_back(s.str());
    }
  }

  if (!text::recordIDOK(systemID) || !store::Has(dir, store::Systems, systemID))
    return refuse(w, 400, "Pick the customer.");
  work = quotes::trimCut(work, 2000);
  if (work.empty()) return refuse(w, 400, "Say what work needs to be done.");
  if (caller->name.empty()) return refuse(w, 400, "Enter who asked for the work.");
  po = quotes::trimCut(po, 40);
  if (po.empty() && custrules::systemPoRequired(dir, systemID))
    return refuse(w, 400, "This customer requires a PO #. Enter it in PO / job # first.");
  if (type == "New key system / quote") type = "New key system";
  if (type == "Lock repair / service call") type = "Lock repair";
  bool knownType = false;
  for (const char* t : kWorkTypes) knownType = knownType || type == t;
  if (!knownType) type = kWorkTypes[0];
  bool later = start == "later";
  if (!dayForm(due)) due.clear();
  if (due.empty() && !later) due = timefmt::formatDay(tessary::now(), timefmt::Zone::local());
  std::string tech = sessionTech(r), who = whoLabel(r);
  if (!ridOK(rid)) rid.clear();

  std::lock_guard held(writeMu());
  if (auto made = madeBefore(dir, rid, tech)) return answerMade(w, *made, true);
  std::optional<json::Value> quote;
  if (!quoteID.empty()) {
    if (!quotes::quoteID(quoteID)) return refuse(w, 400, "That quote wasn't found.");
    auto q = store::GetMap(dir, store::Quotes, quoteID);
    if (!q) return refuse(w, 400, "Quote " + quoteID + " wasn't found at the office.");
    std::string status = (*q)["status"].str();
    if (status == "declined" || status == "cancel")
      return refuse(w, 400, "Quote " + quoteID + " is marked " + (status == "cancel" ? "Cancelled" : "Declined") +
                                " - reopen it before making a work order.");
    std::string linked = (*q)["orderId"].str();
    if (text::recordIDOK(linked)) {
      if (auto had = store::GetRev(dir, store::Orders, linked)) {
        auto doc = json::parse(had->first);
        return answerMade(w, Made{linked, had->first, doc ? (*doc)["no"] : json::Value()}, true, true);
      }
    }
    quote = std::move(*q);
  }
  std::string now = nowISO();
  auto n = nextOrderID(dir);
  if (!n) return refuse(w, 503, "Couldn't get a work order number: " + n.error().message());

  // Sales names: blanks folded, cut, each person once, ten at most; from the quote when none came.
  auto salesList = [](const std::vector<std::string>& names) {
    json::Value out = json::Value::newArray();
    std::vector<std::string> taken;
    for (const auto& raw : names) {
      std::string name = quotes::trimCut(quotes::squeezeSpace(raw), 80);
      if (name.empty() || taken.size() >= 10) continue;
      bool seen = false;
      for (const auto& t : taken) seen = seen || quotes::sameFold(t, name);
      if (seen) continue;
      taken.push_back(name);
      out.push(name);
    }
    return out;
  };
  json::Value sales = salesList(salesSent);
  if (sales.size() == 0 && quote) {
    std::vector<std::string> fromQuote;
    const json::Value& qs = (*quote)["sales"];
    if (qs.isArray())
      for (const auto& s : qs.array()) fromQuote.push_back(s.isString() ? s.str() : s.isNumber() ? s.numberText() : "");
    sales = salesList(fromQuote);
  }

  json::Value o = newOrder(*n, now, tech, who, rid, "", systemID, dir);
  o.set("status", later ? "dispatched" : "onsite");
  o.set("type", type);
  o.set("priority", priorityOf(priority));
  o.set("caller", callerValue(*caller));
  o.set("verified", false);
  o.set("verifyNote", "");
  json::Value line = json::Value::newObject();
  line.set("symbol", "");
  line.set("qty", 1);
  line.set("note", "");
  json::Value keys = json::Value::newArray();
  keys.push(std::move(line));
  o.set("keys", std::move(keys));
  o.set("delivery", kDeliveries[0]);
  o.set("due", due);
  o.set("window", quotes::trimCut(window, 40));
  o.set("po", po);
  o.set("notes", work);
  json::Value history = json::Value::newArray();
  history.push(histEntry(now, who, "new",
                     quote ? "Work order created from the field - from quote " + quoteID : "Work order created from the field"));
  history.push(histEntry(now, who, later ? "dispatched" : "onsite", later ? "" : "Arrived on site"));
  o.set("history", std::move(history));
  if (sales.size() > 0) o.set("sales", std::move(sales));
  if (quote) {
    o.set("quoteId", quoteID);
    o.set("quoteLinked", true);
  }
  NewOrderSaved saved = writeNewOrder(dir, n->id, o);
  if (saved.status != 200) return refuse(w, saved.status, saved.error);
  if (quote) linkQuote(dir, quoteID, *n, who);
  answerNew(w, *n, saved.data);
}

}  // namespace tessary::field
