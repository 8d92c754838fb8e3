// The bills as the list and the bill changes read them, kept per data folder by each file's
// revision, so a request reads only the files that changed since the one before.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "shared/ap/bill.h"
#include "shared/core/keptrev.h"
#include "shared/store/coll.h"
#include "shared/store/fs.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/store/watch.h"

namespace tessary::ap {
namespace {

struct FileOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return store::FileNameBefore(a, b); }
};

constexpr size_t kNoBill = SIZE_MAX;

struct Kept {
  KeptRev rev;  // as read; "" when the read failed, so the next list reads it again
  // Just read, until the next list takes it; none: see at. Held apart: a bill's record is large,
  // and the entries of all the bills not read again would each carry its room.
  std::unique_ptr<ApBill> bill;
  size_t at = kNoBill;  // its place in the book's list (before a read, that of the bill read before)
  bool torn = false, wasTorn = false;
  uint64_t pass = 0;
  uint64_t read = 0;  // the number of the read the entry is from
};

struct Book {
  std::mutex mu;
  std::map<std::string, Kept, FileOrder> byId;
  uint64_t pass = 0;
  // What the listing `all` was made from is current at. The listing itself is not held: the store
  // brings a listing nobody else holds up to date where it stands instead of copying it.
  uint64_t lineage = 0, gen = 0;
  std::shared_ptr<const ApAll> all;
};

// The ids to read again whatever their revision says, for a folder whose changes are told name by
// name since the change number the book is current at: two writes of the same size within one tick
// of the file clock leave the revision as it was. nullopt: every file is read again (too much
// changed to be told).
std::optional<std::set<std::string, std::less<>>> changedSince(const std::string& folder, uint64_t gen,
                                                               const store::Listing<store::IdRev>& now) {
  std::set<std::string, std::less<>> out;
  if (gen == 0 || now.gen == gen) return out;
  auto ids = store::ChangedIDs(folder, gen);
  if (!ids) return std::nullopt;
  out.insert(ids->begin(), ids->end());
  return out;
}

Book& bookOf(const std::string& dataDir) {
  static std::mutex mu;
  static auto* books = new std::unordered_map<std::string, std::unique_ptr<Book>>;  // used until the process ends
  std::lock_guard g(mu);
  // Books of earlier data folders are not kept for ever; a book in use stays (it is only cleared
  // with the others when a ninth folder comes, which a running program doesn't see).
  if (books->size() >= 8 && !books->contains(dataDir)) books->clear();
  auto& b = (*books)[dataDir];
  if (!b) b = std::make_unique<Book>();
  return *b;
}

ApTorn tornRow(const std::string& id) {
  return {id, store::UnreadableSentence("Bill " + id, store::Bills.Dir + "/" + id + ".json")};
}

uint64_t nextRead() {
  static std::atomic<uint64_t> reads{0};
  return ++reads;
}

// The file as it is now into its entry; false when it is gone.
bool readInto(const std::string& dataDir, const std::string& id, Kept& k) {
  store::Found f = store::FindRec(dataDir, store::Bills, id);
  if (f.state == store::Found::Missing) return false;
  k.read = nextRead();
  k.bill.reset();
  k.wasTorn = k.torn;
  k.torn = true;
  k.rev = KeptRev(f.readError ? std::string_view() : std::string_view(f.rev));
  if (f.state == store::Found::Readable) {
    auto b = decodeBillText(f.bytes);
    k.torn = !b;
    if (b && !b->id.empty()) k.bill = std::make_unique<ApBill>(std::move(*b));
  }
  return true;
}

// The first list of a book: the folder read in one pass, as a bare read of it goes, into entries
// of the pass. A file the pass listed but couldn't read just then is read by itself, to be listed
// as torn or found gone; one made during the pass is the next list's (it asks what changed since
// the folder's change number taken before). False, nothing changed, where the folder can't be
// read so (the listing tells then).
bool readWhole(const std::string& dataDir, const std::string& folder, Book& b, uint64_t pass,
               std::vector<Kept*>& read) {
  store::noteRoot(dataDir);  // as the store's own reads do: a data folder kept in the database is found
  // The files come in the order of their names, the book's: the bills go straight into the list,
  // each decoded while its text is just read.
  auto all = std::make_shared<ApAll>();
  store::DirRead seen;
  auto st = store::fsEachDirFile(
      folder, ".json",
      [&](store::FileData& f) {
        if (all->bills.capacity() == 0) {
          all->bills.reserve(seen.listed);
          all->reads.reserve(seen.listed);
        }
        // Each after the last: the book's order.
        auto it = b.byId.try_emplace(b.byId.end(), f.Name.substr(0, f.Name.size() - 5));
        Kept& k = it->second;
        k.pass = pass;
        k.read = nextRead();
        k.rev = KeptRev(store::FileRev(f.Info));
        // Decoded straight into the list's next place. Read as the store's own reading shows it (an
        // older program's Latin-1 text repaired), which a file that decodes as it is needs no pass for.
        ApBill& bill = all->bills.emplace_back();
        bool decoded = static_cast<bool>(decodeBillTextInto(f.Data, bill));
        if (!decoded) {
          if (auto shown = store::ListedContent(std::move(f.Data))) {
            bill = ApBill();
            decoded = static_cast<bool>(decodeBillTextInto(*shown, bill));
          }
        }
        k.torn = !decoded;
        if (k.torn) all->unreadable.push_back(tornRow(it->first));
        if (!decoded || bill.id.empty()) {
          all->bills.pop_back();
          return;
        }
        k.at = all->bills.size() - 1;
        all->reads.push_back(k.read);
      },
      &seen);
  if (!st) return false;  // before any file was handed on
  std::sort(all->unreadable.begin(), all->unreadable.end(), [](const ApTorn& x, const ApTorn& y) { return x.id < y.id; });
  b.all = std::move(all);
  // A file the pass listed but couldn't read is read by itself: listed as torn, or found gone.
  std::vector<std::string> left;
  for (const std::string& name : seen.unread)
    if (name.ends_with(".json")) left.push_back(name.substr(0, name.size() - 5));
  // Made again with those in their places (a torn one is listed by the book's entries).
  for (const std::string& id : left) {
    Kept& k = b.byId[id];
    k.pass = pass;
    if (readInto(dataDir, id, k)) read.push_back(&k);
    else b.byId.erase(id);
  }
  return true;
}

}  // namespace

Result<std::shared_ptr<const ApAll>> apListBills(const std::string& dataDir) {
  Book& b = bookOf(dataDir);
  std::lock_guard hold(b.mu);
  // The folder's number, its listing and its changed names all as of one look at its events: a
  // change made while the list is being made shows in the next one.
  store::OneLook once;
  const std::string folder = store::FolderOf(dataDir, store::Bills);
  bool changed = !b.all;
  std::vector<Kept*> read;  // the entries read again
  // A book's first list reads the folder whole, without listing it first: what it read is at
  // least as new as the folder's change number taken before, and the next list asks what changed
  // since then.
  bool whole = false;
  std::optional<uint64_t> wholeGen;
  // Nothing in the folder changed since the list was made (the usual case for the looks one
  // answer takes): no listing is needed.
  if (b.all && b.gen != 0 && store::folderGeneration(folder) == b.gen) return b.all;
  if (!b.all) {
    wholeGen = store::folderGeneration(folder);
    whole = readWhole(dataDir, folder, b, ++b.pass, read);
    changed = !b.all || !read.empty();
  }
  store::Listing<store::IdRev> listing;
  static const std::vector<store::IdRev> none;
  if (!whole) {
    listing = store::RevListing(dataDir, store::Bills);
    if (listing.list->empty()) {
      // A folder that can't be read lists as empty too: the store's own listing tells them apart.
      if (auto recs = store::List(dataDir, store::Bills); !recs) {
        std::fprintf(stderr, "bills: the list can't be read: %s\n", recs.error().message().c_str());
        return fail(ErrApRead);
      }
    }
    if (b.all && listing.lineage != 0 && listing.lineage == b.lineage && listing.gen == b.gen) return b.all;
  }
  const std::vector<store::IdRev>& revs = whole ? none : *listing.list;
  bool placesMoved = false, tornMoved = false;  // a bill left the list; a bill went torn or came back
  auto gone = [&](auto it) {
    placesMoved = placesMoved || it->second.at != kNoBill;
    tornMoved = tornMoved || it->second.torn;
    b.byId.erase(it);
    changed = true;
  };
  // Where the folder tells which names changed since the last list, those alone are looked at.
  std::optional<std::vector<std::string>> told;
  if (b.all && b.lineage != 0 && listing.lineage == b.lineage && listing.gen != b.gen)
    told = store::ChangedIDs(folder, b.gen);
  if (told) {
    for (const std::string& id : *told) {
      auto listed = std::lower_bound(revs.begin(), revs.end(), id,
                                     [](const store::IdRev& e, std::string_view v) { return e.id < v; });
      auto it = b.byId.find(id);
      if (listed == revs.end() || listed->id != id) {
        if (it != b.byId.end()) gone(it);
        continue;
      }
      if (it == b.byId.end()) it = b.byId.try_emplace(id).first;
      changed = true;
      if (readInto(dataDir, id, it->second)) read.push_back(&it->second);
      else gone(it);
    }
  }
  auto forced = told || whole ? std::nullopt : changedSince(folder, b.gen, listing);
  const uint64_t pass = whole ? b.pass : ++b.pass;
  for (const store::IdRev& e : told || whole ? none : revs) {
    auto [it, fresh] = b.byId.try_emplace(e.id);
    it->second.pass = pass;
    bool same = !fresh && !e.revText().empty() && it->second.rev == e.revText();
    if (same && forced && !forced->contains(e.id)) continue;
    changed = true;
    if (readInto(dataDir, e.id, it->second)) read.push_back(&it->second);
    else gone(it);
  }
  for (auto it = b.byId.begin(); !told && !whole && it != b.byId.end();) {
    if (it->second.pass == pass) {
      ++it;
      continue;
    }
    gone(it++);
  }
  if (changed) {
    // Nobody holds the last list any more (the usual case between requests): it is changed where
    // it stands when the same bills are in it, else the new one takes its bills over. One decoded
    // copy of each bill is kept.
    std::shared_ptr<const ApAll> was = std::move(b.all);
    ApAll* own = was && was.use_count() == 1 ? const_cast<ApAll*>(was.get()) : nullptr;
    bool inPlace = own != nullptr && !placesMoved;
    for (const Kept* k : read) {
      inPlace = inPlace && (k->bill != nullptr) == (k->at != kNoBill);
      tornMoved = tornMoved || k->torn || k->wasTorn;
    }
    if (inPlace) {
      for (Kept* k : read) {
        if (!k->bill) continue;
        own->bills[k->at] = std::move(*k->bill);
        own->reads[k->at] = k->read;
        k->bill.reset();
      }
      if (tornMoved) {
        own->unreadable.clear();
        for (const auto& [id, k] : b.byId)
          if (k.torn) own->unreadable.push_back(tornRow(id));
      }
      b.all = std::move(was);
    } else {
      for (Kept* k : read)
        if (!k->bill) k->at = kNoBill;
      auto all = std::make_shared<ApAll>();
      all->bills.reserve(b.byId.size());
      all->reads.reserve(b.byId.size());
      for (auto& [id, k] : b.byId) {
        if (k.bill) {
          all->bills.push_back(std::move(*k.bill));
          k.bill.reset();
        } else if (k.at != kNoBill) {
          if (own) all->bills.push_back(std::move(own->bills[k.at]));
          else all->bills.push_back(was->bills[k.at]);
        } else {
          if (k.torn) all->unreadable.push_back(tornRow(id));
          continue;
        }
        k.at = all->bills.size() - 1;
        all->reads.push_back(k.read);
      }
      b.all = std::move(all);
    }
    auto& torn = const_cast<ApAll&>(*b.all).unreadable;
    std::sort(torn.begin(), torn.end(), [](const ApTorn& x, const ApTorn& y) { return x.id < y.id; });
  }
  b.lineage = listing.lineage;
  b.gen = whole ? wholeGen.value_or(0) : listing.gen;
  return b.all;
}

}  // namespace tessary::ap
