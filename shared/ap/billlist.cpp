#include "shared/ap/billlist.h"

#include <mutex>
#include <optional>
#include <vector>

#include "shared/ap/apqb.h"
#include "shared/ap/bill.h"
#include "shared/ap/repeat.h"
#include "shared/core/heap.h"
#include "shared/exchange/exchange.h"
#include "shared/store/coll.h"
#include "shared/store/listing.h"
#include "shared/store/path.h"
#include "shared/store/watch.h"

namespace tessary::ap {
namespace {

struct Kept {
  std::mutex mu;
  std::string key;  // the data folder, the line break and the day
  std::vector<uint64_t> stamps;
  std::shared_ptr<const web::SegmentedBody> body;
};

std::vector<std::string> sources(const std::string& dataDir) {
  const std::string box = exchange::folderOf(dataDir);
  return {store::FolderOf(dataDir, store::Bills), store::joinPath(dataDir, "zuriredu"), box,
          store::joinPath(box, "results"), store::joinPath(box, "outbox")};
}

std::string keyOf(const std::string& dataDir, bool newline, const std::string& day) {
  return dataDir + (newline ? "\n" : "") + day;
}

}  // namespace

Result<std::shared_ptr<const web::SegmentedBody>> apListAnswer(const std::string& dataDir, bool newline) {
  static auto* kept = new Kept;  // used until the process ends
  const std::vector<std::string> folders = sources(dataDir);
  std::lock_guard hold(kept->mu);
  // Taken before anything the answer is made of is read: an answer made without a write of its
  // own (settled) is current at least at these.
  std::optional<std::vector<uint64_t>> stamps;
  {
    store::OneLook once;
    stamps = store::FolderStamps(folders);
    if (stamps && kept->body && kept->stamps == *stamps && kept->key == keyOf(dataDir, newline, apDayText(apToday())))
      return kept->body;
  }
  kept->body.reset();
  auto rows = apRows(dataDir);
  if (!rows) return fail(rows.error());
  web::SplicedJson doc;
  doc.out.beginObject().member("asOf", rows->asOf).key("bills").beginArray();
  if (!rows->rows.empty()) doc.splice(rows->rows);
  doc.out.endArray();
  doc.out.key("unreadable").raw(apTornJSON(rows->all->unreadable));
  doc.out.key("categories").beginArray();
  for (const auto& c : apCatsFor(dataDir, rows->all->bills)) doc.out.value(c);
  doc.out.endArray().member("qbOn", apQBOn(dataDir)).endObject();
  web::SegmentedBody::Builder body;
  doc.addTo(body);
  if (newline) body.add("\n");
  auto made = body.finish();
  // Making a big answer freed as much again in small blocks, which the heap would keep.
  if (made->size() >= (1 << 20)) trimHeap();
  // Kept only when bringing the bills up to date was done with: else the next request does it again.
  if (rows->settled && stamps) {
    kept->key = keyOf(dataDir, newline, rows->asOf);
    kept->stamps = *stamps;
    kept->body = made;
  }
  return made;
}

}  // namespace tessary::ap
