#include "shared/quotes/quotelist.h"

#include <cinttypes>
#include <cstdio>

#include "shared/keptrows/keptrows.h"
#include "shared/quotes/qtypes.h"
#include "shared/quotes/quote.h"
#include "shared/store/kept.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"

namespace tessary::quotes {
namespace {

keptrows::Rows& rows() {
  static auto* r = new keptrows::Rows;  // used until the process ends
  return *r;
}

store::KeptAnswers<web::SegmentedBody>& kept() {
  static auto* k = new store::KeptAnswers<web::SegmentedBody>;  // used until the process ends
  return *k;
}

// Highest number first; quotes of one number in the order of their file names.
std::optional<keptrows::Row> quoteRow(const store::Rec& r) {
  if (!quoteID(r.ID) || r.Data.size() <= 2) return std::nullopt;
  char place[24];
  std::snprintf(place, sizeof place, "%019" PRId64, INT64_MAX - quoteNo(r.ID));
  return keptrows::Row{std::string(place) + r.ID + ".json", r.Data, {}};
}

}  // namespace

std::shared_ptr<const web::SegmentedBody> quoteListAnswer(const std::string& dataDir, bool newline) {
  std::vector<std::string> folders{store::FolderOf(dataDir, store::Quotes), dataDir + "/zuriredu"};
  return kept().get(dataDir + (newline ? "\n" : ""), folders, [&] {
    keptrows::Rows& r = rows();
    std::lock_guard held(r.mu());
    web::SplicedJson doc;
    doc.out.beginObject().key("quotes").beginArray();
    if (auto runs = r.update(dataDir, store::Quotes, quoteRow); !runs.empty()) doc.splice(std::move(runs));
    // The revision feed's quotesRev, read off the listing the rows were brought up to where it
    // holds the same files (a stat of every quote less after each change).
    std::string rev = store::route(folders[0]).onDisk() ? store::StampOf(*store::RevList(dataDir, store::Quotes))
                                                        : store::Stamp(dataDir, store::Quotes);
    doc.out.endArray().member("rev", rev).key("quoteTypes").beginArray();
    for (const auto& t : quoteTypes(dataDir)) doc.out.value(t);
    doc.out.endArray().endObject();
    web::SegmentedBody::Builder body;
    doc.addTo(body);
    if (newline) body.add("\n");
    return body.finish();
  });
}

}  // namespace tessary::quotes
