// The bills as the list and the bill changes read them, kept per data folder by each file's
// revision, so a request reads only the files that changed since the one before.

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "shared/ap/bill.h"
#include "shared/store/coll.h"
#include "shared/store/listing.h"
#include "shared/store/records.h"

namespace tessary::ap {
namespace {

struct FileOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return store::FileNameBefore(a, b); }
};

struct Kept {
  std::string rev;  // as read; "" when the read failed, so the next list reads it again
  std::optional<ApBill> bill;  // none: it can't be read, or has no id
  bool torn = false;
  uint64_t pass = 0;
  uint64_t read = 0;  // the number of the read the entry is from
};

struct Book {
  std::mutex mu;
  std::map<std::string, Kept, FileOrder> byId;
  uint64_t pass = 0;
  store::Listing<store::IdRev> seen;  // the listing `all` was made from
  std::shared_ptr<const ApAll> all;
};

// The ids to read again whatever their revision says, for a folder whose changes are told name by
// name: two writes of the same size within one tick of the file clock leave the revision as it
// was. nullopt: every file is read again (too much changed to be told).
std::optional<std::set<std::string, std::less<>>> changedSince(const std::string& folder,
                                                               const store::Listing<store::IdRev>& before,
                                                               const store::Listing<store::IdRev>& now) {
  std::set<std::string, std::less<>> out;
  if (before.lineage == 0 || now.lineage != before.lineage || now.gen == before.gen) return out;
  auto ids = store::ChangedIDs(folder, before.gen);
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

// The file as it is now into its entry; false when it is gone.
bool readInto(const std::string& dataDir, const std::string& id, Kept& k) {
  store::Found f = store::FindRec(dataDir, store::Bills, id);
  if (f.state == store::Found::Missing) return false;
  static std::atomic<uint64_t> reads{0};
  k.read = ++reads;
  k.bill.reset();
  k.torn = true;
  k.rev = f.readError ? "" : f.rev;
  if (f.state == store::Found::Readable) {
    auto b = decodeBillText(f.bytes);
    k.torn = !b;
    if (b && !b->id.empty()) k.bill = std::move(*b);
  }
  return true;
}

}  // namespace

Result<std::shared_ptr<const ApAll>> apListBills(const std::string& dataDir) {
  store::Listing<store::IdRev> listing = store::RevListing(dataDir, store::Bills);
  const std::vector<store::IdRev>& revs = *listing.list;
  if (revs.empty()) {
    // A folder that can't be read lists as empty too: the store's own listing tells them apart.
    if (auto recs = store::List(dataDir, store::Bills); !recs) {
      std::fprintf(stderr, "bills: the list can't be read: %s\n", recs.error().message().c_str());
      return fail(ErrApRead);
    }
  }
  Book& b = bookOf(dataDir);
  std::lock_guard hold(b.mu);
  if (b.all && listing.list == b.seen.list) return b.all;
  auto forced = changedSince(store::FolderOf(dataDir, store::Bills), b.seen, listing);
  bool changed = !b.all;
  const uint64_t pass = ++b.pass;
  for (const store::IdRev& e : revs) {
    auto [it, fresh] = b.byId.try_emplace(e.id);
    it->second.pass = pass;
    bool same = !fresh && !it->second.rev.empty() && it->second.rev == e.revText();
    if (same && forced && !forced->contains(e.id)) continue;
    changed = true;
    if (!readInto(dataDir, e.id, it->second)) b.byId.erase(it);
  }
  for (auto it = b.byId.begin(); it != b.byId.end();) {
    if (it->second.pass == pass) {
      ++it;
      continue;
    }
    it = b.byId.erase(it);
    changed = true;
  }
  if (changed) {
    auto all = std::make_shared<ApAll>();
    for (const auto& [id, k] : b.byId) {
      if (k.bill) {
        all->bills.push_back(*k.bill);
        all->reads.push_back(k.read);
      } else if (k.torn) all->unreadable.push_back(tornRow(id));
    }
    std::sort(all->unreadable.begin(), all->unreadable.end(), [](const ApTorn& x, const ApTorn& y) { return x.id < y.id; });
    b.all = std::move(all);
  }
  b.seen = std::move(listing);
  return b.all;
}

}  // namespace tessary::ap
