#include "shared/keptrows/keptrows.h"

#include <algorithm>
#include <deque>

#include "shared/store/listing.h"

namespace tessary::keptrows {
namespace {

bool keyBefore(std::string_view a, std::string_view b) { return a < b; }

}  // namespace

void Rows::reset(const std::string& dataDir) {
  dataDir_ = dataDir;
  byID_.clear();
  notes_.clear();
  list_ = web::SealedList{};
  runs_.clear();
  made_ = false;
  lineage_ = gen_ = 0;
}

std::vector<web::Segment> Rows::update(const std::string& dataDir, const store::Coll& c, const MakeRow& make) {
  if (dataDir != dataDir_) reset(dataDir);
  if (!made_) return first(dataDir, c, make);
  const std::string folder = store::FolderOf(dataDir, c);
  store::Listing<store::IdRev> l = store::RevListing(dataDir, c);
  const std::vector<store::IdRev>& list = *l.list;
  auto listedRev = [&](std::string_view id) {
    auto at = std::lower_bound(list.begin(), list.end(), id,
                               [](const store::IdRev& e, std::string_view v) { return e.id < v; });
    return at != list.end() && at->id == id ? at->revText() : std::string_view();
  };
  // The ids to look at again: those changed since the last look where the folder tells them,
  // else every listed one and every one kept.
  std::optional<std::vector<std::string>> ids;
  if (made_ && l.lineage != 0 && l.lineage == lineage_)
    ids = l.gen == gen_ ? std::vector<std::string>{} : store::ChangedIDs(folder, gen_);
  if (!ids) {
    ids.emplace();
    auto k = byID_.begin();
    for (const store::IdRev& e : list) {
      for (; k != byID_.end() && k->first < e.id; ++k) ids->push_back(k->first);
      if (k != byID_.end() && k->first == e.id) {
        if (!(k->second.rev == e.revText())) ids->push_back(e.id);
        ++k;
      } else {
        ids->push_back(e.id);
      }
    }
    for (; k != byID_.end(); ++k) ids->push_back(k->first);
  }
  lineage_ = l.lineage, gen_ = l.gen;

  std::vector<web::SealedList::Change> gone, now;
  std::deque<Row> made;  // the new rows' text, until the list has it
  std::deque<std::string> held;  // the revisions and the keys left that the changes name
  for (const std::string& id : *ids) {
    std::string_view rev = listedRev(id);
    auto k = byID_.find(id);
    if (k != byID_.end() && !rev.empty() && k->second.rev == rev) continue;
    std::string wasKey;
    if (k != byID_.end() && k->second.row) {
      wasKey = std::move(k->second.key);
      notes_.erase(wasKey);
    }
    std::optional<Row> row;
    std::optional<store::Rec> rec;
    if (!rev.empty()) rec = store::ListedRec(dataDir, c, id);
    if (rec) row = make(*rec);
    if (rev.empty()) {
      if (k != byID_.end()) byID_.erase(k);
    } else {
      Kept& kept = byID_[id];
      // Revision as read (at least as new as the listing's); an unreadable record is read again.
      kept.rev = KeptRev(rec ? std::string_view(rec->Rev) : std::string_view());
      kept.row = row.has_value();
      kept.key = row ? row->key : std::string();
      kept.note = row ? row->note : std::string();
    }
    if (!wasKey.empty() && (!row || row->key != wasKey)) {
      held.push_back(std::move(wasKey));
      gone.push_back({held.back(), std::nullopt});
    }
    if (row) {
      if (!row->note.empty()) notes_[row->key] = row->note;
      held.push_back(rec->Rev);
      made.push_back(std::move(*row));
      now.push_back({made.back().key, web::SealedList::Item{made.back().key, held.back(), made.back().text}});
    }
  }
  if (gone.empty() && now.empty()) return runs_;
  // Every row out that left its place first: the others stay in order, and rows go back by it.
  gone.insert(gone.end(), now.begin(), now.end());
  runs_ = *list_.patch(gone, keyBefore, ',');
  return runs_;
}

std::vector<web::Segment> Rows::first(const std::string& dataDir, const store::Coll& c, const MakeRow& make) {
  // The folder read whole, in one pass as a bare read makes it. What it was read at is not known:
  // the next look compares every listed revision, and later ones ask the folder what changed.
  auto recs = store::List(dataDir, c);
  if (!recs) return {};
  std::vector<std::pair<const store::Rec*, Row>> rows;
  rows.reserve(recs->size());
  for (const store::Rec& rec : *recs) {
    std::optional<Row> row = make(rec);
    Kept& kept = byID_[rec.ID];
    kept.rev = KeptRev(rec.Rev);
    kept.row = row.has_value();
    if (!row) continue;
    kept.key = row->key;
    kept.note = row->note;
    if (!row->note.empty()) notes_[row->key] = row->note;
    rows.emplace_back(&rec, std::move(*row));
  }
  std::vector<web::SealedList::Item> items;
  items.reserve(rows.size());
  for (const auto& [rec, row] : rows) items.push_back({row.key, rec->Rev, row.text});
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  runs_ = list_.update(items, ',');
  made_ = true;
  lineage_ = gen_ = 0;
  return runs_;
}

std::string Rows::picked(const std::function<bool(std::string_view note)>& pick) const {
  std::string out;
  for (const auto& [key, note] : notes_) {
    if (!pick(note)) continue;
    auto text = list_.bytesOf(key, keyBefore);
    if (!text) continue;
    if (!out.empty()) out += ',';
    out += *text;
  }
  return out;
}

std::shared_ptr<const web::SegmentedBody> KeptList::answer(const std::string& dataDir, bool newline,
                                                           std::vector<std::string> moreFolders,
                                                           const std::function<void(json::Writer&)>& more) {
  moreFolders.insert(moreFolders.begin(), store::FolderOf(dataDir, c_));
  return kept_.get(dataDir + (newline ? "\n" : ""), moreFolders, [&] {
    std::lock_guard held(rows_.mu());
    web::SplicedJson doc;
    doc.out.beginObject().key(member_).beginArray();
    if (auto runs = rows_.update(dataDir, c_, make_); !runs.empty()) doc.splice(std::move(runs));
    doc.out.endArray();
    if (more) more(doc.out);
    doc.out.endObject();
    web::SegmentedBody::Builder body;
    doc.addTo(body);
    if (newline) body.add("\n");
    return body.finish();
  });
}

}  // namespace tessary::keptrows
