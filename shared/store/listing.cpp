#include "shared/store/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <unordered_map>

#include "shared/core/text.h"
#include "shared/json/json.h"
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

// A folder's listing as last made, with the folder's change number it was made under.
template <class T>
struct Kept {
  uint64_t gen = 0;
  std::shared_ptr<T> list;  // handed out read-only; patched in place while nobody else holds it
  uint64_t lineage = 0;     // given when it is kept
};

uint64_t nextLineage() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

template <class T>
class FolderCache {
 public:
  // The listing kept, with the lineage it is given (0 when a newer one is kept).
  Listing<typename T::value_type> put(const std::string& folder, Kept<T> kept) {
    std::lock_guard g(mu_);
    // Folders of earlier data folders are not kept for ever.
    if (byFolder_.size() >= 16 && !byFolder_.contains(folder)) byFolder_.clear();
    auto& slot = byFolder_[folder];
    // A slower lister that began before a change must not replace the newer listing.
    if (slot.list != nullptr && slot.gen > kept.gen) return {kept.list, 0, kept.gen};
    kept.lineage = nextLineage();
    slot = std::move(kept);
    return {slot.list, slot.lineage, slot.gen};
  }
  // The listing kept for the folder brought up to the number gen by patch(list, changes), which
  // looks again at the names changed since it was made; null when there is none to bring up (no
  // listing, changes not known by name, or patch failed).
  // Patched in place while nobody else holds the list (the usual case: a feed's answer is made
  // and kept once), else a copy is.
  template <class Patch>
  Listing<typename T::value_type> patched(const std::string& folder, uint64_t gen, Patch&& patch) {
    std::lock_guard g(mu_);
    auto it = byFolder_.find(folder);
    if (it == byFolder_.end() || it->second.list == nullptr) return {};
    Kept<T>& slot = it->second;
    if (slot.gen != gen) {
      auto changes = folderChangesSince(folder, slot.gen);
      if (!changes) return {};
      if (slot.list.use_count() > 1) slot.list = std::make_shared<T>(*slot.list);
      if (!patch(*slot.list, changes->names)) {
        byFolder_.erase(it);
        return {};
      }
      slot.gen = changes->gen;
    }
    return {slot.list, slot.lineage, slot.gen};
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

// A folder's files looked at by name: by their whole path (one system call each, the usual
// change being one file), relative to the folder once it is open (opened to read a file, or to
// tell a file gone from the folder gone).
class FolderFiles {
 public:
  explicit FolderFiles(const std::string& folder) : folder_(folder) {}
  ~FolderFiles() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderFiles(const FolderFiles&) = delete;
  FolderFiles& operator=(const FolderFiles&) = delete;

  // The folder opened; -1 when it can't be.
  int fd() {
    if (fd_ < 0 && !tried_) {
      tried_ = true;
      fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return fd_;
  }
  // lstat of a file in it: 0, or -1 with errno; the folder itself not there is EBADF.
  int lstat(const std::string& name, struct stat& st) {
    if (fd_ < 0 && !tried_) {
      path_.assign(folder_).append("/").append(name);
      if (::fstatat(AT_FDCWD, path_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
      // Gone (a save's temporary name, mostly): the folder still there tells it without opening
      // the folder to look for the name once more.
      if (errno == ENOENT && folderThere()) {
        errno = ENOENT;
        return -1;
      }
    }
    if (fd() < 0) {
      errno = EBADF;
      return -1;
    }
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  }

 private:
  bool folderThere() {
    if (!folderKnown_) {
      struct stat st {};
      folderThere_ = ::stat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      folderKnown_ = true;
    }
    return folderThere_;
  }

  const std::string& folder_;
  std::string path_;
  int fd_ = -1;
  bool tried_ = false;
  bool folderKnown_ = false, folderThere_ = false;
};

// The named files of a folder looked at again in a listing kept in id order, each found by binary
// search and changed, added or removed where it is; the other entries stay as they are. False
// when the folder can't be opened or a named file is a link (which this way can't follow).
template <class T, class IdOf, class Update>
bool patchInPlace(const std::string& folder, std::vector<T>& list, const std::vector<std::string>& names,
                  IdOf idOf, Update update) {
  FolderFiles files(folder);
  bool ok = true;
  for (const auto& name : names) {
    if (!name.ends_with(".json")) continue;  // also "" (the folder itself)
    std::string_view id(name.data(), name.size() - 5);
    auto at = std::lower_bound(list.begin(), list.end(), id, [&](const T& e, std::string_view v) { return idOf(e) < v; });
    bool there = at != list.end() && idOf(*at) == id;
    struct stat st {};
    if (files.lstat(name, st) != 0) {
      if (errno == EBADF) {
        ok = false;
        break;
      }
      if (there) list.erase(at);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      ok = false;
      break;
    }
    std::optional<T> now = update(files, name, id, st, there ? &*at : nullptr);
    if (!now) {
      if (there) list.erase(at);
    } else if (there) {
      *at = std::move(*now);
    } else {
      list.insert(at, std::move(*now));
    }
  }
  return ok;
}

// Revisions (in id order) of the named files looked at again.
bool patchRevs(const std::string& folder, std::vector<IdRev>& list, const std::vector<std::string>& names) {
  return patchInPlace(
      folder, list, names, [](const IdRev& r) { return std::string_view(r.id); },
      [](FolderFiles&, const std::string&, std::string_view id, const struct stat& st,
         IdRev* was) -> std::optional<IdRev> {
        IdRev r;
        if (was != nullptr) r.id = std::move(was->id);
        else r.id.assign(id);
        setRevOf(r, st);
        return r;
      });
}


// Whether a folder holds no link, as of its change number gen: worked out again only from the
// names changed since the last answer, or from the whole folder when those aren't known. The
// number it holds for comes with it (gen, or a later one when more changed meanwhile).
struct LinkFree {
  uint64_t gen = 0;
  bool free = false;
};
LinkFree linkFreeShared(const std::string& folder, uint64_t gen);

bool linkFree(const std::string& folder, uint64_t gen) {
  // A number is given to one state of one folder only: what was found for it holds for good, and
  // each thread keeps the last few it asked about, so that polls needn't wait on each other here.
  struct Last {
    std::string folder;
    uint64_t gen = 0;
    bool free = false;
  };
  thread_local std::array<Last, 4> last;
  thread_local size_t next = 0;
  for (const auto& l : last)
    if (l.gen == gen && gen != 0 && l.folder == folder) return l.free;
  LinkFree found = linkFreeShared(folder, gen);
  last[next] = {folder, found.gen, found.free};
  next = (next + 1) % last.size();
  return found.free;
}

struct KnownLinkFree {
  std::mutex mu;
  std::unordered_map<std::string, LinkFree> byFolder;
};
KnownLinkFree& knownLinkFree() {
  static auto* known = new KnownLinkFree;  // used until the process ends
  return *known;
}

LinkFree linkFreeShared(const std::string& folder, uint64_t gen) {
  KnownLinkFree& known = knownLinkFree();
  std::lock_guard g(known.mu);
  LinkFree& k = known.byFolder[folder];
  if (k.gen == gen && k.gen != 0) return k;
  std::optional<FolderChanges> changes;
  if (k.free && k.gen != 0) changes = folderChangesSince(folder, k.gen);
  if (!changes) {
    k = {gen, !holdsLinks(folder)};
    return k;
  }
  bool free = true;
  FolderFiles files(folder);
  for (const auto& name : changes->names) {
    struct stat st {};
    // A name taken away (a save's temporary file, mostly) holds no link as of this number.
    if (name.empty() || std::binary_search(changes->gone.begin(), changes->gone.end(), name)) continue;
    if (files.lstat(name, st) == 0 ? S_ISLNK(st.st_mode) : errno == EBADF) free = false;
  }
  k = {changes->gen, free};
  return k;
}

}  // namespace

void noteLinkFree(const std::string& folder, uint64_t gen) {
  KnownLinkFree& known = knownLinkFree();
  std::lock_guard g(known.mu);
  LinkFree& k = known.byFolder[folder];
  // The numbers only grow: a later one known free already says more.
  if (!k.free || k.gen < gen) k = {gen, true};
}

void IdRev::setRev(std::string_view r) {
  revLen = static_cast<uint8_t>(std::min(r.size(), rev.size()));
  std::copy_n(r.data(), revLen, rev.data());
}

void AppendRevMap(std::string& out, const std::vector<IdRev>& revs) {
  size_t size = 2;
  for (const auto& r : revs) size += r.id.size() + r.revLen + 6;
  out.reserve(out.size() + size);
  out += '{';
  for (const auto& r : revs) {
    if (out.back() != '{') out += ',';
    json::appendQuoted(out, r.id);
    out += ':';
    json::appendQuoted(out, r.revText());
  }
  out += '}';
}

std::shared_ptr<const std::vector<IdRev>> RevList(const std::string& dataDir, const Coll& c) {
  return RevListing(dataDir, c).list;
}

std::vector<IdRev> RevListFresh(const std::string& dataDir, const Coll& c) {
  noteRoot(dataDir);
  std::string folder = FolderOf(dataDir, c);
  if (!route(folder).onDisk()) return *RevListing(dataDir, c).list;  // made afresh there anyway
  bool links = false;
  return diskRevList(folder, links);
}

Listing<IdRev> RevListing(const std::string& dataDir, const Coll& c) {
  noteRoot(dataDir);
  std::string folder = FolderOf(dataDir, c);
  if (!route(folder).onDisk()) {
    auto out = std::make_shared<std::vector<IdRev>>();
    for (const auto& [id, rev] : Revs(dataDir, c)) {
      out->emplace_back().id = id;
      out->back().setRev(rev);
    }
    return {out};  // the map is in id order already
  }
  auto gen = folderGeneration(folder);
  auto& cache = cacheOf<std::vector<IdRev>>();
  if (gen) {
    // Only the names changed since are looked at again.
    auto kept = cache.patched(folder, *gen, [&](std::vector<IdRev>& list, const std::vector<std::string>& names) {
      return patchRevs(folder, list, names);
    });
    if (kept.list != nullptr) return kept;
  }
  bool links = false;
  auto out = std::make_shared<std::vector<IdRev>>(diskRevList(folder, links));
  if (gen && !links) return cache.put(folder, {*gen, out});
  return {out};
}

std::optional<Rec> ListedRec(const std::string& dataDir, const Coll& c, std::string_view id) {
  auto r = route(recPath(dataDir, c, id));
  if (!r.onDisk()) {
    auto found = FindRec(dataDir, c, std::string(id));
    if (found.state != Found::Readable) return std::nullopt;
    return Rec{std::string(id), std::move(found.rev), std::move(found.bytes), {}};
  }
  auto file = diskReadAt(AT_FDCWD, r.path.c_str());
  if (!file) return std::nullopt;
  auto content = ListedContent(std::move(file->Data));
  if (!content) return std::nullopt;
  return Rec{std::string(id), FileRev(file->Info), std::move(*content), file->Info.mtime};
}

std::optional<std::vector<std::string>> ChangedIDs(const std::string& folder, uint64_t since) {
  auto changes = folderChangesSince(folder, since);
  if (!changes) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(changes->names.size());
  for (auto& name : changes->names) {
    if (!name.ends_with(".json")) continue;  // also "" (the folder itself)
    name.resize(name.size() - 5);
    out.push_back(std::move(name));
  }
  return out;
}

bool FileNameBefore(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  if (int c = a.substr(0, n).compare(b.substr(0, n)); c != 0) return c < 0;
  // One is the start of the other: the rest of each, with ".json" after it, decides.
  constexpr std::string_view ext = ".json";
  auto at = [&](std::string_view s, size_t i) -> unsigned char { return i < s.size() ? s[i] : ext[i - s.size()]; };
  for (size_t i = n, end = std::max(a.size(), b.size()) + ext.size(); i < end; ++i) {
    if (i >= a.size() + ext.size()) return true;
    if (i >= b.size() + ext.size()) return false;
    if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
  }
  return false;
}

std::optional<std::vector<uint64_t>> FolderStamps(const std::vector<std::string>& folders) {
  std::vector<uint64_t> out;
  out.reserve(folders.size() * 2);
  auto marks = folderMarks(folders);
  for (size_t i = 0; i < folders.size(); ++i) {
    const auto& mark = marks[i];
    if (!mark || !route(folders[i]).onDisk() || (mark->up > 0 && !route(mark->at).onDisk())) return std::nullopt;
    // A folder that isn't there holds no link; the one above it counts only by its number.
    if (mark->up == 0 && !linkFree(mark->at, mark->gen)) return std::nullopt;
    out.push_back(mark->gen);
    out.push_back(mark->up);
  }
  return out;
}

std::string StampOf(const std::vector<IdRev>& list) {
  int64_t total = 0, newest = 0;
  for (const IdRev& r : list) {
    std::string_view rev = r.revText();
    size_t dash = rev.rfind('-');
    if (dash == std::string_view::npos) continue;
    newest = std::max(newest, text::parseInt64(rev.substr(0, dash)).value_or(0));
    total += text::parseInt64(rev.substr(dash + 1)).value_or(0);
  }
  return std::to_string(list.size()) + "-" + std::to_string(total) + "-" + std::to_string(newest);
}

}  // namespace tessary::store
