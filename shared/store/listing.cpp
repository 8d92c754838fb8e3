#include "shared/store/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "shared/store/disk.h"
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

// A folder's listing as last made, with the folder's change number it was made under and when
// the folder was last read whole (which also clears what interrupted writes left there).
template <class T>
struct Kept {
  uint64_t gen = 0;
  std::shared_ptr<const T> list;
  std::chrono::steady_clock::time_point fullAt;
};

template <class T>
class FolderCache {
 public:
  Kept<T> latest(const std::string& folder) {
    std::lock_guard g(mu_);
    auto it = byFolder_.find(folder);
    return it == byFolder_.end() ? Kept<T>{} : it->second;
  }
  void put(const std::string& folder, Kept<T> kept) {
    std::lock_guard g(mu_);
    // Folders of earlier data folders are not kept for ever.
    if (byFolder_.size() >= 16 && !byFolder_.contains(folder)) byFolder_.clear();
    auto& slot = byFolder_[folder];
    // A slower lister that began before a change must not replace the newer listing.
    if (slot.list == nullptr || slot.gen <= kept.gen) slot = std::move(kept);
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::string, Kept<T>> byFolder_;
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

// Writes a file's revision as FileRev does (mtime in Unix nanoseconds, "-", size) into out, which
// holds 44 characters; answers its end.
char* writeRev(char* out, const struct stat& st) {
  char* end =
      std::to_chars(out, out + 20, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec).ptr;
  *end++ = '-';
  return std::to_chars(end, out + 44, int64_t{st.st_size}).ptr;
}

void setRevOf(IdRev& r, const struct stat& st) {
  r.revLen = static_cast<uint8_t>(writeRev(r.rev.data(), st) - r.rev.data());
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
    setRevOf(r, st);
  }
  ::closedir(d);
  sortByID(out);
  return out;
}

constexpr auto kFullListEvery = std::chrono::minutes(10);

// A folder's records on the disk as List gives them, read again only where a file's revision
// moved on since the listing before (prev); the rest is taken from it. With `names` only those
// files are looked at, else every one. nullopt when the folder can't be read or a named file is a
// link (which this way can't follow).
std::optional<std::vector<Rec>> refreshed(const std::string& folder, const std::vector<Rec>& prev,
                                          const std::vector<std::string>* names, bool& links) {
  std::unordered_map<std::string_view, const Rec*> before;
  before.reserve(prev.size());
  for (const auto& r : prev) before.emplace(r.ID, &r);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return std::nullopt;
  std::vector<std::pair<std::string, Rec>> named;  // by file name, the order List gives
  named.reserve(prev.size() + 16);
  // One file looked at: kept as listed before when its revision is the same, else read again.
  auto look = [&](const char* fileName, bool noFollow) {
    std::string_view name = fileName;
    struct stat st {};
    if (::fstatat(dfd, fileName, &st, noFollow ? AT_SYMLINK_NOFOLLOW : 0) != 0 || S_ISDIR(st.st_mode)) return;
    if (S_ISLNK(st.st_mode)) {
      links = true;
      return;
    }
    std::string_view id = name.substr(0, name.size() - 5);
    char rev[44];
    char* end = writeRev(rev, st);
    if (auto it = before.find(id); it != before.end() && it->second->Rev == std::string_view(rev, end)) {
      named.emplace_back(std::string(name), *it->second);
      return;
    }
    // New or changed: read it, with the revision of the bytes read.
    auto file = diskReadAt(dfd, fileName);
    if (!file) return;
    auto content = ListedContent(std::move(file->Data));
    if (!content) return;
    named.emplace_back(std::string(name),
                       Rec{std::string(id), FileRev(file->Info), std::move(*content), file->Info.mtime});
  };
  if (names != nullptr) {
    std::unordered_set<std::string_view> touched;
    for (const auto& n : *names)
      if (n.ends_with(".json")) touched.insert(n);
    for (const auto& r : prev) {
      std::string name = r.ID + ".json";
      if (!touched.contains(name)) named.emplace_back(std::move(name), r);
    }
    for (std::string_view name : touched) look(std::string(name).c_str(), true);
    ::close(dfd);
  } else {
    DIR* d = ::fdopendir(dfd);
    if (d == nullptr) {
      ::close(dfd);
      return std::nullopt;
    }
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (e->d_type == DT_DIR || !name.ends_with(".json")) continue;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) links = true;
      look(e->d_name, false);
    }
    ::closedir(d);
  }
  if (names != nullptr && links) return std::nullopt;
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Rec> out;
  out.reserve(named.size());
  for (auto& [name, rec] : named) out.push_back(std::move(rec));
  return out;
}

// The listing kept (in id order) with the named files looked at again. `links` tells that one is a
// link, which this way can't follow: the folder is then listed whole.
std::vector<IdRev> patched(const std::string& folder, const std::vector<IdRev>& kept,
                           const std::vector<std::string>& names, bool& links) {
  std::vector<IdRev> out = kept;
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    links = true;
    return out;
  }
  for (const auto& name : names) {
    if (!name.ends_with(".json")) continue;  // also "" (the folder itself)
    std::string_view id(name.data(), name.size() - 5);
    auto at = std::lower_bound(out.begin(), out.end(), id,
                               [](const IdRev& r, std::string_view v) { return r.id < v; });
    bool there = at != out.end() && at->id == id;
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (there) out.erase(at);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      links = true;
      break;
    }
    if (!there) {
      at = out.insert(at, IdRev{});
      at->id.assign(id);
    }
    setRevOf(*at, st);
  }
  ::close(dfd);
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
  auto& cache = cacheOf<std::vector<IdRev>>();
  if (gen) {
    auto kept = cache.latest(folder);
    if (kept.list != nullptr && kept.gen == *gen) return *kept.list;
    // Only the names changed since are looked at again.
    if (auto changes = kept.list != nullptr ? folderChangesSince(folder, kept.gen) : std::nullopt) {
      bool links = false;
      out = patched(folder, *kept.list, changes->names, links);
      if (!links) {
        cache.put(folder, {changes->gen, std::make_shared<const std::vector<IdRev>>(out), {}});
        return out;
      }
    }
  }
  bool links = false;
  out = diskRevList(folder, links);
  if (gen && !links) cache.put(folder, {*gen, std::make_shared<const std::vector<IdRev>>(out), {}});
  return out;
}

Result<std::shared_ptr<const std::vector<Rec>>> ListShared(const std::string& dataDir, const Coll& c) {
  std::string folder = FolderOf(dataDir, c);
  std::optional<uint64_t> gen;
  if (route(folder).onDisk()) gen = folderGeneration(folder);
  if (!gen) {
    auto recs = List(dataDir, c);
    if (!recs) return fail(recs.error());
    return std::make_shared<const std::vector<Rec>>(std::move(*recs));
  }
  auto& cache = cacheOf<std::vector<Rec>>();
  auto kept = cache.latest(folder);
  if (kept.list != nullptr && kept.gen == *gen) return kept.list;
  bool links = false;
  std::shared_ptr<const std::vector<Rec>> list;
  auto now = std::chrono::steady_clock::now();
  bool full = kept.list == nullptr || now - kept.fullAt > kFullListEvery;
  std::optional<FolderChanges> changes;
  if (!full) changes = folderChangesSince(folder, kept.gen);
  if (changes) {
    // Only the names changed since are looked at again.
    auto fresh = refreshed(folder, *kept.list, &changes->names, links);
    if (fresh) {
      list = std::make_shared<const std::vector<Rec>>(std::move(*fresh));
      gen = changes->gen;
    }
  } else if (!full) {
    auto fresh = refreshed(folder, *kept.list, nullptr, links);
    if (fresh) list = std::make_shared<const std::vector<Rec>>(std::move(*fresh));
  }
  if (list == nullptr) {
    auto recs = List(dataDir, c);
    if (!recs) return fail(recs.error());
    list = std::make_shared<const std::vector<Rec>>(std::move(*recs));
    links = holdsLinks(folder);
    full = true;
  }
  if (!links) cache.put(folder, {*gen, list, full ? now : kept.fullAt});
  return list;
}

}  // namespace tessary::store
