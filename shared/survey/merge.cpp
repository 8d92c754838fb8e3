/*
 * Merges three versions of a survey record (the stored one, the one an editor sends in, and the
 * base that editor started from), then writes the result into the stored record. fsvMerge builds
 * the merged value field by field, keeping the stored value where the editor left the base as it
 * was, and changes none of its inputs. fsvApply then takes that value, clips and checks it, and
 * updates the stored record in place. Openings are matched by id in both steps. The merged value
 * carries only ids and captions for the photos of stored openings, so fsvApply takes the photo
 * entries themselves from the stored record.
 */
#include "shared/survey/merge.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "shared/survey/record.h"

namespace tessary::survey {
namespace {

// The object entries of a member that is a list; none otherwise.
std::vector<const json::Value*> objectsOf(const json::Value& obj, std::string_view key) {
  // The pointers lead into obj itself, so they hold only while that list is neither changed nor
  // replaced; byID and lookup pass the same pointers on.
  std::vector<const json::Value*> out;
  const json::Value& list = obj.get(key);
  if (!list.isArray()) return out;
  for (const auto& e : list.array()) {
    if (e.isObject()) out.push_back(&e);
  }
  return out;
}

// Entries by the text form of their id; a later entry with the same id replaces an earlier one.
std::map<std::string, const json::Value*> byID(const std::vector<const json::Value*>& entries) {
  std::map<std::string, const json::Value*> out;
  for (const json::Value* e : entries) out[fsvStr(e, "id")] = e;
  return out;
}

const json::Value* lookup(const std::map<std::string, const json::Value*>& index, const std::string& id) {
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

// Whether no opening field of a differs from the base opening b.
bool openingUnchanged(const json::Value& a, const json::Value& b) {
  // Photos are not compared: an opening where only a caption differs still counts as unchanged,
  // both when deciding whether a removed one comes back and whether one missing from the save
  // stays.
  for (std::string_view f : fsvOpeningFields) {
    if (!fsvSame(a.get(f), b.get(f))) return false;
  }
  return true;
}

// The stored entries reduced to {id, caption}, each taking the incoming caption where this
// editor changed it since its base.
json::Value captionMerge(const json::Value& stored, const json::Value& incoming, const json::Value& base) {
  // The stored list decides which entries there are and their order. An entry only the incoming
  // list has is not added, and one it lacks is not dropped.
  json::Value out = json::Value::newArray();
  if (!stored.isArray()) return out;
  std::map<std::string, std::string> incCaption, baseCaption;
  if (incoming.isArray()) {
    for (const auto& e : incoming.array()) {
      if (e.isObject()) incCaption[fsvStr(&e, "id")] = fsvStr(&e, "caption");
    }
  }
  if (base.isArray()) {
    for (const auto& e : base.array()) {
      if (e.isObject()) baseCaption[fsvStr(&e, "id")] = fsvStr(&e, "caption");
    }
  }
  for (const auto& e : stored.array()) {
    if (!e.isObject()) continue;
    std::string id = fsvStr(&e, "id");
    std::string caption = fsvStr(&e, "caption");
    if (auto in = incCaption.find(id); in != incCaption.end()) {
      auto b = baseCaption.find(id);
      // With base "door", incoming "front door" and stored "back door" the result is "front door";
      // had incoming still said "door", "back door" would stay. An id the base lacks takes the
      // incoming caption, there being nothing to compare it with.
      if (b == baseCaption.end() || b->second != in->second) caption = in->second;
    }
    json::Value entry = json::Value::newObject();
    entry.set("id", id);
    entry.set("caption", caption);
    out.push(std::move(entry));
  }
  return out;
}

json::Value mergeCustomer(const json::Value& stored, const json::Value& incoming, const json::Value& base) {
  json::Value out = json::Value::newObject();
  for (std::string_view f : fsvCustFields) {
    std::string in = fsvStr(&incoming, f);
    // Each field is settled on its own, so one editor's new phone number and another's new address
    // both survive. When both changed the same field, the incoming one wins.
    out.set(f, in == fsvStr(&base, f) ? fsvStr(&stored, f) : in);
  }
  return out;
}

json::Value mergeOpenings(const json::Value& stored, const json::Value& incoming, const json::Value& base) {
  auto storedOps = objectsOf(stored, "openings");
  auto incomingOps = objectsOf(incoming, "openings");
  auto baseIdx = byID(objectsOf(base, "openings"));
  auto storedIdx = byID(storedOps);
  std::set<std::string> incomingIDs;
  for (const json::Value* op : incomingOps) incomingIDs.insert(fsvStr(op, "id"));

  std::vector<json::Value> result;
  std::vector<std::string> resultIDs;
  std::set<std::string> placed;
  // Keeps result and resultIDs in step, index for index, since the placing of stored openings
  // below finds a position in one and uses it in the other. An index equal to the size appends.
  auto place = [&](std::size_t at, std::string id, json::Value op) {
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(at), std::move(op));
    resultIDs.insert(resultIDs.begin() + static_cast<std::ptrdiff_t>(at), id);
    placed.insert(std::move(id));
  };

  // The incoming order leads the result; stored openings this save doesn't mention are fitted in
  // afterwards. Of incoming entries with the same id, the first one placed counts.
  for (const json::Value* in : incomingOps) {
    std::string id = fsvStr(in, "id");
    if (placed.contains(id)) continue;
    const json::Value* b = lookup(baseIdx, id);
    const json::Value* s = lookup(storedIdx, id);
    if (b != nullptr && s != nullptr) {
      json::Value op = json::Value::newObject();
      op.set("id", id);
      for (std::string_view f : fsvOpeningFields) {
        if (fsvSame(in->get(f), b->get(f))) {
          // Unchanged by this editor, so the stored value stands; if the stored opening no longer
          // has the field, it stays out.
          if (const json::Value* sv = s->find(f)) op.set(f, *sv);
        } else {
          op.set(f, in->get(f));
        }
      }
      op.set("photos", captionMerge(s->get("photos"), in->get("photos"), b->get("photos")));
      place(result.size(), id, std::move(op));
    } else if (b != nullptr) {
      // Removed by another editor since the base: it comes back only when this save changed it.
      if (!openingUnchanged(*in, *b)) place(result.size(), id, *in);
    } else {
      // The base doesn't know this id, so the incoming opening is taken whole, even if the stored
      // record already has one with that id.
      place(result.size(), id, *in);
    }
  }

  for (std::size_t i = 0; i < storedOps.size(); ++i) {
    const json::Value* s = storedOps[i];
    std::string id = fsvStr(s, "id");
    if (placed.contains(id) || incomingIDs.contains(id)) continue;
    // An opening missing from the base was added by another editor, and one that differs from the
    // base was changed by another; both stay, though the incoming list lacks them.
    const json::Value* b = lookup(baseIdx, id);
    // Removed by this save, and nobody changed it since the base.
    if (b != nullptr && openingUnchanged(*s, *b)) continue;
    json::Value op = json::Value::newObject();
    op.set("id", id);
    for (std::string_view f : fsvOpeningFields) {
      if (const json::Value* sv = s->find(f)) op.set(f, *sv);
    }
    json::Value photos = json::Value::newArray();
    for (const json::Value* p : objectsOf(*s, "photos")) {
      json::Value entry = json::Value::newObject();
      entry.set("id", fsvStr(p, "id"));
      entry.set("caption", fsvStr(p, "caption"));
      photos.push(std::move(entry));
    }
    op.set("photos", std::move(photos));
    // After the nearest stored opening before it that already stands in the result.
    std::size_t at = 0;
    // With A, B, C stored and A, C placed so far, B finds A at index 0 and goes in at 1, giving A,
    // B, C. If no earlier stored opening is in the result, it goes to the front. The test lowers j
    // before the body runs, so the unsigned index never goes below zero there, and i = 0 skips the
    // loop.
    for (std::size_t j = i; j-- > 0;) {
      std::string prev = fsvStr(storedOps[j], "id");
      auto it = std::find(resultIDs.begin(), resultIDs.end(), prev);
      if (it != resultIDs.end()) {
        at = static_cast<std::size_t>(it - resultIDs.begin()) + 1;
        break;
      }
    }
    place(at, id, std::move(op));
  }

  json::Value out = json::Value::newArray();
  for (auto& op : result) out.push(std::move(op));
  return out;
}

// The captions a merged opening gives its photos, by photo id.
std::map<std::string, std::string> captionsOf(const json::Value& op) {
  std::map<std::string, std::string> out;
  for (const json::Value* p : objectsOf(op, "photos")) out[fsvStr(p, "id")] = clip(fsvStr(p, "caption"), 200);
  return out;
}

// A value that fails its check leaves the stored field as it was: an id fsvSysID refuses, a status
// other than the two known, or a flag that is not a bool. An empty systemId or orderId is accepted
// and clears the field.
void applySurveyField(json::Value& stored, std::string_view f, const json::Value& v) {
  if (f == "title") {
    stored.set(f, clip(fsvStr(v), 300));
  } else if (f == "notes" || f == "custNotes") {
    stored.set(f, clip(fsvStr(v), 8000));
  } else if (f == "systemId" || f == "orderId") {
    std::string s = fsvStr(v);
    if (s.empty() || fsvSysID(s)) stored.set(f, s);
  } else if (f == "customer") {
    // The block is built anew, so members of the stored customer outside fsvCustFields are not
    // kept.
    json::Value block = json::Value::newObject();
    for (std::string_view c : fsvCustFields) block.set(c, clip(fsvStr(&v, c), 200));
    stored.set(f, std::move(block));
  } else if (f == "status") {
    std::string s = fsvStr(v);
    if (s == "draft" || s == "submitted") stored.set(f, s);
  } else if (v.isBool()) {  // incRec, incLabor
    stored.set(f, v);
  }
}

}  // namespace

// What counts as a change throughout the merge: lists compare by their encoded text, objects by
// the customer fields alone, and the rest by the text fsvStr gives.
bool fsvSame(const json::Value& a, const json::Value& b) {
  if (a.isArray() || b.isArray()) {
    json::EncodeOptions opts{.escapeHtml = false, .shortestNumbers = true};
    std::string x = json::encode(a, opts), y = json::encode(b, opts);
    // Any two short texts count as equal, not only null and []: older phones relied on it.
    return x == y || (x.size() <= 4 && y.size() <= 4);
  }
  if (a.isObject() || b.isObject()) {
    for (std::string_view f : fsvCustFields) {
      if (fsvStr(&a, f) != fsvStr(&b, f)) return false;
    }
    return true;
  }
  return fsvStr(a) == fsvStr(b);
}

json::Value fsvMerge(const json::Value& stored, const json::Value& incoming, const json::Value& base) {
  // Without a base there is no telling who changed what, so the incoming record is taken whole.
  if (!base.isObject() || !stored.isObject()) return incoming;
  json::Value out = json::Value::newObject();
  for (std::string_view f : fsvSurveyFields) {
    const json::Value* in = incoming.find(f);
    const json::Value* s = stored.find(f);
    if (f == "customer") {
      if (in != nullptr) {
        out.set(f, mergeCustomer(stored.get(f), *in, base.get(f)));
      } else if (s != nullptr) {
        out.set(f, *s);
      }
    } else if (in != nullptr && !fsvSame(*in, base.get(f))) {
      // A field missing from the incoming record is not a removal: it falls through to the stored
      // value.
      out.set(f, *in);
    } else if (s != nullptr) {
      out.set(f, *s);
    }
  }
  out.set("plans", captionMerge(stored.get("plans"), incoming.get("plans"), base.get("plans")));
  out.set("openings", mergeOpenings(stored, incoming, base));
  return out;
}

Status fsvApply(json::Value& stored, const json::Value& merged, std::string_view actor, std::string_view now) {
  // Read before the fields are applied, since the loop below may change the status; the end of the
  // function needs the old one to notice a first submit.
  std::string wasStatus = fsvStr(&stored, "status");
  for (std::string_view f : fsvSurveyFields) {
    if (const json::Value* v = merged.find(f)) applySurveyField(stored, f, *v);
  }

  // Taken only after the survey fields are set, and used until the new openings replace the list
  // at the end; these pointers lead into stored.
  auto storedOps = objectsOf(stored, "openings");
  auto storedIdx = byID(storedOps);
  json::Array removed;
  bool hadRemoved = stored.find("removedPhotos") != nullptr;
  if (const json::Value& r = stored.get("removedPhotos"); r.isArray()) removed = r.array();

  json::Value openings = json::Value::newArray();
  std::set<std::string> taken;
  for (const json::Value* in : objectsOf(merged, "openings")) {
    std::string id = fsvStr(in, "id");
    if (!fieldID(id) || taken.contains(id)) continue;
    taken.insert(id);
    json::Value op = json::Value::newObject();
    op.set("id", id);
    for (std::string_view f : fsvOpeningFields) {
      const json::Value* v = in->find(f);
      if (v == nullptr) continue;
      // The opening is built from nothing, so a value cleanOpeningValue refuses leaves the field
      // out instead of bringing back the stored one.
      if (auto clean = cleanOpeningValue(f, *v)) op.set(f, std::move(*clean));
    }
    auto captions = captionsOf(*in);
    json::Value photos = json::Value::newArray();
    if (const json::Value* s = lookup(storedIdx, id)) {
      // Photos come from the stored opening, never from the merged one, which can only change the
      // captions of photos already there.
      for (const json::Value* p : objectsOf(*s, "photos")) {
        json::Value entry = *p;
        if (auto c = captions.find(fsvStr(p, "id")); c != captions.end()) entry.set("caption", c->second);
        photos.push(std::move(entry));
      }
      // These members are not among the fields copied from the merged opening, so they must be
      // carried over by hand or each save would drop them.
      for (std::string_view k : {"imported", "importedAt", "importedBy", "importedDoor", "createdBy"}) {
        if (const json::Value* v = s->find(k)) op.set(k, *v);
      }
    } else {
      // New to the record: the photos it had when it left the survey come back with it.
      op.set("createdBy", actor);
      json::Array keep;
      for (auto& e : removed) {
        // A photo set aside with opening "o1" returns when "o1" does, without the two members that
        // marked it as set aside. One with a removedBy stays in the list.
        if (e.isObject() && fsvStr(&e, "opening") == id && fsvStr(&e, "removedBy").empty()) {
          json::Value entry = std::move(e);
          entry.erase("opening");
          entry.erase("openingDoor");
          photos.push(std::move(entry));
        } else {
          keep.push_back(std::move(e));
        }
      }
      removed = std::move(keep);
    }
    op.set("photos", std::move(photos));
    openings.push(std::move(op));
  }
  // Counted after bad and repeated ids are skipped. On this return stored already has the new
  // survey fields, but its openings, plans and update marks are still the old ones.
  if (openings.size() > kMaxOpenings) return failMsg(kTooManyOpenings);

  // Openings that left the survey keep their photos aside, to come back with them.
  std::set<std::string> gone;
  for (const json::Value* s : storedOps) {
    std::string id = fsvStr(s, "id");
    if (taken.contains(id) || !gone.insert(id).second) continue;
    const json::Value* last = lookup(storedIdx, id);
    for (const json::Value* p : objectsOf(*last, "photos")) {
      json::Value entry = *p;
      // The opening's id is what the loop above matches on when the opening returns in a later
      // save.
      entry.set("opening", id);
      entry.set("openingDoor", fsvStr(last, "door"));
      removed.push_back(std::move(entry));
    }
  }

  if (const json::Value& plans = merged.get("plans"); plans.isArray()) {
    std::map<std::string, std::string> captions;
    for (const auto& e : plans.array()) {
      if (e.isObject()) captions[fsvStr(&e, "id")] = clip(fsvStr(&e, "caption"), 200);
    }
    if (json::Value* sp = stored.find("plans"); sp != nullptr && sp->isArray()) {
      for (auto& p : sp->array()) {
        if (!p.isObject()) continue;
        // Only captions of plans already in the record change; a plan the merged list alone has is
        // ignored.
        if (auto c = captions.find(fsvStr(&p, "id")); c != captions.end()) p.set("caption", c->second);
      }
    }
  }

  stored.set("openings", std::move(openings));
  // An existing list is written back even when it has become empty, or photos that returned to
  // their opening would also stay set aside. A record that never had the list doesn't gain an
  // empty one.
  if (!removed.empty() || hadRemoved) stored.set("removedPhotos", json::Value(std::move(removed)));
  stored.set("updated", now);
  stored.set("updatedBy", actor);
  // Only the step into "submitted" is stamped, so later saves of a submitted survey keep the first
  // time and name; going back to draft and submitting again stamps anew.
  if (fsvStr(&stored, "status") == "submitted" && wasStatus != "submitted") {
    stored.set("submittedAt", now);
    stored.set("submittedBy", actor);
  }
  return ok();
}

}  // namespace tessary::survey
