#include "shared/proddocs/mailfiles.h"

#include "shared/proddocs/proddocs.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"

namespace tessary::proddocs {

ProdMail prodMailFiles(const std::string& dataDir, const json::Value& record, int64_t room) {
  ProdMail out;
  for (const auto& listed : prodOf(dataDir, record)) {
    auto place = prodGet(dataDir, listed.id);
    if (!place) continue;
    const ProdDoc& d = place->doc;
    if (d.size > room) {
      out.leftOut.push_back(d.name);
      continue;
    }
    auto content = store::GetBlob(place->dataDir, store::ProdDocs, place->blob);
    if (!content) continue;
    // The record's size is what the room was judged by; a file larger than it says is still kept
    // within the room.
    const auto len = static_cast<int64_t>(content->size());
    if (len > room) {
      out.leftOut.push_back(d.name);
      continue;
    }
    std::string type(prodType(d.ext));
    if (auto semi = type.find(';'); semi != std::string::npos) type.resize(semi);
    out.files.push_back(mail::File{prodMailName(d), std::move(type), std::move(*content), ""});
    room -= len;
  }
  return out;
}

}  // namespace tessary::proddocs
