#include "shared/keptrows/keptrows.h"

#include <dirent.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <tuple>

#include "shared/core/utf8.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"

namespace tessary::keptrows {
namespace {

bool keyBefore(std::string_view a, std::string_view b) { return a < b; }

// Texts of the first pass, copied into mappings of their own and let go with them: the heap then
// keeps no holes where the folder's texts lay between the rows kept.
class Scratch {
 public:
  // expect: about how many bytes will be kept (the first mapping's size).
  explicit Scratch(size_t expect) : nextSize_(std::max(expect, kChunk)) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    for (auto [at, size] : maps_) ::munmap(at, size);
  }
  std::string_view keep(std::string_view s) {
    if (s.size() > left_) {
      size_t size = std::max(s.size(), nextSize_);
      nextSize_ = kChunk;
      // Its pages made at once: they are all written.
      void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (at == MAP_FAILED) return refused_.emplace_back(s);
      maps_.emplace_back(at, size);
      next_ = static_cast<char*>(at);
      left_ = size;
    }
    if (!s.empty()) std::memcpy(next_, s.data(), s.size());
    std::string_view out(next_, s.size());
    next_ += s.size(), left_ -= s.size();
    return out;
  }

 private:
  static constexpr size_t kChunk = size_t{256} << 10;
  size_t nextSize_;
  std::vector<std::pair<void*, size_t>> maps_;
  char* next_ = nullptr;
  size_t left_ = 0;
  std::deque<std::string> refused_;  // where no mapping was given
};

// The number of ".json" names in a folder, no file looked at; -1 when it can't be read.
long jsonNames(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return -1;
  long n = 0;
  while (dirent* e = ::readdir(d)) n += std::string_view(e->d_name).ends_with(".json");
  ::closedir(d);
  return n;
}

}  // namespace

void Rows::reset(const std::string& dataDir) {
  dataDir_ = dataDir;
  byID_.clear();
  list_ = web::SealedList{};
  runs_.clear();
  wholeRead_.reset();
  made_ = false;
  lineage_ = gen_ = 0;
}

std::vector<web::Segment> Rows::update(const std::string& dataDir, const store::Coll& c, const MakeRow& make) {
  if (dataDir != dataDir_) reset(dataDir);
  if (!made_) return first(dataDir, c, make);
  wholeRead_.reset();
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
  // A name the folder tells is read again whatever its revision says: two writes of one size
  // within one tick of the file clock leave the revision as it was.
  const bool told = ids.has_value();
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
    if (!told && k != byID_.end() && !rev.empty() && k->second.rev == rev) continue;
    std::string wasKey;
    if (k != byID_.end() && k->second.row) wasKey = std::move(k->second.key);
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
  // The folder read whole, in one pass as a bare read makes it; each text is checked once, by the
  // row made of it. What it was read at is not known: the next look compares every listed revision,
  // and later ones ask the folder what changed.
  store::noteRoot(dataDir);  // as List does: a data folder kept in the database is found first
  const std::string folder = store::FolderOf(dataDir, c);
  struct Made {
    std::string_view id, rev, key, text, note;
    bool row = false;
  };
  std::vector<Made> made;
  // Each file's row made while its text is just read: the texts are never all held at once, and
  // what is kept of them goes to the scratch mappings.
  Scratch scratch(0);
  store::DirRead seen;
  auto st = store::fsEachDirFile(
      folder, ".json",
      [&](store::FileData& f) {
        if (made.capacity() == 0) made.reserve(seen.listed);
        store::Rec rec{f.Name.substr(0, f.Name.size() - 5), store::FileRev(f.Info), std::move(f.Data), f.Info.mtime};
        std::optional<Row> row = make(rec);
        // Text that isn't UTF-8 (an older program's) is read again as List shows it.
        if (!row && !text::validUtf8(rec.Data))
          if (auto shown = store::ListedContent(rec.Data)) {
            rec.Data = std::move(*shown);
            row = make(rec);
          }
        Made& m = made.emplace_back();
        m.id = scratch.keep(rec.ID);
        m.rev = scratch.keep(rec.Rev);
        if (!row) return;
        m.row = true;
        m.key = scratch.keep(row->key);
        m.text = scratch.keep(row->text);
        m.note = scratch.keep(row->note);
      },
      &seen);
  if (!st && !st.error().is(ErrNotFound)) return {};
  if (st && store::route(folder).onDisk()) {
    std::vector<store::IdRev> read(made.size());
    for (size_t i = 0; i < made.size(); ++i) {
      read[i].id = made[i].id;
      read[i].setRev(made[i].rev);
    }
    wholeRead_ = WholeRead{store::StampOf(read), folder, static_cast<long>(made.size())};
  }
  // What is kept is made once every file's text is let go, so that it lies together on the heap
  // instead of among the holes those texts leave.
  auto byId = [](const Made& a, const Made& b) { return a.id < b.id; };
  if (!std::is_sorted(made.begin(), made.end(), byId)) std::sort(made.begin(), made.end(), byId);
  for (const Made& m : made) {
    auto at = byID_.emplace_hint(byID_.end(), std::piecewise_construct, std::forward_as_tuple(m.id),
                                 std::forward_as_tuple());
    at->second.rev = KeptRev(m.rev);
    at->second.row = m.row;
    if (m.row) at->second.key = m.key, at->second.note = m.note;
  }
  std::erase_if(made, [](const Made& m) { return !m.row; });
  std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return a.key < b.key; });
  std::vector<web::SealedList::Item> items;
  items.reserve(made.size());
  for (const Made& m : made) items.push_back({m.key, m.rev, m.text});
  runs_ = list_.update(items, ',');
  made_ = true;
  lineage_ = gen_ = 0;
  return runs_;
}

std::optional<std::string> Rows::wholeReadStamp() {
  if (!wholeRead_) return std::nullopt;
  // Every name was read (none a folder or unreadable): the files' revisions as read are the
  // folder's listing, and no second look at each file is needed for it.
  if (!wholeRead_->checked && jsonNames(wholeRead_->folder) != wholeRead_->files) wholeRead_.reset();
  if (!wholeRead_) return std::nullopt;
  wholeRead_->checked = true;
  return wholeRead_->stamp;
}

std::string Rows::picked(const std::function<bool(std::string_view note)>& pick) const {
  std::vector<std::string_view> keys;
  for (const auto& [id, kept] : byID_)
    if (kept.row && !kept.note.empty() && pick(kept.note)) keys.push_back(kept.key);
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (std::string_view key : keys) {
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
