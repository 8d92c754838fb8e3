#include "shared/receipts/rcptlist.h"

#include "shared/keptrows/keptrows.h"
#include "shared/receipts/record.h"
#include "shared/store/coll.h"

namespace tessary::receipts {
namespace {

// Newest first (the moment's bytes turned over, so the byte order of keys is theirs backwards),
// receipts of one moment by id; noted by technician, status and moment.
std::optional<keptrows::Row> rcptRow(const store::Rec& rec) {
  if (!rcptIDRe(rec.ID)) return std::nullopt;
  auto v = json::parse(rec.Data);
  std::optional<Rcpt> r;
  if (v) r = decodeRcpt(*v);
  if (!r) return std::nullopt;
  keptrows::Row row{{}, encodeRcpt(*r), {}};
  row.key.reserve(r->at.size() + 1 + rec.ID.size());
  for (unsigned char ch : r->at) row.key += static_cast<char>(0xff - ch);
  row.key += '\xff';
  row.key += rec.ID;
  row.note.reserve(r->tech.size() + r->status.size() + r->at.size() + 2);
  row.note.append(r->tech).append(1, '\0').append(r->status).append(1, '\0').append(r->at);
  return row;
}

keptrows::KeptList& list() {
  static auto* l = new keptrows::KeptList(store::Receipts, "receipts", rcptRow);  // used until the process ends
  return *l;
}

}  // namespace

std::shared_ptr<const web::SegmentedBody> rcptListAnswer(const std::string& dataDir, bool newline) {
  return list().answer(dataDir, newline);
}

std::string rcptListOf(const std::string& dataDir, const std::string& tech, const std::string& since) {
  keptrows::KeptList& l = list();
  std::lock_guard held(l.rows().mu());
  l.update(dataDir);
  std::string out = "{\"receipts\":[";
  out += l.rows().picked([&](std::string_view note) {
    size_t a = note.find('\0'), b = note.find('\0', a + 1);
    std::string_view status = note.substr(a + 1, b - a - 1), at = note.substr(b + 1);
    return note.substr(0, a) == tech && (status == "new" || at >= since);
  });
  return out + "]}";
}

}  // namespace tessary::receipts
