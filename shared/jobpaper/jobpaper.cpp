/*
 * Reads what is left to sign on a work order and which job photos it has, taking missing or
 * malformed data as nothing there instead of reporting an error. unsignedDocs works on an order
 * already loaded, while readJobPhotos goes to the store. photoCountNote words a count like the one
 * readJobPhotos returns.
 */
#include "shared/jobpaper/jobpaper.h"

#include "shared/json/rawmember.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"

namespace tessary::jobpaper {

std::vector<std::string> unsignedDocs(const json::Value& order) {
  std::vector<std::string> out;
  const json::Value& docs = order["docs"];
  if (!docs.isArray()) return out;
  for (const auto& d : docs.array()) {
    if (!d.isObject() || !d["sign"].asBool()) continue;
    // Only a missing or null value leaves the paper unsigned; anything else, even false, counts as
    // signed.
    if (const json::Value* s = d.find("signed"); s != nullptr && !s->isNull()) continue;
    std::string name = d["name"].isString() ? d["name"].str() : "";
    out.push_back(name.empty() ? "the PO paperwork" : name);
  }
  return out;
}

JobPhotos readJobPhotos(const std::string& dataDir, const std::string& orderID) {
  JobPhotos out{.order = orderID};
  auto list = store::GetBlob(dataDir, store::JobPhotos.Sub(orderID), "photos.json");
  if (!list) return out;
  auto v = json::parse(*list);
  if (!v || !v->isObject()) return out;
  const json::Value* member = json::findCI(*v, "photos");
  // The list's own text is kept, so a number written 1.50 isn't rewritten.
  auto raw = json::rawMember(*list, *v, "photos");
  if (member == nullptr || !member->isArray() || !raw) return out;
  out.photos = std::string(*raw);
  out.count = member->size();
  return out;
}

std::string photoCountNote(std::size_t count) {
  if (count == 0) return "";
  return " (" + std::to_string(count) + " job photo" + (count == 1 ? "" : "s") + ")";
}

}  // namespace tessary::jobpaper
