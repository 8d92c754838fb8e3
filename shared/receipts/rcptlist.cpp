#include "shared/receipts/rcptlist.h"

#include "shared/keptrows/keptrows.h"
#include "shared/receipts/record.h"
#include "shared/store/coll.h"
#include "shared/store/kept.h"

namespace tessary::receipts {
namespace {

keptrows::Rows& rows() {
  static auto* r = new keptrows::Rows;  // used until the process ends
  return *r;
}

store::KeptAnswers<web::SegmentedBody>& kept() {
  static auto* k = new store::KeptAnswers<web::SegmentedBody>;  // used until the process ends
  return *k;
}

// Newest first (the moment's bytes turned over, so the byte order of keys is theirs backwards),
// receipts of one moment by id; noted by technician, status and moment.
std::optional<keptrows::Row> rcptRow(const store::Rec& rec) {
  if (!rcptIDRe(rec.ID)) return std::nullopt;
  auto v = json::parse(rec.Data);
  std::optional<Rcpt> r;
  if (v) r = decodeRcpt(*v);
  if (!r) return std::nullopt;
  std::string key = r->at;
  for (char& ch : key) ch = static_cast<char>(0xff - static_cast<unsigned char>(ch));
  key += '\xff';
  key += rec.ID;
  return keptrows::Row{std::move(key), encodeRcpt(*r), r->tech + '\0' + r->status + '\0' + r->at};
}

std::vector<web::Segment> updated(keptrows::Rows& r, const std::string& dataDir) {
  return r.update(dataDir, store::Receipts, rcptRow);
}

}  // namespace

std::shared_ptr<const web::SegmentedBody> rcptListAnswer(const std::string& dataDir, bool newline) {
  return kept().get(dataDir + (newline ? "\n" : ""), {store::FolderOf(dataDir, store::Receipts)}, [&] {
    keptrows::Rows& r = rows();
    std::lock_guard held(r.mu());
    web::SplicedJson doc;
    doc.out.beginObject().key("receipts").beginArray();
    if (auto runs = updated(r, dataDir); !runs.empty()) doc.splice(std::move(runs));
    doc.out.endArray().endObject();
    web::SegmentedBody::Builder body;
    doc.addTo(body);
    if (newline) body.add("\n");
    return body.finish();
  });
}

std::string rcptListOf(const std::string& dataDir, const std::string& tech, const std::string& since) {
  keptrows::Rows& r = rows();
  std::lock_guard held(r.mu());
  updated(r, dataDir);
  std::string out = "{\"receipts\":[";
  out += r.picked([&](std::string_view note) {
    size_t a = note.find('\0'), b = note.find('\0', a + 1);
    std::string_view status = note.substr(a + 1, b - a - 1), at = note.substr(b + 1);
    return note.substr(0, a) == tech && (status == "new" || at >= since);
  });
  return out + "]}";
}

}  // namespace tessary::receipts
