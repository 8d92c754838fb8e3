#include "shared/quotes/quotelist.h"

#include <cinttypes>
#include <cstdio>

#include "shared/json/json.h"
#include "shared/keptrows/keptrows.h"
#include "shared/quotes/qtypes.h"
#include "shared/quotes/quote.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"

namespace tessary::quotes {
namespace {

// Highest number first; quotes of one number in the order of their file names. The stored text goes
// into the answer as it is, once it is JSON.
std::optional<keptrows::Row> quoteRow(store::Rec& r) {
  if (!quoteID(r.ID) || r.Data.size() <= 2 || !json::valid(r.Data)) return std::nullopt;
  char place[24];
  std::snprintf(place, sizeof place, "%019" PRId64, INT64_MAX - quoteNo(r.ID));
  return keptrows::Row{std::string(place) + r.ID + ".json", std::move(r.Data), {}};
}

keptrows::KeptList& list() {
  static auto* l = new keptrows::KeptList(store::Quotes, "quotes", quoteRow);  // used until the process ends
  return *l;
}

}  // namespace

std::shared_ptr<const web::SegmentedBody> quoteListAnswer(const std::string& dataDir, bool newline) {
  // The types file lies in the program's folder.
  return list().answer(dataDir, newline, {dataDir + "/zuriredu"}, [&](json::Writer& out) {
    // The revision feed's quotesRev, read off the listing the rows were brought up to where it
    // holds the same files (a stat of every quote less after each change), or off the files as
    // the first answer read them.
    std::string rev = list().rows().wholeReadStamp().value_or("");
    if (rev.empty())
      rev = store::route(store::FolderOf(dataDir, store::Quotes)).onDisk()
                ? store::StampOf(*store::RevList(dataDir, store::Quotes))
                : store::Stamp(dataDir, store::Quotes);
    out.member("rev", rev).key("quoteTypes").beginArray();
    for (const auto& t : quoteTypes(dataDir)) out.value(t);
    out.endArray();
  });
}

}  // namespace tessary::quotes
