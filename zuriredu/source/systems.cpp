/*
 * Serves key system records to the office and limits what a save can change. A PUT reads its body,
 * takes the record's store lock and the data lock, and goes to saveSystem. That function either
 * builds a new record without keys, or compares revisions and merges the sent members into the
 * stored record. A save made from another revision than the stored one is answered 409 with the
 * record as it is now, so the office can start again from that.
 */
#include "zuriredu/source/systems.h"

#include <mutex>

#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/store/records.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "shared/json/rawmember.h"

namespace tessary::zuriredu {
namespace {

// 200 MiB (200 * 1024 * 1024 bytes), the largest save body accepted.
constexpr std::size_t kMaxSave = 209715200;
constexpr const char* kInvalid = "invalid data";
constexpr const char* kOnlyNoKeys = "Zuriredu can only add a new customer without keys.";

// Members the office sets directly, as sent.
constexpr std::string_view kDirectFields[] = {"customer",   "site",       "jobRef",  "updated",  "taxExempt",
                                              "poRequired", "thirdParty", "billTo",  "billToId", "keyType",
                                              "terms",      "custNotes",  "custType"};
// Members a new record takes from what the office sent.
constexpr std::string_view kNewFields[] = {"customer",     "site",    "keyway",   "created",   "updated",
                                           "fromZuriredu", "sigCard", "docs",     "taxExempt", "poRequired",
                                           "thirdParty",   "billTo",  "billToId", "keyType",   "terms",
                                           "custNotes",    "custType"};

bool lowerDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool allLowerDigits(std::string_view s, std::size_t min, std::size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (!lowerDigit(c)) return false;
  return true;
}

std::string trimmed(std::string_view s) { return std::string(text::trimSpace(s)); }

// True for a member sent as null too; only an absent one gives false.
bool has(const json::Value& obj, std::string_view key) { return obj.find(key) != nullptr; }

// A list whose entries are objects or null; false for anything else.
bool listOfObjects(const json::Value* v) {
  if (v == nullptr || !v->isArray()) return false;
  for (const auto& e : v->array())
    if (!e.isObject() && !e.isNull()) return false;
  return true;
}

// front / back (with their time stamps) of one card, taken only when the sent picture id is good:
// an empty or missing picture never removes a stored one.
void takePictures(json::Value& into, const json::Value& sent) {
  // A time stamp is taken only together with its picture: a sent frontAt without a good front is
  // ignored.
  for (std::string_view side : {"front", "back"}) {
    const json::Value* pic = sent.find(side);
    if (pic == nullptr || !pic->isString() || !imageIDOK(pic->str())) continue;
    into.set(side, *pic);
    std::string at = std::string(side) + "At";
    if (const json::Value* stamp = sent.find(at)) into.set(at, *stamp);
  }
}

// Copies the sent card's members over the stored card, except those skipped in the loop. cardNo is
// not taken from the office at all. The pictures and the list of further cards have rules of their
// own and are merged afterwards.
void mergeSigCard(json::Value& stored, const json::Value& sentCard) {
  json::Value card = json::Value::newObject();
  if (const json::Value* own = stored.find("sigCard"); own != nullptr && own->isObject()) card = *own;
  for (const auto& [k, v] : sentCard.object()) {
    if (k == "cardNo" || k == "front" || k == "back" || k == "frontAt" || k == "backAt" || k == "more")
      continue;
    card.set(k, v);
  }
  takePictures(card, sentCard);
  // When the sent "more" is missing or isn't a list of cards, the stored one stays as it is.
  if (auto more = mergeMoreCards(card.find("more"), sentCard.find("more")))
    card.set("more", std::move(*more));
  stored.set("sigCard", std::move(card));
}

// Adds and relabels documents but never removes one: a document missing from the sent list stays
// stored. A known id takes only type and desc from the office, and a new id is appended whole.
// Entries without a good id are skipped.
void mergeDocs(json::Value& stored, const json::Value& sentDocs) {
  json::Value docs = json::Value::newArray();
  if (const json::Value* own = stored.find("docs"); listOfObjects(own)) docs = *own;
  auto& list = docs.array();
  // Returns a pointer into list, which a later push_back can invalidate, so it is looked up afresh
  // for each sent entry. An id sent twice therefore finds its own first copy the second time.
  auto indexOf = [&](const std::string& id) -> json::Value* {
    for (auto& d : list)
      if (d.isObject() && d.memberText("id") == id && d["id"].isString()) return &d;
    return nullptr;
  };
  for (const auto& sent : sentDocs.array()) {
    if (!sent.isObject()) continue;
    const json::Value* id = sent.find("id");
    if (id == nullptr || !id->isString() || !docIDOK(id->str())) continue;
    if (json::Value* known = indexOf(id->str())) {
      for (std::string_view k : {"type", "desc"})
        if (const json::Value* v = sent.find(k)) known->set(k, *v);
    } else {
      list.push_back(sent);
    }
  }
  stored.set("docs", std::move(docs));
}

// Shared by a plain read (status 200) and by a refused save (409), so a conflict shows the office
// the record it has to merge with.
void answerCurrent(web::ResponseWriter& w, int status, const std::string& dir, const std::string& id) {
  store::Found cur = store::FindRec(dir, store::Systems, id);
  if (cur.readError) {
    // Not read because the data folder (or the shop database) can't be reached: an outage, not a
    // damaged record.
    if (!dirReachable(dir)) return answerUnreachable(w);
    return web::error(w, cur.readError->message(), 500);
  }
  if (cur.state == store::Found::Unreadable) {
    return answerUnreadable(w, status, cur.rev, store::UnreadableSentence("Customer record " + id, "systems/" + id + ".json"));
  }
  jsonOutText(w, status, dataRevJSON(&cur.bytes, cur.rev));
}

void answerSaved(web::ResponseWriter& w, const std::string& rev, const std::string& data) {
  json::Writer out;
  // data is already encoded JSON and goes in as it is, so the office gets the same text that was
  // stored.
  out.beginObject().member("rev", rev).key("data").raw(data).endObject();
  jsonOutText(w, 200, out.str());
}

// The caller must hold the locks and have checked that dir can be reached. An empty stored
// revision means there is no record yet and leads to the create branch; anything else is an edit
// of an existing record.
void saveSystem(web::ResponseWriter& w, const std::string& body, const std::string& dir, const std::string& id) {
  auto v = json::parse(body);
  if (!v || !v->isObject()) return web::error(w, kInvalid, 400);
  auto rev = json::optString(*v, "rev");
  auto raw = json::rawMember(body, *v, "data");
  if (!rev || !raw) return web::error(w, kInvalid, 400);
  auto sent = json::parse(*raw);
  if (!sent) return web::error(w, kInvalid, 400);
  // A save without a rev counts as one for a new record.
  std::string sentRev = rev->value_or("");

  if (store::RevOf(dir, store::Systems, id).empty()) {
    // Edited from a copy whose record has since been removed.
    if (!sentRev.empty()) return jsonOutText(w, 409, dataRevJSON(nullptr, ""));
    auto made = newSystemFromZuriredu(dir, id, *sent);
    if (!made) return web::error(w, made.error(), 403);
    std::string bytes = json::encode(*made);
    auto put = createSystem(dir, id, bytes);
    if (!put) {
      // Another computer created it meanwhile: show theirs, never write over it.
      if (put.error().is(ErrConflict)) return answerCurrent(w, 409, dir, id);
      return web::error(w, put.error().message(), 500);
    }
    return answerSaved(w, *put, bytes);
  }

  // An empty sentRev for a record that exists also fails this comparison, so a second create with
  // the same id gets 409 instead of overwriting the first.
  store::Found cur = store::FindRec(dir, store::Systems, id);
  // A record that is there but can't be read is never merged into, whatever revision came back.
  if (cur.state == store::Found::Unreadable || cur.rev != sentRev) return answerCurrent(w, 409, dir, id);
  auto stored = json::parse(cur.bytes);
  if (!stored || !stored->isObject() || !sent->isObject()) return web::error(w, kInvalid, 400);
  mergeZurireduEdit(*stored, *sent);
  std::string bytes = json::encode(*stored);
  // The backup is taken before the write, while the old version is still the stored one.
  store::BackupRec(dir, store::Systems, id, 30);
  // Passing cur.rev makes the write conditional: if the record changed after it was read above,
  // Put reports a conflict and the newer version is shown instead.
  auto put = store::Put(dir, store::Systems, id, bytes, cur.rev);
  if (!put) {
    if (put.error().is(ErrConflict)) return answerCurrent(w, 409, dir, id);
    return web::error(w, put.error().message(), 500);
  }
  answerSaved(w, *put, bytes);
}

}  // namespace

// Splits at the last dash. "abc123-front" passes with six characters before it; "abc-123-front"
// fails, because a dash isn't allowed in the first part.
bool imageIDOK(std::string_view id) {
  auto dash = id.rfind('-');
  if (dash == std::string_view::npos) return false;
  std::string_view side = id.substr(dash + 1);
  return (side == "front" || side == "back") && allLowerDigits(id.substr(0, dash), 6, 40);
}

// Splits at the first dash, which must be followed by a d. "abc123-d0001" passes: six characters
// before the dash and four after the d, the shortest lengths allowed.
bool docIDOK(std::string_view id) {
  auto dash = id.find('-');
  if (dash == std::string_view::npos || dash + 1 >= id.size() || id[dash + 1] != 'd') return false;
  return allLowerDigits(id.substr(0, dash), 6, 60) && allLowerDigits(id.substr(dash + 2), 4, 40);
}

// " ab 12" becomes "AB12". Only a to z are raised; the bytes of other characters are copied
// unchanged.
std::string regKey(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto r = text::decodeRune(s, i);
    // A length of 0 from the decoder still moves on by one byte, otherwise the loop would never
    // end.
    std::size_t n = r.len == 0 ? 1 : r.len;
    if (!text::isSpace(r.cp)) {
      for (char c : s.substr(i, n)) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
    i += n;
  }
  return out;
}

// A member that is missing or isn't a list counts as empty.
bool sysHasNoKeys(const json::Value& rec) {
  auto empty = [](const json::Value& v) { return !v.isArray() || v.array().empty(); };
  return empty(rec["manualKeys"]) && empty(rec["doors"]) && empty(rec["cfg"]["tmk"]);
}

std::optional<json::Value> readSysRaw(const std::string& dataDir, const std::string& id) {
  if (!text::recordIDOK(id)) return std::nullopt;
  auto got = store::Get(dataDir, store::Systems, id);
  if (!got) return std::nullopt;
  auto v = json::parse(*got);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// Cards are matched by position, not by an id, so the order of the sent list matters. A null entry
// leaves the stored card at that position alone, and entries after the twentieth are ignored. With
// one stored card and [null, null, {...}] sent, the list grows to three and the second is an empty
// object.
std::optional<json::Value> mergeMoreCards(const json::Value* stored, const json::Value* sent) {
  if (!listOfObjects(sent)) return std::nullopt;
  json::Value out = listOfObjects(stored) ? *stored : json::Value::newArray();
  auto& list = out.array();
  const auto& cards = sent->array();
  for (std::size_t i = 0; i < cards.size() && i < 20; ++i) {
    const json::Value& card = cards[i];
    if (card.isNull()) continue;
    while (list.size() <= i) list.push_back(json::Value::newObject());
    if (list[i].isNull()) list[i] = json::Value::newObject();
    if (const json::Value* label = card.find("label"); label != nullptr && label->isString()) {
      std::string t = trimmed(label->str());
      // A label over 200 characters is ignored and the old one kept. An empty label is taken,
      // which is how one is cleared.
      if (text::runeCount(t) <= 200) list[i].set("label", t);
    }
    takePictures(list[i], card);
  }
  return out;
}

// Changes stored in place and skips what the office may not change without reporting it, so a save
// can succeed with some members ignored. The answer carries the merged record, which shows what
// was really taken.
void mergeZurireduEdit(json::Value& stored, const json::Value& sent) {
  // Read before anything is changed: the regNo and fromZuriredu rules below go by the state before
  // this save, even when the save itself moves keySetup.
  const std::string storedSetup = stored.memberText("keySetup");
  const std::string sentSetup = sent.memberText("keySetup");
  // "none" may become "pending" at any time, but the way back is open only while the record has no
  // keys, so a keyed system can't be marked as having none.
  if ((storedSetup == "none" && sentSetup == "pending") ||
      (storedSetup == "pending" && sentSetup == "none" && sysHasNoKeys(stored))) {
    stored.set("keySetup", sent["keySetup"]);
  }

  // While "pending", the number may be replaced or cleared. With "none" it is left alone. In any
  // other state it can only be filled in when the stored one is blank.
  if (has(sent, "regNo") &&
      (storedSetup == "pending" || (storedSetup != "none" && trimmed(stored.memberText("regNo")).empty()))) {
    if (const json::Value& reg = sent["regNo"]; reg.isString()) {
      std::string t = trimmed(reg.str());
      if (text::runeCount(t) <= 40) stored.set("regNo", t);
    }
  }

  if (has(sent, "fromZuriredu") && (storedSetup == "none" || storedSetup == "pending")) {
    stored.set("fromZuriredu", sent["fromZuriredu"]);
  }

  for (std::string_view field : kDirectFields) {
    const json::Value* v = sent.find(field);
    if (v == nullptr) continue;
    // A record must keep a customer name, so a blank one is skipped. The other fields are stored
    // as sent, even when empty or null.
    if (field == "customer" && (!v->isString() || trimmed(v->str()).empty())) continue;
    stored.set(field, *v);
  }

  if (const json::Value* card = sent.find("sigCard"); card != nullptr && card->isObject())
    mergeSigCard(stored, *card);

  const json::Value* docs = sent.find("docs");
  if (docs != nullptr && docs->isArray()) {
    // One entry that is neither an object nor null rejects the whole list; nulls pass here and are
    // skipped in mergeDocs.
    bool objects = true;
    for (const auto& d : docs->array()) objects = objects && (d.isObject() || d.isNull());
    if (objects) mergeDocs(stored, *docs);
  }
}

// Allows two kinds of record: one attached to an existing key system named by keySys, or one on
// its own whose keySetup is "pending" or "none". Either kind needs a customer name and starts
// without keys, whatever was sent.
std::expected<json::Value, std::string> newSystemFromZuriredu(const std::string& dataDir,
                                                              const std::string& id,
                                                              const json::Value& sent) {
  if (!sent.isObject()) return std::unexpected(kInvalid);
  const std::string keySetup = sent.memberText("keySetup");
  const std::string customer = sent.memberText("customer");
  const std::string keySys = sent.memberText("keySys");
  const std::string regNo = sent.memberText("regNo");

  std::optional<json::Value> master;
  if (!keySys.empty()) {
    master = readSysRaw(dataDir, keySys);
    // The key system pointed to must not itself point to another, so these references stay one
    // level deep. Its registration number must also match the sent one, ignoring spaces and case.
    bool ok = master && master->memberText("keySys").empty() &&
              !regKey(master->memberText("regNo")).empty() &&
              regKey(master->memberText("regNo")) == regKey(regNo) && !trimmed(customer).empty();
    if (!ok) {
      return std::unexpected("Registration # " + regNo +
                             " isn't a key system on file any more - look the customer up again.");
    }
  } else if ((keySetup != "pending" && keySetup != "none") || trimmed(customer).empty() ||
             !text::recordIDOK(sent.memberText("platform"))) {
    return std::unexpected(kOnlyNoKeys);
  }

  const json::Value* cfg = sent.find("cfg");
  if (cfg == nullptr || !cfg->isObject()) return std::unexpected(kInvalid);
  json::Value newCfg = *cfg;
  // Drops any top master keys that came with the sent cfg; the rest of cfg is kept.
  newCfg.set("tmk", json::Value::newArray());

  json::Value rec = json::Value::newObject();
  rec.set("id", id);
  rec.set("platform", master ? master->memberText("platform") : sent.memberText("platform"));
  rec.set("cfg", std::move(newCfg));
  rec.set("mode", "manual");
  rec.set("manualKeys", json::Value::newArray());
  rec.set("keyNames", json::Value::newObject());
  rec.set("doors", json::Value::newArray());
  rec.set("issues", json::Value::newArray());
  rec.set("locked", false);
  if (master) {
    rec.set("keySys", keySys);
    // Takes the number as the key system has it, so a sent "ab 12" is stored in the key system's
    // own spelling.
    rec.set("regNo", master->memberText("regNo"));
    if (const json::Value* attached = sent.find("keyAttached")) rec.set("keyAttached", *attached);
  } else {
    rec.set("keySetup", sent["keySetup"]);
    if (std::string reg = trimmed(regNo); !reg.empty()) rec.set("regNo", reg);
  }
  // None of these names is among the members set above, so what was sent can't bring in keys,
  // doors or another id.
  for (std::string_view field : kNewFields)
    if (const json::Value* v = sent.find(field)) rec.set(field, *v);
  // The keyway of a shared key system is the key system's own, whatever was sent.
  if (master) rec.set("keyway", master->memberText("keyway"));
  return rec;
}

Result<std::string> createSystem(const std::string& dataDir, const std::string& id, std::string_view bytes) {
  return store::Put(dataDir, store::Systems, id, bytes, "");
}

// Checks the id before it is used for a lock or a lookup. A PUT holds its locks until saveSystem
// has answered, which keeps the revision check, merge and write together.
void handleSystem(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  if (!text::recordIDOK(id)) return web::error(w, "bad id", 400);
  if (r.method == "PUT") {
    // Read before any lock; the record's store lock is waited for before the data lock, so a
    // key system held on another computer stalls this request only.
    std::string body;
    if (!readBodyOrRefuse(w, r, kMaxSave, body)) return;
    auto locks = lockForChange([&](const std::string& d) { return store::Lock(d, store::Systems, id); });
    if (!locks) return answerLockFailure(w, locks.error());
    if (!locks->reachable) return answerUnreachable(w);
    return saveSystem(w, body, locks->dir, id);
  }
  // Reads share this lock with each other; it is taken before the data folder is looked up.
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  if (r.method == "GET") return answerCurrent(w, 200, dir, id);
  web::error(w, "not allowed in Tessary Zuriredu", 403);
}

}  // namespace tessary::zuriredu
