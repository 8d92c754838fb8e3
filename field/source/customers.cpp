/*
 * Turns a phone's request for a new customer into a stored system record. The handler checks the
 * method and the office's switch, and newSystemFromField does the rest: it decodes the body,
 * builds and encodes the record, then takes the write lock to check that the id is free, insert
 * the record and change the work order and the master. A bad request or a failed insert refuses
 * the customer, while a failure in the two later changes is logged. The id sent by the phone also
 * recognises a resend, which gets the stored record as its answer.
 */
#include "field/source/customers.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "field/source/appstate.h"
#include "field/source/features.h"
#include "field/source/orderrec.h"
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

constexpr size_t kBodyCap = 262144;
// A follow-up change with nothing to do: nothing is written, nothing logged.
const ErrorKind kSkipped{"skipped"};

using quotes::trimCut;

// The members of the request as the phone sends them; a member of the wrong type fails the
// whole request.
struct NewCustIn {
  std::string id, platform, customer, site, keyway, authorized, notes, custType, billToId, regNo, keySetup, terms,
      orderId, survey;
  bool platformKnown = false, taxExempt = false, poRequired = false, thirdParty = false;
  json::Value cfg, contact = json::Value::newObject(), billTo = json::Value::newObject();
};

// A null counts as text here: {"addr2":null} passes, {"zip":78701} fails the whole request.
bool allText(const json::Value& obj) {
  for (const auto& [k, v] : obj.object())
    if (!v.isString() && !v.isNull()) return false;
  return true;
}

// Copies the known members into NewCustIn and ignores the others, so a "tech" or "by" in the body
// has no effect; the technician's name comes from the caller.
std::optional<NewCustIn> decode(const json::Value& body) {
  NewCustIn in;
  struct Text {
    const char* key;
    std::string* out;
  } const texts[] = {{"id", &in.id},         {"platform", &in.platform}, {"customer", &in.customer},
                     {"site", &in.site},     {"keyway", &in.keyway},     {"authorized", &in.authorized},
                     {"notes", &in.notes},   {"custType", &in.custType}, {"billToId", &in.billToId},
                     {"regNo", &in.regNo},   {"keySetup", &in.keySetup}, {"terms", &in.terms},
                     {"orderId", &in.orderId}, {"survey", &in.survey}};
  for (const auto& t : texts) {
    // Two layers: the outer result fails on a member of the wrong type, the inner one is empty
    // when there is no text, which leaves "".
    auto v = json::optString(body, t.key);
    if (!v) return std::nullopt;
    *t.out = v->value_or("");
  }
  struct Flag {
    const char* key;
    bool* out;
  } const flags[] = {{"platformKnown", &in.platformKnown},
                     {"taxExempt", &in.taxExempt},
                     {"poRequired", &in.poRequired},
                     {"thirdParty", &in.thirdParty}};
  for (const auto& f : flags) {
    auto v = json::optBool(body, f.key);
    if (!v) return std::nullopt;
    *f.out = v->value_or(false);
  }
  // Taken as it is, whatever its type. A missing cfg stays a null value, and newSystemFromField
  // refuses both that and anything else that is no object.
  if (const json::Value* c = json::findCI(body, "cfg"); c != nullptr) in.cfg = *c;
  for (auto [key, out] : {std::pair{"contact", &in.contact}, std::pair{"billTo", &in.billTo}}) {
    const json::Value* v = json::findCI(body, key);
    // A missing or null block keeps the empty object from NewCustIn, so later code can read
    // members from it.
    if (v == nullptr || v->isNull()) continue;
    if (!v->isObject() || !allText(*v)) return std::nullopt;
    *out = *v;
  }
  return in;
}

std::string member(const json::Value& obj, std::string_view key) {
  return obj.memberText(key, json::Value::NameCase::Ignore);
}

json::Value phone(std::string_view type, std::string num) {
  json::Value p = json::Value::newObject();
  p.set("type", type);
  p.set("num", std::move(num));
  return p;
}

// Builds the signature card from the flat contact of the request. Texts that are too long are cut,
// not refused.
json::Value sigCardOf(const NewCustIn& in) {
  const json::Value& c = in.contact;
  json::Value contact = json::Value::newObject();
  contact.set("name", trimCut(member(c, "name"), 80));
  contact.set("addr1", trimCut(member(c, "addr1"), 120));
  contact.set("addr2", trimCut(member(c, "addr2"), 120));
  contact.set("city", trimCut(member(c, "city"), 60));
  std::string state(text::trimSpace(member(c, "state")));
  // A state of the wrong form is dropped and the customer still saved: "tx " becomes "TX", "T,X"
  // becomes "".
  contact.set("state", stateOK(state) ? upperASCII(state) : "");
  contact.set("zip", trimCut(member(c, "zip"), 15));
  contact.set("email", trimCut(member(c, "email"), 120));
  json::Value phones = json::Value::newArray();
  phones.push(phone("Office", trimCut(member(c, "phone"), 40)));
  phones.push(phone("Mobile", trimCut(member(c, "cell"), 40)));
  // The request has no such number; the row is added empty so that the card starts with all three.
  phones.push(phone("After hours", ""));
  contact.set("phones", std::move(phones));
  json::Value card = json::Value::newObject();
  card.set("contact", std::move(contact));
  card.set("authorized", trimCut(in.authorized, 1000));
  card.set("notes", trimCut(in.notes, 2000));
  return card;
}

struct Linked {
  std::string orderID;
  json::Value no;  // the order's number as stored
  std::string noText;
};

// Gives the order only if it is this technician's and has no customer yet. Any other outcome means
// no link, and the customer is then saved without one.
std::optional<Linked> linkableOrder(const std::string& dir, const std::string& tech, const std::string& orderID) {
  if (!text::recordIDOK(orderID)) return std::nullopt;
  auto order = store::GetMapExact(dir, store::Orders, orderID);
  if (!order || !ordersByMe(*order, tech) || !str(*order, "systemId").empty()) return std::nullopt;
  const json::Value* no = order->find("no");
  return Linked{orderID, no != nullptr ? *no : json::Value(), orderNo(*order)};
}

// The customer is saved whatever these follow-ups do; their failures only reach the log.
void logFailure(const std::string& what, const Error& e) {
  std::fprintf(stderr, "new customer: %s: %s\n", what.c_str(), e.message().c_str());
}

}  // namespace

bool stateOK(std::string_view s) {
  if (s.size() > 20) return false;
  for (char c : s)
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ' && c != '.') return false;
  return true;
}

// Compared exactly, case included.
bool termsKey(std::string_view key) {
  for (const auto& t : billto::termsList())
    if (t.key == key) return true;
  return false;
}

// The cast keeps toupper defined for bytes above 127.
std::string upperASCII(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool billToIDOK(std::string_view s) { return text::idOK(s, 3, 40); }

std::string fieldTechBy(std::string_view tech) { return std::string(tech) + " (field technician)"; }

// Everything up to the lock works on local values and reads, so each refusal before it leaves the
// store as it was.
std::expected<std::string, std::string> newSystemFromField(const std::string& dir, const std::string& tech,
                                                           const std::string& device, const json::Value& body) {
  auto decoded = decode(body);
  if (!decoded) return std::unexpected("bad request");
  NewCustIn& in = *decoded;
  if (!text::recordIDOK(in.id)) return std::unexpected("bad id");
  const std::string name = trimCut(in.customer, 120);
  if (name.empty()) return std::unexpected("Enter the customer's name.");
  if (!text::recordIDOK(in.platform))
    return std::unexpected("Pick the lock brand / platform (or leave the suggested one).");
  bool platformKnown = in.platformKnown;
  // "unset" is the phone's way of leaving the platform open. It skips the list, and it can't count
  // as known even if the request says so.
  if (in.platform == "unset") {
    platformKnown = false;
  } else if (auto specs = readJSONMap(dir + "/specs.json"); specs && specs->find(in.platform) == nullptr) {
    // An unreadable list can't say the platform is unknown.
    return std::unexpected("That lock platform isn't in the office's platform list.");
  }
  if (!in.cfg.isObject()) return std::unexpected("bad request");
  json::Value cfg = in.cfg;
  // Whatever the phone sent here is replaced by an empty list, as the record starts without keys;
  // the other cfg members stay.
  cfg.set("tmk", json::Value::newArray());
  const std::string moment = nowISO();
  // Read before the lock because the record needs the order's number. The order can change until
  // it is updated, so the update asks the same questions again.
  std::optional<Linked> link = linkableOrder(dir, tech, in.orderId);

  // "none" marks a customer without a key system: a registration number is then ignored and no
  // master is looked up.
  const bool customerOnly = in.keySetup == "none";
  json::Value rec = json::Value::newObject();
  rec.set("id", in.id);
  rec.set("customer", name);
  rec.set("site", trimCut(in.site, 120));
  rec.set("platform", in.platform);
  rec.set("keyway", trimCut(in.keyway, 40));
  rec.set("cfg", std::move(cfg));
  rec.set("mode", "manual");
  rec.set("manualKeys", json::Value::newArray());
  rec.set("keyNames", json::Value::newObject());
  rec.set("doors", json::Value::newArray());
  rec.set("issues", json::Value::newArray());
  rec.set("locked", false);
  rec.set("keySetup", customerOnly ? "none" : "pending");
  rec.set("created", moment);
  rec.set("updated", moment);
  rec.set("taxExempt", in.taxExempt);
  rec.set("poRequired", in.poRequired);
  auto type = custrules::custTypeClean(in.custType);
  rec.set("custType", type ? json::Value(*type) : json::Value());
  json::Value bill = custrules::cleanBillTo(in.billTo);
  // Needs both the switch and a name that is still there after cleaning. With a blank name nobody
  // else is billed, and the billToId below becomes null as well.
  const bool third = in.thirdParty && !bill["name"].str().empty();
  rec.set("thirdParty", third);
  rec.set("billTo", std::move(bill));
  rec.set("billToId", third && billToIDOK(in.billToId) ? json::Value(in.billToId) : json::Value());
  // "due" is stored as null, the same as no terms or unknown ones.
  rec.set("terms", termsKey(in.terms) && in.terms != "due" ? json::Value(in.terms) : json::Value());
  json::Value from = json::Value::newObject();
  from.set("order", link ? link->no : json::Value());
  from.set("at", moment);
  from.set("by", fieldTechBy(tech));
  from.set("platformKnown", platformKnown);
  json::Value field = json::Value::newObject();
  field.set("at", moment);
  field.set("tech", tech);
  field.set("device", device);
  field.set("workOrder", link ? link->noText : "");
  field.set("survey", trimCut(in.survey, 40));
  rec.set("fromField", std::move(field));
  rec.set("sigCard", sigCardOf(in));

  std::string masterID, masterName;
  const std::string regNo = trimCut(in.regNo, 40);
  if (!regNo.empty() && !customerOnly) {
    // An empty id means that no master has this number.
    auto master = custrules::findRegMaster(dir, regNo);
    if (!master.id.empty()) {
      const json::Value& m = master.rec;
      masterID = master.id;
      masterName = str(m, "customer");
      // From here the master's values win over what the phone sent. The number takes the master's
      // spelling too: " ab 12 " is stored as "AB12" if the master has it so.
      rec.set("keySys", masterID);
      rec.set("regNo", str(m, "regNo"));
      rec.set("platform", str(m, "platform"));
      rec.set("keyway", str(m, "keyway"));
      // The keys are the master's, so there is no setup left to wait for. The member set to
      // "pending" above is removed, not blanked.
      rec.erase("keySetup");
      const json::Value& mb = m["billTo"];
      // The master's bill-to is taken over only when its switch is a real true and its block has a
      // name; otherwise the record keeps what the phone sent.
      if (m["thirdParty"].isBool() && m["thirdParty"].asBool() && mb.isObject() &&
          !text::trimSpace(str(mb, "name")).empty()) {
        rec.set("thirdParty", true);
        rec.set("billTo", mb);
        if (m["billToId"].isString() && !m["billToId"].str().empty()) {
          rec.set("billToId", m["billToId"]);
        } else {
          // An id left from the request would point to another company than the block just copied.
          rec.erase("billToId");
        }
      }
      // The platform now comes from the master, so this holds even if the phone sent "unset".
      from.set("platformKnown", true);
      json::Value attached = json::Value::newObject();
      attached.set("at", moment);
      attached.set("by", fieldTechBy(tech));
      attached.set("to", masterID);
      rec.set("keyAttached", std::move(attached));
    } else {
      rec.set("regNo", regNo);
      rec.set("keySetup", "pending");
    }
  }
  // Set only now because the master branch above still changes it; the move leaves it unusable
  // afterwards.
  rec.set("fromZuriredu", std::move(from));
  // Encoded before the lock is taken, so a failure here stores nothing and the other writers wait
  // less.
  auto encoded = store::EncodeJSON(rec);
  if (!encoded) return std::unexpected(encoded.error().message());

  // From the existence check on, the program's other writers wait: the insert and its two
  // follow-up changes are one step for them.
  std::lock_guard held(writeMu());
  // A revision means that the id is taken. The stored record is never overwritten: it is either
  // returned as the answer to a resend or the request is refused.
  if (!store::RevOf(dir, store::Systems, in.id).empty()) {
    auto stored = store::GetRev(dir, store::Systems, in.id);
    if (stored) {
      auto old = store::DecodeMap(stored->first);
      // The phone sent it again (its answer was lost): the record it made is the answer.
      if (old && sameName(str((*old)["fromField"], "tech"), tech) && str(*old, "customer") == name)
        return stored->first;
    }
    return std::unexpected("Please try again.");
  }
  if (!store::Insert(dir, store::Systems, in.id, *encoded))
    return std::unexpected("Could not save the customer in the office data folder.");

  if (link) {
    // The note ends in one of three ways: on a master, waiting for the key shop, or with the name
    // alone for a customer only.
    std::string note = "New customer added in the field: " + name;
    if (!masterID.empty()) {
      note += " - on the master key system of " + masterName + " (Reg #)";
    } else if (!customerOnly) {
      note += " - waiting for the key shop to set up the keys";
    }
    auto done = store::Update(dir, store::Orders, link->orderID, "", kWriterTag, [&](json::Value& order) -> Status {
      // Another program may have linked or reassigned the order since it was read above; it is
      // then left alone, and the new customer stays stored.
      if (!ordersByMe(order, tech) || !str(order, "systemId").empty())
        return fail(kSkipped);
      order.set("systemId", in.id);
      histNote(order, device, note);
      order.set("updated", nowISO());
      return {};
    });
    if (!done && !done.error().is(kSkipped)) logFailure("work order " + link->orderID, done.error());
  }
  if (!masterID.empty() && !text::trimSpace(in.authorized).empty()) {
    // The names the phone sent also go to the master's card, but only if that has none. A missing
    // card, or one that is no object, is created first.
    auto done = store::Update(dir, store::Systems, masterID, "", kWriterTag, [&](json::Value& master) -> Status {
      json::Value* card = master.find("sigCard");
      if (card == nullptr || !card->isObject()) {
        master.set("sigCard", json::Value::newObject());
        card = master.find("sigCard");
      }
      // Job sites share the master's card: names already on it stay.
      if (!text::trimSpace(str(*card, "authorized")).empty()) return fail(kSkipped);
      card->set("authorized", trimCut(in.authorized, 1000));
      master.set("updated", nowISO());
      return {};
    });
    // A skipped change is a normal outcome and isn't logged.
    if (!done && !done.error().is(kSkipped))
      logFailure("master " + masterID, done.error());
  }
  // The very text that was inserted. The two follow-ups change other records, so it still matches
  // the stored one.
  return *encoded;
}

void handleNewCustomer(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  // Asked before the request is read, so a technician without the switch gets this answer even
  // when the data folder is out of reach.
  if (!newCustomersAllowed(r)) return refuse(w, 403, "Adding customers from the field is turned off on the office PC.");
  auto req = readPhoneRequest(w, r, kBodyCap, false);
  if (!req) return;
  auto made = newSystemFromField(req->dir, sessionTech(r), whoLabel(r), req->body);
  // Every refusal from the builder is a 400 with its sentence, a failed insert included.
  if (!made) return refuse(w, 400, made.error());
  json::Writer out;
  out.beginObject()
      .key("system")
      .raw(*made)
      .member("rev", store::RevOf(req->dir, store::Systems, member(req->body, "id")))
      .endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::field
