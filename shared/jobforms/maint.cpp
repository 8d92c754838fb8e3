/*
 * Stores and cleans maintenance reports, keeps the technicians' GSA numbers in one JSON file, and
 * gathers the facts a report takes from its work order. Input passes through cleanItems, while
 * stored records pass through maintDecode unclipped. writeReport gives both the file and the JSON
 * answer their shape. The find functions tell a missing file from an unreadable one, and changes
 * rely on that to leave a damaged file alone. Code that reads, changes and saves must hold the
 * record's lock throughout, as gsaSet and maintEmailed do.
 */
#include "shared/jobforms/maint.h"

#include "shared/company/company.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/mailtext/senders.h"
#include "shared/pdftext/pdftext.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::jobforms {
namespace {

using NC = json::Value::NameCase;

std::string gsaPath(const std::string& dataDir) { return dataDir + "/zuriredu/gsa.json"; }

// The key of the GSA list: " ABC " and "abc" both give "abc". Only A-Z are lowered and other bytes
// stay as they are. Lookups and changes must both go through here or they miss each other's
// entries.
std::string lowerKey(std::string_view name) {
  std::string k(text::trimSpace(name));
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

// A work order's number as text: a number's digits as a whole number, a string as it is.
std::string orderNoOf(const json::Value& order) {
  const json::Value& no = order.get("no");
  if (no.isString()) return no.str();
  if (no.isNumber()) {
    // The cast drops any fraction, so 1302.0 and 1302.9 both give "1302".
    if (auto d = no.asDouble()) return pdftext::pStrFloat(static_cast<double>(static_cast<long long>(*d)));
  }
  return "";
}

}  // namespace

// Carriage returns and outer blanks go before the cut, so they don't use up the limit. Cutting by
// code points keeps a multi-byte character whole.
std::string maintClip(std::string_view s, std::size_t n) {
  std::string noCR;
  noCR.reserve(s.size());
  for (char c : s)
    if (c != '\r') noCR += c;
  return std::string(text::cutRunes(text::trimSpace(noCR), n));
}

bool maintID(std::string_view id) {
  // The size test comes first because id[0] needs a character. The longest id is 49 characters,
  // the "o" included.
  return id.size() >= 2 && id[0] == 'o' && text::idOK(id.substr(1), 1, 48);
}

MaintItem cleanItem(const json::Value& v) {
  MaintItem it;
  it.mfr = maintClip(v.memberText("mfr"), 120);
  it.type = maintClip(v.memberText("type"), 120);
  it.serial = maintClip(v.memberText("serial"), 120);
  it.location = maintClip(v.memberText("location"), 200);
  it.problems = maintClip(v.memberText("problems"), 4000);
  it.maint = maintClip(v.memberText("maint"), 4000);
  std::string kind = v.memberText("kind");
  // The match is exact: "Door" or "door " leaves the kind empty.
  if (kind == "container" || kind == "door") it.kind = kind;
  std::string cls = v.memberText("class");
  // Relies on the kind set just above. On a container "4" is kept, "12" fails the length test and
  // "7" the range; on a door any class is dropped.
  if (it.kind == "container" && cls.size() == 1 && cls[0] >= '1' && cls[0] <= '6') it.cls = cls;
  return it;
}

// Emptiness is judged after cleaning, so an item holding just blanks or an unknown kind is
// skipped.
std::vector<MaintItem> cleanItems(const json::Value& items) {
  std::vector<MaintItem> out;
  for (const json::Value& v : items.array()) {
    MaintItem it = cleanItem(v);
    // A class alone doesn't make a lock.
    if (it.mfr.empty() && it.type.empty() && it.serial.empty() && it.location.empty() && it.kind.empty() &&
        it.problems.empty() && it.maint.empty())
      continue;
    out.push_back(std::move(it));
    // Tested after the push, so skipped items don't count towards the limit.
    if (out.size() == kMaxItems) break;
  }
  return out;
}

namespace {
// The one place that sets the key order and which keys may be absent. systemId, invoiceNo,
// invoiceDate, notes and emailed are left out when empty; the others are written even when blank.
// A new field needs a line here and one in maintDecode.
void writeReport(json::Writer& w, const MaintReport& r) {
  w.beginObject();
  w.member("id", r.id).member("orderNo", r.orderNo);
  if (!r.systemId.empty()) w.member("systemId", r.systemId);
  w.member("customer", r.customer);
  if (!r.invoiceNo.empty()) w.member("invoiceNo", r.invoiceNo);
  if (!r.invoiceDate.empty()) w.member("invoiceDate", r.invoiceDate);
  w.key("items").beginArray();
  for (const MaintItem& it : r.items) {
    w.beginObject()
        .member("mfr", it.mfr)
        .member("type", it.type)
        .member("serial", it.serial)
        .member("location", it.location)
        .member("kind", it.kind)
        .member("class", it.cls)
        .member("problems", it.problems)
        .member("maint", it.maint)
        .endObject();
  }
  w.endArray();
  w.member("tech", r.tech).member("gsa", r.gsa).member("org", r.org);
  if (!r.notes.empty()) w.member("notes", r.notes);
  w.member("created", r.created).member("createdBy", r.createdBy).member("updated", r.updated).member("by", r.by);
  if (r.emailed.size() > 0) w.member("emailed", r.emailed);
  w.endObject();
}
}  // namespace

std::string maintEncode(const MaintReport& r) {
  json::Writer w(json::EncodeOptions{.indent = 2, .escapeHtml = false});
  writeReport(w, r);
  return w.take() + "\n";
}

// Writes the report as text and parses it back, so that the answer and the file can't drift apart
// in their keys.
json::Value maintJSON(const MaintReport& r) {
  json::Writer w;
  writeReport(w, r);
  auto v = json::parse(w.str());
  return v ? *v : json::Value();
}

MaintReport maintDecode(const json::Value& v) {
  MaintReport r;
  r.id = v.memberText("id");
  r.orderNo = v.memberText("orderNo");
  r.systemId = v.memberText("systemId");
  r.customer = v.memberText("customer");
  r.invoiceNo = v.memberText("invoiceNo");
  r.invoiceDate = v.memberText("invoiceDate");
  for (const json::Value& it : v.get("items").array()) {
    // Filled by position: the order must match the fields of MaintItem, where kind and cls stand
    // before problems and maint.
    r.items.push_back({it.memberText("mfr"), it.memberText("type"), it.memberText("serial"),
                       it.memberText("location"), it.memberText("kind"), it.memberText("class"),
                       it.memberText("problems"), it.memberText("maint")});
  }
  r.tech = v.memberText("tech");
  r.gsa = v.memberText("gsa");
  r.org = v.memberText("org");
  r.notes = v.memberText("notes");
  r.created = v.memberText("created");
  r.createdBy = v.memberText("createdBy");
  r.updated = v.memberText("updated");
  r.by = v.memberText("by");
  // Anything but an array is ignored and the default empty array stays, so that maintEmailed can
  // push to it.
  if (v.get("emailed").isArray()) r.emailed = v.get("emailed");
  return r;
}

// A record that is there but doesn't parse to an object is an error, not "none". Treating it as
// none would let a save write a new report over it.
Result<std::optional<MaintReport>> maintFind(const std::string& dataDir, const std::string& id) {
  store::Found f = store::FindRec(dataDir, store::MaintReports, id);
  if (f.state == store::Found::Missing) return std::optional<MaintReport>();
  if (f.state == store::Found::Readable) {
    auto v = json::parse(f.bytes);
    if (v && v->isObject()) return std::optional<MaintReport>(maintDecode(*v));
  }
  return failMsg("The maintenance report couldn't be read - nothing was changed.");
}

// Here missing and unreadable look the same, so a caller about to save needs maintFind instead.
std::optional<MaintReport> maintLoad(const std::string& dataDir, const std::string& id) {
  auto f = maintFind(dataDir, id);
  return f ? *f : std::nullopt;
}

// As no revision is tested, a change made between a caller's read and this write would be lost
// unless the caller holds the record's lock.
Status maintSave(const std::string& dataDir, const MaintReport& r) {
  auto put = store::Put(dataDir, store::MaintReports, r.id, maintEncode(r), store::AnyRev);
  if (!put) return fail(put.error());
  return {};
}

Result<GsaList> gsaFind(const std::string& dataDir) {
  GsaList out;
  store::Found f = store::FindFile(gsaPath(dataDir));
  // No file yet counts as an empty list, which lets gsaSet create it with the first number.
  if (f.state == store::Found::Missing) return out;
  auto v = f.state == store::Found::Readable ? json::parse(f.bytes) : Result<json::Value>(failMsg("unreadable"));
  if (!v || !v->isObject()) return failMsg("The GSA numbers couldn't be read - nothing was changed.");
  for (const auto& [k, e] : v->object()) out[k] = {e.memberText("name"), e.memberText("gsa")};
  return out;
}

// For reading: an unreadable file gives an empty list. gsaSet uses gsaFind, since saving such a
// list would wipe the stored numbers.
GsaList gsaAll(const std::string& dataDir) {
  auto l = gsaFind(dataDir);
  return l ? *l : GsaList{};
}

std::string gsaOf(const std::string& dataDir, std::string_view tech) {
  GsaList l = gsaAll(dataDir);
  auto it = l.find(lowerKey(tech));
  return it == l.end() ? "" : it->second.second;
}

json::Value gsaJSON(const GsaList& list) {
  json::Value o = json::Value::newObject();
  for (const auto& [k, e] : list) {
    json::Value one = json::Value::newObject();
    one.set("name", e.first);
    one.set("gsa", e.second);
    o.set(k, std::move(one));
  }
  return o;
}

Status gsaSet(const std::string& dataDir, std::string_view tech, std::string_view gsa) {
  std::string name(text::trimSpace(tech));
  if (name.empty()) return failMsg("no name");
  // Locked before the list is read, because the whole file is rewritten and two changes at once
  // could otherwise drop one of the numbers.
  auto lock = store::LockRecordPath(dataDir, gsaPath(dataDir));
  if (!lock) return fail(lock.error());
  auto list = gsaFind(dataDir);
  if (!list) return fail(list.error());
  std::string number(text::trimSpace(gsa));
  if (number.empty())
    list->erase(lowerKey(name));
  else
    (*list)[lowerKey(name)] = {name, number};
  return store::Save(gsaPath(dataDir), json::encode(gsaJSON(*list), {.indent = 2, .escapeHtml = false}) + "\n");
}

// Fails just when the order can't be had. A missing system or invoice leaves facts blank or taken
// from elsewhere.
Result<MaintOrder> maintOrder(const std::string& dataDir, const std::string& id) {
  auto order = store::GetMap(dataDir, store::Orders, id);
  if (!order) return failMsg("That work order isn't on file any more.");
  MaintOrder mo{*order, std::nullopt, json::Value::newObject()};
  const json::Value& o = mo.order;
  std::string sys = pdftext::pStr(&o, "systemId");
  // An id with a slash, backslash or dot, such as "a.b", isn't looked up. The order is then
  // treated as one without a system, and its own "cust" is used.
  if (!sys.empty() && sys.find_first_of("/\\.") == std::string::npos) {
    if (auto s = store::GetMap(dataDir, store::Systems, sys)) mo.system = *s;
  }
  const json::Value* inv = o.find("invoice");
  // An invoice counts unless its "void" is an object. A voided one gives no number, date or
  // technician.
  bool invCounts = inv != nullptr && inv->isObject() && !inv->get("void").isObject();
  json::Value& info = mo.info;
  info.set("orderNo", orderNoOf(o));
  info.set("type", pdftext::pStr(&o, "type"));
  info.set("invoiceNo", invCounts ? pdftext::pStr(inv, "no") : "");
  info.set("invoiceDate", invCounts ? pdftext::pStr(inv, "date") : "");
  const json::Value* cust = o.find("cust");
  if (mo.system) {
    const json::Value& s = *mo.system;
    const json::Value* contact = s.get("sigCard").find("contact");
    info.set("customer", pdftext::pStr(&s, "customer"));
    info.set("site", pdftext::pStr(&s, "site"));
    std::string email = pdftext::pStr(contact, "email");
    std::string billEmail = pdftext::pStr(s.find("billTo"), "email");
    // When a third party pays, its e-mail replaces the contact's, but a blank one doesn't. The
    // contact's name stays either way.
    if (s.get("thirdParty").asBool() && !billEmail.empty()) email = billEmail;
    info.set("email", email);
    info.set("contact", pdftext::pStr(contact, "name"));
  } else {
    info.set("customer", pdftext::pStr(cust, "name"));
    info.set("site", pdftext::pStr(cust, "site"));
    info.set("email", pdftext::pStr(cust, "email"));
    info.set("contact", pdftext::pStr(cust, "contact"));
  }
  info.set("org", company::companyName(company::companyInfo(dataDir)));
  // The technician on a counting invoice goes before the one on the order. The GSA number is
  // looked up after this choice, so it belongs to the name shown.
  std::string tech = invCounts ? pdftext::pStr(inv, "tech") : "";
  if (tech.empty()) tech = pdftext::pStr(&o, "tech");
  info.set("tech", tech);
  info.set("gsa", gsaOf(dataDir, tech));
  info.set("po", pdftext::pStr(&o, "po"));
  if (mo.system) {
    auto choices = mailtext::mailChoicesFor(*mo.system);
    if (!choices.empty()) info.set("emailChoices", mailtext::mailChoicesJSON(choices));
  }
  return mo;
}

Status maintEmailed(const std::string& dataDir, const std::string& id, const std::vector<std::string>& to,
                    const std::string& by) {
  // The lock covers both the read and the save, so two mailings at once each keep their entry.
  auto lock = store::Lock(dataDir, store::MaintReports, id);
  if (!lock) return fail(lock.error());
  auto found = maintFind(dataDir, id);
  if (!found) return fail(found.error());
  // With no report on file nothing is written and the call still succeeds.
  if (!*found) return {};
  MaintReport r = std::move(**found);
  std::string joined;
  for (const auto& a : to) joined += (joined.empty() ? "" : ", ") + a;
  json::Value e = json::Value::newObject();
  e.set("to", joined);
  e.set("at", timefmt::rfc3339Local(now()));
  e.set("by", by);
  // Added at the end, so entries stand in the order they were made. The report's updated and by
  // aren't touched.
  r.emailed.push(std::move(e));
  return maintSave(dataDir, r);
}

}  // namespace tessary::jobforms
