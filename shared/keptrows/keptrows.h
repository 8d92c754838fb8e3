#pragma once
// The rows of a list answer made from the records of one collection (the office's quote and
// receipt lists), kept from one answer to the next by each record's listed revision: only a record
// whose revision moved is read and made into its row again, and the rows' joined text is patched
// where rows changed instead of written anew. Where the folder is watched only the records changed
// since the last answer are looked at; elsewhere every listed revision is compared.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/keptrev.h"
#include "shared/store/coll.h"
#include "shared/store/kept.h"
#include "shared/store/records.h"
#include "shared/web/sealed.h"

namespace tessary::keptrows {

// What a record gives: its place among the rows (rows go in the byte order of their keys, and a key
// holds the record's id, so no two are alike), its text, and a note that choosing rows reads.
struct Row {
  std::string key, text, note;
};
// The row of a record as read; none when it makes no row (it may take the record's text as the
// row's). The text may be as its file holds it: a row that passes it on unread checks that it is
// JSON; one that isn't UTF-8 is given again as List shows it when it made no row.
using MakeRow = std::function<std::optional<Row>(store::Rec& rec)>;

class Rows {
 public:
  // The rows of the collection as it is now, joined by ',' in key order.
  std::vector<web::Segment> update(const std::string& dataDir, const store::Coll& c, const MakeRow& make);
  // After update: the text of the rows whose note pick accepts, joined by ',' in key order (rows
  // without a note are never picked).
  std::string picked(const std::function<bool(std::string_view note)>& pick) const;
  // Held around update and what reads its rows.
  std::mutex& mu() { return mu_; }
  // After an update that read the folder whole (the first): the folder's stamp (store::StampOf)
  // made of the files' revisions as read, where that was every ".json" file in it and the folder is
  // on this computer's disk; else none.
  std::optional<std::string> wholeReadStamp();

 private:
  struct Kept {
    KeptRev rev;  // empty: read again at the next look
    bool row = false;
    std::string key, note;  // of its row
  };
  void reset(const std::string& dataDir);
  std::vector<web::Segment> first(const std::string& dataDir, const store::Coll& c, const MakeRow& make);

  std::mutex mu_;
  std::string dataDir_;
  std::map<std::string, Kept, std::less<>> byID_;
  web::SealedList list_;
  std::vector<web::Segment> runs_;
  // What the first update read: the stamp, and how many ".json" files (from the folder) it is of.
  struct WholeRead {
    std::string stamp, folder;
    long files = 0;
    bool checked = false;
  };
  std::optional<WholeRead> wholeRead_;
  bool made_ = false;
  uint64_t lineage_ = 0, gen_ = 0;
};

// A list answer made of a collection's rows: {"<member>": [the rows], then the members more()
// writes}, kept while the collection's folder and the further folders the rest is read from are
// unchanged; made again from the kept rows when one of them changed.
class KeptList {
 public:
  KeptList(const store::Coll& c, std::string member, MakeRow make)
      : c_(c), member_(std::move(member)), make_(std::move(make)) {}
  std::shared_ptr<const web::SegmentedBody> answer(const std::string& dataDir, bool newline,
                                                   std::vector<std::string> moreFolders = {},
                                                   const std::function<void(json::Writer&)>& more = {});
  // The rows brought up to the collection, for an answer of picked rows (held under rows().mu()).
  Rows& rows() { return rows_; }
  void update(const std::string& dataDir) { rows_.update(dataDir, c_, make_); }

 private:
  const store::Coll& c_;
  std::string member_;
  MakeRow make_;
  Rows rows_;
  store::KeptAnswers<web::SegmentedBody> kept_;
};

}  // namespace tessary::keptrows
