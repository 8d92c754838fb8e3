#include "shared/store/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <unordered_map>

#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "shared/store/watch.h"

namespace tessary::store {
namespace {

// Sorts by id in byte order. The first 16 bytes of each id, as two big-endian numbers, decide
// almost every comparison without touching the strings; ties fall back to comparing them.
void sortByID(std::vector<IdRev>& revs) {
  struct Key {
    uint64_t hi, lo;
    size_t at;
  };
  auto word = [](std::string_view s, size_t from) {
    uint64_t w = 0;
    for (size_t i = 0; i < 8; ++i)
      w = (w << 8) | (from + i < s.size() ? static_cast<unsigned char>(s[from + i]) : 0u);
    return w;
  };
  std::vector<Key> keys;
  keys.reserve(revs.size());
  for (size_t i = 0; i < revs.size(); ++i) keys.push_back({word(revs[i].id, 0), word(revs[i].id, 8), i});
  // A name holds no NUL byte, so a shorter id padded with zeros sorts before a longer one, as
  // it does as a string.
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.hi != b.hi) return a.hi < b.hi;
    if (a.lo != b.lo) return a.lo < b.lo;
    return revs[a.at].id < revs[b.at].id;
  });
  std::vector<IdRev> sorted;
  sorted.reserve(revs.size());
  for (const auto& k : keys) sorted.push_back(std::move(revs[k.at]));
  revs = std::move(sorted);
}

// Listings kept by folder with the folder's change number they were made under; one made under an
// older number is never given out.
template <class T>
class FolderCache {
 public:
  std::shared_ptr<const T> get(const std::string& folder, uint64_t gen) {
    std::lock_guard g(mu_);
    auto it = byFolder_.find(folder);
    if (it == byFolder_.end() || it->second.first != gen) return nullptr;
    return it->second.second;
  }
  void put(const std::string& folder, uint64_t gen, std::shared_ptr<const T> listing) {
    std::lock_guard g(mu_);
    // Folders of earlier data folders are not kept for ever.
    if (byFolder_.size() >= 16 && !byFolder_.contains(folder)) byFolder_.clear();
    auto& slot = byFolder_[folder];
    // A slower lister that began before a change must not replace the newer listing.
    if (slot.second == nullptr || slot.first <= gen) slot = {gen, std::move(listing)};
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::pair<uint64_t, std::shared_ptr<const T>>> byFolder_;
};

template <class T>
FolderCache<T>& cacheOf() {
  static auto* cache = new FolderCache<T>;  // never destroyed: used until the process ends
  return *cache;
}

// A record that is a link to a file elsewhere can change without an event in its folder: such a
// folder is listed afresh every time.
bool holdsLinks(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return true;
  bool links = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      links = true;
      break;
    }
  }
  ::closedir(d);
  return links;
}

// One pass over a folder on the disk; `links` tells whether a listed name was a link.
std::vector<IdRev> diskRevList(const std::string& folder, bool& links) {
  std::vector<IdRev> out;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return out;
  }
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.ends_with(".json")) continue;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) links = true;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
    IdRev& r = out.emplace_back();
    r.id.assign(name.substr(0, name.size() - 5));
    // As FileRev writes it: mtime in Unix nanoseconds, "-", size.
    char* end = std::to_chars(r.rev.data(), r.rev.data() + 20,
                              int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec)
                    .ptr;
    *end++ = '-';
    end = std::to_chars(end, r.rev.data() + r.rev.size(), int64_t{st.st_size}).ptr;
    r.revLen = static_cast<uint8_t>(end - r.rev.data());
  }
  ::closedir(d);
  sortByID(out);
  return out;
}

}  // namespace

void IdRev::setRev(std::string_view r) {
  revLen = static_cast<uint8_t>(std::min(r.size(), rev.size()));
  std::copy_n(r.data(), revLen, rev.data());
}

std::vector<IdRev> RevList(const std::string& dataDir, const Coll& c) {
  noteRoot(dataDir);
  std::string folder = FolderOf(dataDir, c);
  std::vector<IdRev> out;
  if (!route(folder).onDisk()) {
    for (const auto& [id, rev] : Revs(dataDir, c)) {
      out.emplace_back().id = id;
      out.back().setRev(rev);
    }
    return out;  // the map is in id order already
  }
  auto gen = folderGeneration(folder);
  if (gen) {
    if (auto hit = cacheOf<std::vector<IdRev>>().get(folder, *gen)) return *hit;
  }
  bool links = false;
  out = diskRevList(folder, links);
  if (gen && !links)
    cacheOf<std::vector<IdRev>>().put(folder, *gen, std::make_shared<const std::vector<IdRev>>(out));
  return out;
}

Result<std::shared_ptr<const std::vector<Rec>>> ListShared(const std::string& dataDir, const Coll& c) {
  std::string folder = FolderOf(dataDir, c);
  std::optional<uint64_t> gen;
  if (route(folder).onDisk()) gen = folderGeneration(folder);
  if (gen) {
    if (auto hit = cacheOf<std::vector<Rec>>().get(folder, *gen)) return hit;
  }
  auto recs = List(dataDir, c);
  if (!recs) return fail(recs.error());
  auto shared = std::make_shared<const std::vector<Rec>>(std::move(*recs));
  if (gen && !holdsLinks(folder)) cacheOf<std::vector<Rec>>().put(folder, *gen, shared);
  return shared;
}

}  // namespace tessary::store
