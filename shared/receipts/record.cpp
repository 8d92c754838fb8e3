/*
 * Turns receipts into JSON and back, reads and writes them in the store by revision, and checks a
 * submitted body before its values reach a record. A submission goes through decodeRcptIn,
 * rcptCheck, rcptSetFields and rcptWrite in that order: rcptCheck corrects the body in place and
 * fills RcptFound, and rcptSetFields relies on both. A change to a stored receipt starts with
 * rcptReadRev, whose revision goes back to rcptWrite. None of these functions locks rcptMu; a
 * caller that reads and then writes has to hold it.
 */
#include "shared/receipts/record.h"

#include <algorithm>
#include <chrono>

#include "shared/ap/fields.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/core/timetext.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/purchasing/porecord.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::receipts {
namespace {

bool hexLower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view s) { return text::simpleLower(s); }

std::string trim(std::string_view s) { return std::string(text::trimSpace(s)); }

bool validDay(std::string_view s) { return s.size() == 10 && timefmt::parseDay(s).has_value(); }

// A member of the body: absent or null leaves the target; another type fails.
bool textIn(const json::Value& v, const char* k, std::string& out) {
  const json::Value* m = v.find(k);
  if (m == nullptr || m->isNull()) return true;
  if (!m->isString()) return false;
  out = m->str();
  return true;
}
bool boolIn(const json::Value& v, const char* k, bool& out) {
  const json::Value* m = v.find(k);
  if (m == nullptr || m->isNull()) return true;
  if (!m->isBool()) return false;
  out = m->asBool();
  return true;
}

// Null gives no account with ok on, another non-object none with ok off. In an object the first
// member of a wrong type turns ok off and ends the reading, yet the account comes back with what
// was read: {"listID":"a","fullName":5,"type":"Bank"} keeps the listID and leaves type empty.
std::optional<RcptAcct> acctOf(const json::Value& v, bool& ok) {
  ok = true;
  if (!v.isObject()) {
    ok = v.isNull();
    return std::nullopt;
  }
  RcptAcct a;
  ok = textIn(v, "listID", a.listID) && textIn(v, "fullName", a.fullName) && textIn(v, "type", a.type) &&
       textIn(v, "name", a.name) && textIn(v, "number", a.number);
  return a;
}

}  // namespace

bool rcptIDRe(std::string_view id) {
  if (id.size() != 19 || id[0] != 'R') return false;
  for (std::size_t i = 1; i < 13; ++i)
    if (!digit(id[i])) return false;
  for (std::size_t i = 13; i < 19; ++i)
    if (!hexLower(id[i])) return false;
  return true;
}

bool rcptTokRe(std::string_view tok) {
  if (tok.size() != 28 || tok[24] != '.') return false;
  for (std::size_t i = 0; i < 24; ++i)
    if (!hexLower(tok[i])) return false;
  std::string_view kind = tok.substr(25);
  return kind == "pdf" || kind == "jpg" || kind == "png";
}

std::string rcptHex(std::size_t n) { return crypto::randomHex(n); }

std::string rcptNewID() {
  // From 20250120-120000 the two pieces are 250120 and 120000, without the century and the dash.
  // The three random bytes tell receipts of the same second apart and bring the id to the 19
  // characters rcptIDRe asks for.
  std::string c = timefmt::compactLocal(now());  // YYYYMMDD-hhmmss
  return "R" + c.substr(2, 6) + c.substr(9, 6) + rcptHex(3);
}

std::string rcptMoney(int64_t cents) {
  // The sign is taken off in unsigned arithmetic because negating the lowest int64_t would
  // overflow.
  uint64_t a = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::string whole = std::to_string(a / 100);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 1234 that is the 2.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  unsigned c = static_cast<unsigned>(a % 100);
  return (cents < 0 ? "-" : "") + grouped + "." + static_cast<char>('0' + c / 10) + static_cast<char>('0' + c % 10);
}

// Control characters turn into blanks before the trim, so a tab or line break at either end goes
// too. The cut comes last and can leave a blank at the end: "ab cd" cut to 3 is "ab ".
std::string rcptClip(std::string_view s, std::size_t n) {
  std::string t(s);
  // Without the cast the bytes of UTF-8 characters would be negative where char is signed, and be
  // blanked as well.
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return std::string(text::cutRunes(text::trimSpace(t), n));
}

bool rcptJobCat(std::string_view category) {
  std::string c = lower(trim(category));
  return c == "parts" || c == "parts for a job" || c.find("for a job") != std::string::npos ||
         c.find("job parts") != std::string::npos || c.find("job materials") != std::string::npos;
}

// Reads "net" and a day count up to 365; 0 also stands for terms it can't read, such as "net30
// days" or "net 400".
int rcptTermsDays(std::string_view terms) {
  std::string t = lower(trim(terms));
  if (!t.starts_with("net")) return 0;
  std::string rest = trim(std::string_view(t).substr(3));
  // At most four digits reach stoi, so it can't throw.
  if (rest.empty() || rest.size() > 4 || !std::all_of(rest.begin(), rest.end(), digit)) return 0;
  int n = std::stoi(rest);
  return n <= 365 ? n : 0;
}

// An account known by listID or fullName drops the typed name; otherwise the name alone is kept,
// without a type. With none of the three there is no account.
std::optional<RcptAcct> rcptCleanAcct(const std::optional<RcptAcct>& a) {
  if (!a) return std::nullopt;
  RcptAcct c;
  c.listID = rcptClip(a->listID, 60);
  c.fullName = rcptClip(a->fullName, 160);
  c.name = rcptClip(a->name, 60);
  if (a->type == "Bank" || a->type == "CreditCard") c.type = a->type;
  if (!c.listID.empty() || !c.fullName.empty()) {
    c.name.clear();
    return c;
  }
  c.type.clear();
  if (c.name.empty()) return std::nullopt;
  return c;
}

std::string encodeRcpt(const Rcpt& r) {
  json::Writer w = records::qWriter();
  // With omit off the member is written even when empty, so a manual receipt still has "file":"".
  // Members left out read back as empty in decodeRcpt, so nothing is lost.
  auto text = [&](const char* k, const std::string& v, bool omit) {
    if (!omit || !v.empty()) w.member(k, v);
  };
  auto flag = [&](const char* k, bool v) {
    if (v) w.member(k, true);
  };
  w.beginObject();
  text("id", r.id, false);
  text("tech", r.tech, false);
  text("by", r.by, true);
  text("at", r.at, false);
  text("kind", r.kind, false);
  text("date", r.date, false);
  w.member("amount", r.amount);
  text("vendor", r.vendor, true);
  text("vendorId", r.vendorId, true);
  flag("vendorNew", r.vendorNew);
  text("category", r.category, true);
  text("po", r.po, true);
  text("note", r.note, true);
  text("file", r.file, false);
  text("status", r.status, false);
  text("billId", r.billId, true);
  text("doneAt", r.doneAt, true);
  text("doneBy", r.doneBy, true);
  text("reason", r.reason, true);
  if (r.ocr.isObject() && r.ocr.size() > 0) w.member("ocr", r.ocr);
  flag("manual", r.manual);
  text("orderId", r.orderId, true);
  text("orderNo", r.orderNo, true);
  text("job", r.job, true);
  text("poId", r.poId, true);
  if (r.payFrom) {
    w.key("payFrom").beginObject();
    text("listID", r.payFrom->listID, true);
    text("fullName", r.payFrom->fullName, true);
    text("type", r.payFrom->type, true);
    text("name", r.payFrom->name, true);
    w.endObject();
  }
  text("dueDate", r.dueDate, true);
  text("rid", r.rid, true);
  flag("offline", r.offline);
  w.endObject();
  return w.take();
}

json::Value rcptJson(const Rcpt& r) { return json::parse(encodeRcpt(r)).value_or(json::Value()); }

// A text, flag or amount of the wrong type refuses the whole record, but an ocr or payFrom of
// another type doesn't: the receipt stays readable without it. decodeRcptIn refuses a body for
// either.
std::optional<Rcpt> decodeRcpt(const json::Value& v) {
  if (!v.isObject()) return std::nullopt;
  Rcpt r;
  bool ok = true;
  for (auto [k, f] : {std::pair{"id", &r.id}, {"tech", &r.tech}, {"by", &r.by}, {"at", &r.at}, {"kind", &r.kind},
                      {"date", &r.date}, {"vendor", &r.vendor}, {"vendorId", &r.vendorId},
                      {"category", &r.category}, {"po", &r.po}, {"note", &r.note}, {"file", &r.file},
                      {"status", &r.status}, {"billId", &r.billId}, {"doneAt", &r.doneAt}, {"doneBy", &r.doneBy},
                      {"reason", &r.reason}, {"orderId", &r.orderId}, {"orderNo", &r.orderNo}, {"job", &r.job},
                      {"poId", &r.poId}, {"dueDate", &r.dueDate}, {"rid", &r.rid}})
    ok = ok && textIn(v, k, *f);
  ok = ok && boolIn(v, "vendorNew", r.vendorNew) && boolIn(v, "manual", r.manual) && boolIn(v, "offline", r.offline);
  if (!ok) return std::nullopt;
  if (const json::Value* a = v.find("amount"); a != nullptr && !a->isNull()) {
    auto n = a->asInt();
    if (!n) return std::nullopt;
    r.amount = *n;
  }
  if (const json::Value* o = v.find("ocr"); o != nullptr && o->isObject()) r.ocr = *o;
  if (const json::Value* p = v.find("payFrom")) {
    bool fine = true;
    r.payFrom = acctOf(*p, fine);
  }
  return r;
}

std::optional<RcptIn> decodeRcptIn(const json::Value& v) {
  if (!v.isObject()) return std::nullopt;
  RcptIn in;
  // vendorNew must be a boolean if it is sent, but its value is dropped: rcptSetFields works it
  // out from the vendor list.
  bool ignored = false;
  bool ok = true;
  for (auto [k, f] : {std::pair{"id", &in.id}, {"tok", &in.tok}, {"kind", &in.kind}, {"date", &in.date},
                      {"vendor", &in.vendor}, {"vendorId", &in.vendorId}, {"category", &in.category},
                      {"po", &in.po}, {"note", &in.note}, {"orderId", &in.orderId}, {"job", &in.job},
                      {"poId", &in.poId}, {"dueDate", &in.dueDate}, {"rid", &in.rid}})
    ok = ok && textIn(v, k, *f);
  ok = ok && boolIn(v, "vendorNew", ignored) && boolIn(v, "manual", in.manual) && boolIn(v, "offline", in.offline);
  if (!ok) return std::nullopt;
  if (const json::Value* a = v.find("amount"); a != nullptr && !a->isNull()) {
    if (!a->isNumber()) return std::nullopt;
    auto n = a->asInt();
    if (!n) return std::nullopt;
    in.amount = *n;
  }
  if (const json::Value* o = v.find("ocr"); o != nullptr && !o->isNull()) {
    if (!o->isObject()) return std::nullopt;
    in.ocr = *o;
  }
  if (const json::Value* p = v.find("payFrom")) {
    bool fine = true;
    in.payFrom = acctOf(*p, fine);
    if (!fine) return std::nullopt;
  }
  return in;
}

Result<RcptRev> rcptReadRev(const std::string& dataDir, const std::string& id) {
  if (!rcptIDRe(id)) return failMsg("bad id");
  auto got = store::GetRev(dataDir, store::Receipts, id);
  if (!got) {
    if (got.error().is(ErrNotFound)) return failMsg("That receipt isn't on file.");
    return failMsg("That receipt couldn't be read.");
  }
  auto v = json::parse(got->first);
  std::optional<Rcpt> r;
  if (v) r = decodeRcpt(*v);
  if (!r) return failMsg("That receipt couldn't be read.");
  return RcptRev{std::move(*r), got->second};
}

Result<Rcpt> rcptRead(const std::string& dataDir, const std::string& id) {
  auto r = rcptReadRev(dataDir, id);
  if (!r) return fail(r.error());
  return std::move(r->rcpt);
}

Result<std::string> rcptWrite(const std::string& dataDir, const Rcpt& r, std::string_view ifRev) {
  return records::qPutIf(dataDir, store::Receipts, r.id, json::Value::raw(encodeRcpt(r)), ifRev);
}

std::vector<Rcpt> rcptList(const std::string& dataDir) {
  std::vector<Rcpt> out;
  for (const std::string& id : store::IDs(dataDir, store::Receipts))
    if (auto r = rcptRead(dataDir, id)) out.push_back(std::move(*r));
  // at is compared as text, and the stable sort leaves receipts of one moment in the store's
  // order.
  std::stable_sort(out.begin(), out.end(), [](const Rcpt& a, const Rcpt& b) { return a.at > b.at; });
  return out;
}

std::vector<RcptVendor> rcptVendors(const std::string& dataDir) {
  std::vector<RcptVendor> out;
  for (const auto& v : purchasing::poVendorsLoad(dataDir).vendors) {
    std::string name = trim(v.name);
    if (!name.empty()) out.push_back({v.id, name, v.terms});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const RcptVendor& a, const RcptVendor& b) { return lower(a.name) < lower(b.name); });
  return out;
}

// Changes in as it checks: poId and orderId are trimmed or cleared, and po and orderId may be
// filled from the purchase order. That order comes first because the job check below may need the
// work order it names.
std::string rcptCheck(const std::string& dataDir, RcptIn& in, RcptFound& found) {
  found = {};
  if (trim(in.category).empty()) return "Pick the category - what the money was spent on.";
  const bool jobCat = rcptJobCat(in.category);
  in.poId = trim(in.poId);
  if (!in.poId.empty()) {
    if (!purchasing::poID(in.poId)) return "Pick the purchase order again.";
    auto po = store::GetMap(dataDir, store::POs, in.poId);
    if (!po) return "Purchase order " + in.poId + " isn't on file any more - pick another.";
    if (po->memberText("status") == "cancel") return "Purchase order " + in.poId + " was cancelled - pick another.";
    found.poChosen = true;
    in.po = in.poId;
    if (jobCat && trim(in.orderId).empty() && (*po)["orderId"].isString()) in.orderId = po->memberText("orderId");
  }
  if (jobCat) {
    std::string oid = trim(in.orderId);
    std::optional<json::Value> order;
    // An id with a slash, a backslash or a dot isn't looked up and counts as a work order not
    // found.
    if (!oid.empty() && oid.find_first_of("/\\.") == std::string::npos) {
      if (auto o = store::GetMap(dataDir, store::Orders, oid)) order = std::move(*o);
    }
    if (!order) {
      // Plain "parts" may go without a work order as long as none was named; "job parts" with none
      // is refused, and so is "parts" with an order that isn't found.
      if (!(oid.empty() && lower(trim(in.category)) == "parts")) return "Pick the work order the parts were for.";
      in.orderId.clear();
    } else {
      in.orderId = oid;
      if ((*order)["no"].isString()) found.orderNo = order->memberText("no");
      const json::Value& cust = (*order)["cust"];
      // The customer's name on the work order comes before the job text sent. Without a work order
      // found.job stays empty, so the sent text isn't stored.
      found.job = cust["name"].isString() ? cust.memberText("name") : in.job;
    }
  } else {
    in.orderId.clear();
  }
  return rcptCheckRest(in, found);
}

std::string rcptCheckRest(RcptIn& in, RcptFound&) {
  if (in.kind != "account") in.kind = "paid";
  if (!validDay(in.date)) return "Pick the date on the receipt.";
  // In cents, so up to 1,000,000.00. Zero passes here; the handlers ask for at least 1 where a
  // receipt is typed in without a picture.
  if (in.amount < 0 || in.amount > 100000000) return "Check the amount.";
  return "";
}

// Sets what the body decides and leaves the rest, such as id, tech, status, note and file, to the
// caller. The vendor id and due date are cleared before they are worked out, so a resubmitted
// receipt keeps none of its earlier ones.
void rcptSetFields(const std::string& dataDir, Rcpt& r, const RcptIn& in, const RcptFound& found) {
  r.kind = in.kind;
  r.date = in.date;
  r.amount = in.amount;
  r.vendor = rcptClip(in.vendor, 120);
  r.po = rcptClip(in.po, 40);
  r.category = rcptClip(in.category, 60);
  r.orderId = rcptClip(in.orderId, 40);
  r.orderNo = rcptClip(found.orderNo, 20);
  r.job = rcptClip(found.job, 120);
  r.poId = found.poChosen ? in.poId : "";
  r.payFrom = rcptCleanAcct(in.payFrom);
  r.vendorId.clear();
  r.vendorNew = false;
  r.dueDate.clear();
  std::string terms;
  bool matched = false;
  if (!r.vendor.empty()) {
    for (const auto& v : rcptVendors(dataDir)) {
      // The first vendor in rcptVendors' order with the sent id or the same name, case aside,
      // wins, and the list's spelling replaces the sent one. If none matches, the vendor is marked
      // new.
      if ((!in.vendorId.empty() && v.id == in.vendorId) || lower(v.name) == lower(r.vendor)) {
        r.vendorId = v.id;
        r.vendor = v.name;
        terms = v.terms;
        matched = true;
        break;
      }
    }
    r.vendorNew = !matched;
  }
  if (r.kind == "account") {
    std::string due = trim(in.dueDate);
    // A valid day sent with the body wins. Otherwise the matched vendor's terms count from the
    // receipt's date: net30 on 2025-01-20 gives 2025-02-19, and terms that can't be read add no
    // days.
    if (validDay(due)) {
      r.dueDate = due;
    } else if (matched && !terms.empty() && validDay(r.date)) {
      r.dueDate = ap::scAddDays(r.date, rcptTermsDays(terms));
    }
  }
}

std::mutex& rcptMu() {
  // Made at the first call and shared by the whole process. It isn't recursive, so a caller that
  // holds it must not lock it again.
  static std::mutex mu;
  return mu;
}

}  // namespace tessary::receipts
