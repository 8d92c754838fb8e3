/*
 * Takes a customer edit sent by a phone, merges it into the stored record and answers with the
 * record and its revision. handleCustomerContact checks the shape of the whole body first, then
 * holds writeMu while patchSystemLocked runs applyEdit on the record. applyEdit passes the record
 * through a fixed series of steps that change it where the edit really differs and add readable
 * phrases to one shared list. Those phrases become an entry in the record's contactEdits history.
 * An empty list ends in kNoChange, which the handler answers as a success with the current record.
 */
#include "field/source/contact.h"

#include <mutex>
#include <optional>
#include <vector>

#include "field/source/appstate.h"
#include "field/source/customers.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/billto/billto.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/custrules/custrules.h"
#include "shared/quotes/quote.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

using quotes::trimCut;
using NC = json::Value::NameCase;

constexpr size_t kBodyCap = 65536;
// Counts the entry being added, so at most 49 older ones are carried over.
constexpr size_t kKeptEdits = 50;
// Further phones are dropped without an error.
constexpr size_t kMaxPhones = 12;
// The edit found nothing the office doesn't already have: nothing is written.
const ErrorKind kNoChange{"nothing to change"};

// key names the member both in the request and in the stored contact, label is the wording used in
// the history, and limit is the length handed to trimCut.
struct ContactField {
  const char* key;
  const char* label;
  size_t limit;
};
constexpr ContactField kContactFields[] = {{"name", "contact", 80},      {"addr1", "street address", 120},
                                           {"addr2", "address line 2", 120}, {"city", "city", 60},
                                           {"state", "state", 20},        {"zip", "ZIP", 15},
                                           {"email", "email", 120}};
// Compared exactly, so "mobile" in lower case is stored as "Other".
constexpr const char* kPhoneTypes[] = {"Office", "Mobile", "Main", "After hours", "Fax", "Other"};

// A missing member and a null both pass, so a phone may leave out what it doesn't have. A number,
// list or object fails.
bool textOrNull(const json::Value* v) { return v == nullptr || v->isNull() || v->isString(); }

// A contactIn as sent: an object (or nothing) of texts and a list of {type, num} texts.
bool contactInOK(const json::Value* c) {
  if (c == nullptr || c->isNull()) return true;
  if (!c->isObject()) return false;
  for (const auto& f : kContactFields)
    if (!textOrNull(json::findCI(*c, f.key))) return false;
  const json::Value* phones = json::findCI(*c, "phones");
  if (phones == nullptr || phones->isNull()) return true;
  if (!phones->isArray()) return false;
  for (const auto& p : phones->array())
    if (!p.isNull() && (!p.isObject() || !textOrNull(json::findCI(p, "type")) || !textOrNull(json::findCI(p, "num"))))
      return false;
  return true;
}

// The state is put in capitals on both sides of the phone's own comparison, so "tx" against "TX"
// is no edit.
std::string field(const json::Value& c, std::string_view key) {
  std::string v = c.memberText(key, NC::Ignore);
  return key == "state" ? upperASCII(std::move(v)) : v;
}

// Brings a sent list into the stored form. The phone's new and earlier lists both go through here,
// so cutting and unknown types can't make them differ by themselves.
json::Value phoneList(const json::Value& c) {
  json::Value out = json::Value::newArray();
  const json::Value* phones = json::findCI(c, "phones");
  if (phones == nullptr || !phones->isArray()) return out;
  for (const auto& p : phones->array()) {
    if (out.size() == kMaxPhones) break;
    std::string type = trimCut(p.memberText("type", NC::Ignore), 20);
    bool known = false;
    for (const char* t : kPhoneTypes) known = known || type == t;
    json::Value e = json::Value::newObject();
    e.set("type", known ? type : "Other");
    e.set("num", trimCut(p.memberText("num", NC::Ignore), 40));
    out.push(std::move(e));
  }
  return out;
}

// Flattens a list into one text for comparing, such as "Office=12|Fax=34". Order counts, so the
// same numbers rearranged are a change. A missing list and an empty one both give an empty text.
std::string phonesKey(const json::Value& list) {
  std::string key;
  if (!list.isArray()) return key;
  bool first = true;
  for (const auto& p : list.array()) {
    if (!p.isObject()) continue;
    if (!first) key += '|';
    first = false;
    key += str(p, "type") + "=" + std::string(text::trimSpace(str(p, "num")));
  }
  return key;
}

bool flagOf(const json::Value& rec, std::string_view key) { return rec[key].asBool(); }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : std::string(sep)) + p;
  return out;
}

bool nonEmptyList(const json::Value& v) { return v.isArray() && v.size() > 0; }

// body is only a reference, so an Edit must not outlive the request it was made from.
struct Edit {
  const json::Value& body;
  std::string id, tech, device;
};

// One optional flag of the body: none when it wasn't sent.
std::optional<bool> sentFlag(const json::Value& body, std::string_view key) {
  // The outer result fails on a wrong type and the inner optional is empty when nothing was sent;
  // both become none here. The handler has already refused wrong types, so the callers can read
  // none as not sent.
  auto v = json::optBool(body, key);
  return v ? *v : std::nullopt;
}
std::optional<std::string> sentText(const json::Value& body, std::string_view key) {
  auto v = json::optString(body, key);
  return v ? *v : std::nullopt;
}

// Merges three versions: what the phone now sends, what it showed before (was) and what the office
// holds. With was "A", sent "A" and office "B", B stays; with sent "C", C replaces B. A field that
// was has but contact lacks counts as cleared.
void contactNotes(const Edit& e, json::Value& contact, std::vector<std::string>& notes) {
  const json::Value* sentP = json::findCI(e.body, "contact");
  const json::Value* wasP = json::findCI(e.body, "was");
  const json::Value none = json::Value::newObject();
  const json::Value& sent = sentP != nullptr && sentP->isObject() ? *sentP : none;
  const json::Value& was = wasP != nullptr && wasP->isObject() ? *wasP : none;
  for (const auto& f : kContactFields) {
    std::string now = trimCut(field(sent, f.key), f.limit);
    // Both sides are trimmed and cut alike, so an overlong value doesn't look edited merely
    // because it was shortened.
    std::string before = trimCut(field(was, f.key), f.limit);
    // Untouched on the phone, or already so at the office: the office's value stays.
    if (now == before || now == text::trimSpace(str(contact, f.key))) continue;
    notes.push_back(now.empty() ? std::string(f.label) + " removed" : std::string(f.label) + ": " + now);
    // A removed field is stored as an empty text, not erased.
    contact.set(f.key, std::move(now));
  }
  json::Value phones = phoneList(sent);
  const std::string key = phonesKey(phones);
  // Phones are compared and replaced as a whole list, not one by one. This return leaves the
  // function, so anything added after it would be skipped whenever the phones are unchanged.
  if (key == phonesKey(phoneList(was)) || key == phonesKey(contact["phones"])) return;
  std::vector<std::string> shown;
  // An entry without a number is stored but not named in the history. If no entry has one, the
  // note says the numbers were removed.
  for (const auto& p : phones.array())
    if (!p["num"].str().empty()) shown.push_back(p["type"].str() + " " + p["num"].str());
  notes.push_back(shown.empty() ? "phone numbers removed" : "phones: " + join(shown, ", "));
  contact.set("phones", std::move(phones));
}

// thirdParty is the gate: when it wasn't sent, billTo and billToId in the body are ignored.
void billToNotes(const Edit& e, json::Value& rec, std::vector<std::string>& notes) {
  auto third = sentFlag(e.body, "thirdParty");
  if (!third) return;
  const json::Value* sentBill = json::findCI(e.body, "billTo");
  json::Value block = custrules::cleanBillTo(sentBill != nullptr ? *sentBill : json::Value());
  const std::string name = block["name"].str();
  // The flag alone isn't enough. Sent as true with a name that is blank after cleaning, it is
  // stored as false.
  const bool on = *third && !name.empty();
  const std::string sentID = e.body.memberText("billToId", NC::Ignore);
  const bool newID = on && billToIDOK(sentID);
  // The blocks are compared as encoded text, which covers all their members at once. If either
  // can't be encoded, the edit counts as a change.
  auto was = store::EncodeJSON(rec["billTo"]);
  auto now = store::EncodeJSON(block);
  bool changed = on != flagOf(rec, "thirdParty") || !was || !now || *was != *now ||
                 (newID && sentID != str(rec, "billToId"));
  if (!changed) return;
  rec.set("thirdParty", on);
  rec.set("billTo", std::move(block));
  if (newID) {
    rec.set("billToId", sentID);
  } else if (!on) {
    rec.erase("billToId");
  }
  notes.push_back(on ? "Bill To: " + name : "no Bill To company any more");
}

void termsNotes(const Edit& e, json::Value& rec, std::vector<std::string>& notes) {
  auto terms = sentText(e.body, "terms");
  if (!terms || !termsKey(*terms)) return;
  const std::string stored = str(rec, "terms");
  // No terms already means due on receipt.
  if (*terms == stored || (*terms == "due" && stored.empty())) return;
  rec.set("terms", *terms);
  // The label is worked out from the record, so the new terms must be set before this line.
  notes.push_back("terms " + std::string(billto::termsOf(rec).label));
}

// on and off are the history phrases for the two directions. A flag that wasn't sent, or already
// stands that way, leaves no trace.
void flagNotes(const Edit& e, json::Value& rec, std::string_view key, const char* on, const char* off,
               std::vector<std::string>& notes) {
  auto v = sentFlag(e.body, key);
  if (!v || *v == flagOf(rec, key)) return;
  rec.set(key, *v);
  notes.push_back(*v ? on : off);
}

// Text that custTypeClean doesn't accept clears a stored type instead of being refused; with no
// type stored it does nothing.
void typeNotes(const Edit& e, json::Value& rec, std::vector<std::string>& notes) {
  auto sent = sentText(e.body, "custType");
  if (!sent) return;
  auto type = custrules::custTypeClean(*sent);
  if (type && *type != str(rec, "custType")) {
    rec.set("custType", *type);
    notes.push_back("customer type " + *type);
  } else if (!type && !str(rec, "custType").empty()) {
    rec.erase("custType");
    notes.push_back("customer type cleared");
  }
}

// Only fills a gap: a record that already has a registration number or a key system is left alone.
// Otherwise it either stores just the number or attaches the record to the master system that owns
// it.
void regNotes(const Edit& e, const std::string& dir, json::Value& rec, std::vector<std::string>& notes) {
  const std::string regNo = trimCut(e.body.memberText("regNo", NC::Ignore), 40);
  if (regNo.empty() || !text::trimSpace(str(rec, "regNo")).empty() || !str(rec, "keySys").empty()) return;
  // Keys of the record's own prevent attaching. A tmk list counts as such only while keySetup is
  // empty.
  const bool ownKeys = nonEmptyList(rec["manualKeys"]) || nonEmptyList(rec["doors"]) ||
                       (nonEmptyList(rec["cfg"]["tmk"]) && str(rec, "keySetup").empty());
  auto master = custrules::findRegMaster(dir, regNo);
  // Just the number is stored when no master has it, when the master found is this very record, or
  // when the record has its own keys.
  if (master.id.empty() || master.id == e.id || ownKeys) {
    rec.set("regNo", regNo);
    if (str(rec, "keySetup") == "none") rec.set("keySetup", "pending");
    notes.push_back("Registration # " + regNo);
    return;
  }
  const json::Value& m = master.rec;
  // From here on the master's data wins. Its own regNo is copied rather than the typed one, so
  // both records carry the same spelling.
  rec.set("keySys", master.id);
  rec.set("regNo", str(m, "regNo"));
  rec.set("platform", str(m, "platform"));
  rec.set("keyway", str(m, "keyway"));
  rec.erase("keySetup");
  const json::Value& mb = m["billTo"];
  // This step runs after billToNotes, so a master with a named Bill To company replaces whatever
  // the same edit set there.
  if (flagOf(m, "thirdParty") && mb.isObject() && !text::trimSpace(str(mb, "name")).empty()) {
    rec.set("thirdParty", true);
    rec.set("billTo", mb);
    if (m["billToId"].isString() && !m["billToId"].str().empty()) rec.set("billToId", m["billToId"]);
  }
  json::Value attached = json::Value::newObject();
  attached.set("at", nowISO());
  attached.set("by", fieldTechBy(e.tech));
  attached.set("to", master.id);
  rec.set("keyAttached", std::move(attached));
  notes.push_back("Registration # " + str(m, "regNo") + " - on the master key system of " + str(m, "customer"));
}

// A member that is missing or isn't an object is replaced by a new empty one. The result refers
// into parent, so changes through it land in the record.
json::Value& objectMember(json::Value& parent, std::string_view key) {
  json::Value* v = parent.find(key);
  if (v == nullptr || !v->isObject()) return parent.set(key, json::Value::newObject());
  return *v;
}

// The order of the steps is the order of the phrases in the history. contactNotes comes first and
// is the only user of contact, a reference into rec, before later steps set other members there.
Status applyEdit(const Edit& e, const std::string& dir, json::Value& rec) {
  std::vector<std::string> notes;
  json::Value& card = objectMember(rec, "sigCard");
  json::Value& contact = objectMember(card, "contact");
  contactNotes(e, contact, notes);
  flagNotes(e, rec, "taxExempt", "set as tax exempt", "no longer tax exempt", notes);
  billToNotes(e, rec, notes);
  termsNotes(e, rec, notes);
  typeNotes(e, rec, notes);
  flagNotes(e, rec, "poRequired", "PO # required", "PO # no longer required", notes);
  regNotes(e, dir, rec, notes);
  // sigCard and contact may already have been created in rec by now; failing here keeps those
  // empty objects from being saved as an edit.
  if (notes.empty()) return fail(kNoChange);
  json::Value entry = json::Value::newObject();
  entry.set("at", nowISO());
  entry.set("tech", e.tech);
  entry.set("device", e.device);
  entry.set("changes", join(notes, "; "));
  json::Value edits = json::Value::newArray();
  if (const json::Value* old = rec.find("contactEdits"); old != nullptr && old->isArray()) {
    const auto& list = old->array();
    // Leaves room for the new entry: with 50 stored, from is 1, so 49 are copied and the list ends
    // at 50 again. With 49 stored, from is 0 and all stay.
    size_t from = list.size() >= kKeptEdits ? list.size() - (kKeptEdits - 1) : 0;
    for (size_t i = from; i < list.size(); ++i) edits.push(list[i]);
  }
  edits.push(std::move(entry));
  rec.set("contactEdits", std::move(edits));
  return {};
}

// Blank passes because clearing the address is a valid edit. Otherwise an @ is required and no
// space or tab may occur.
bool emailOK(std::string_view email) {
  return email.empty() || (email.find('@') != std::string_view::npos && email.find_first_of(" \t") == std::string_view::npos);
}

}  // namespace

void handleCustomerContact(web::ResponseWriter& w, web::Request& r) {
  auto req = readPhoneRequest(w, r, kBodyCap, false);
  if (!req) return;
  const json::Value& body = req->body;
  auto id = json::optString(body, "id");
  // The type checks belong here, before the lock: the steps further down read a wrongly typed
  // member as one not sent and would quietly drop it.
  bool typesOK = id && contactInOK(json::findCI(body, "contact")) && contactInOK(json::findCI(body, "was"));
  for (const char* key : {"taxExempt", "poRequired", "thirdParty"}) typesOK = typesOK && json::optBool(body, key);
  for (const char* key : {"custType", "billToId", "terms", "regNo"}) typesOK = typesOK && json::optString(body, key);
  // Checks every member sent in billTo, known or not, before cleanBillTo gets the block.
  const json::Value* bill = json::findCI(body, "billTo");
  if (bill != nullptr && !bill->isNull()) {
    typesOK = typesOK && bill->isObject();
    if (typesOK)
      for (const auto& [k, v] : bill->object()) typesOK = typesOK && textOrNull(&v);
  }
  // When id had the wrong type, typesOK is already false, so the second half, which reads through
  // id, isn't evaluated.
  if (!typesOK || !text::recordIDOK(id->value_or(""))) return refuse(w, 400, "bad request");
  const json::Value* sent = json::findCI(body, "contact");
  const json::Value none = json::Value::newObject();
  const json::Value& contact = sent != nullptr && sent->isObject() ? *sent : none;
  if (!emailOK(text::trimSpace(contact.memberText("email", NC::Ignore))))
    return refuse(w, 400, "Check the email address.");
  if (!stateOK(text::trimSpace(contact.memberText("state", NC::Ignore)))) return refuse(w, 400, "Check the state.");

  Edit e{body, **id, sessionTech(r), whoLabel(r)};
  Result<store::Written> written;
  bool unchanged = false;
  {
    // Held across both the patch and the GetRev below, so no other holder of writeMu can change
    // the record between finding nothing to do and reading its revision. It is released before the
    // reply is written.
    std::lock_guard held(writeMu());
    written = patchSystemLocked(req->dir, e.id, [&](json::Value& rec) { return applyEdit(e, req->dir, rec); });
    // Nothing to change isn't an error for the phone: the current record and revision are read so
    // that the reply has the same form as after a save.
    if (!written && written.error().is(kNoChange)) {
      unchanged = true;
      auto cur = store::GetRev(req->dir, store::Systems, e.id);
      if (!cur) return refuse(w, 400, cur.error().message());
      written = store::Written{std::move(cur->first), std::move(cur->second)};
    }
  }
  if (!written) return refuse(w, 400, written.error().message());
  json::Writer out;
  // data is JSON text already, so it goes in raw; writing it as a string member would quote it.
  out.beginObject().key("system").raw(written->data);
  if (unchanged) out.member("unchanged", true);
  out.member("rev", written->rev).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::field
