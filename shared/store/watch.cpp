#include "shared/store/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "shared/store/localfs.h"

namespace tessary::store {
namespace {

// Everything that can change what a listing of the folder shows (names, sizes, modification
// times), and the folder itself going away.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Folders of earlier data folders are not kept for ever.
constexpr size_t kMaxFolders = 64;

// What a watch of a folder on a watched folder's path hears: its being moved or removed.
constexpr uint32_t kAboveEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;
constexpr size_t kMaxAbove = 256;

// Names changed are remembered up to this many events per folder; beyond, listings look again
// at the whole folder.
constexpr size_t kJournal = 2048;

// Children made by fork, counted in each as it begins: the process's own id without a system
// call at every look.
std::atomic<uint64_t> forks{0};

// The scopes of OneLook on this thread, and whether their look was made.
thread_local int lookScopes = 0;
thread_local bool lookMade = false;

struct Watched {
  int wd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  // The count of moves when the path was last found to lead to this folder through watched
  // folders alone (0: never), and when that was last tried.
  uint64_t vouched = 0, tried = 0;
};

// An absolute path without empty, "." or ".." parts: each folder on it is the one its name finds.
bool plainAbsolute(std::string_view path) {
  if (path.size() < 2 || path[0] != '/') return false;
  for (size_t at = 1; at <= path.size();) {
    size_t end = std::min(path.find('/', at), path.size());
    std::string_view part = path.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

// A watch's current number and the names changed under it: every entry after `floor` is known.
struct Journal {
  uint64_t gen = 0;
  uint64_t floor = 0;
  struct Change {
    uint64_t at;
    std::string name;
    bool gone;  // the name removed or moved away
  };
  std::vector<Change> changes;  // in number order

  void note(uint64_t at, std::string_view name, bool gone) {
    gen = at;
    if (changes.size() >= kJournal) {
      // The older half goes: what changed before the newest forgotten number is no longer known.
      size_t drop = changes.size() / 2;
      floor = changes[drop - 1].at;
      changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    changes.push_back({at, std::string(name), gone});
  }
  void lose(uint64_t at) {
    gen = floor = at;
    changes.clear();
  }
};

class Watcher {
 public:
  Watcher() {
    ::pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); });
  }

  std::optional<uint64_t> generation(const std::string& folder) {
    uint64_t arrived = arrival();
    std::lock_guard g(mu_);
    Journal* j = current(folder, arrived);
    if (j == nullptr) return std::nullopt;
    return j->gen;
  }

  std::vector<std::optional<FolderMark>> marks(const std::vector<std::string>& folders) {
    std::vector<std::optional<FolderMark>> out(folders.size());
    uint64_t arrived = arrival();
    std::lock_guard g(mu_);
    if (!look(arrived)) return out;
    // Each path looked at once per call, however many folders share it.
    std::unordered_map<std::string, std::pair<Journal*, int>> seen;
    auto look = [&](const std::string& path, int& err) {
      auto [it, fresh] = seen.try_emplace(path, nullptr, 0);
      if (fresh) it->second.first = known(path, it->second.second);
      err = it->second.second;
      return it->second.first;
    };
    for (size_t i = 0; i < folders.size(); ++i) {
      // Most often the folder is watched and nothing on its path moved: no copies, no looks.
      if (auto m = missing_.find(folders[i]); m == missing_.end()) {
        if (Journal* j = vouched(folders[i])) {
          out[i] = FolderMark{j->gen, 0, folders[i]};
          continue;
        }
      } else if (m->second != 0) {
        // Next most often it is still missing below a folder that hasn't changed: the walk below
        // would end at that folder, one up.
        size_t slash = folders[i].find_last_of('/');
        if (slash != 0 && slash != std::string::npos) {
          std::string parent = folders[i].substr(0, slash);
          int parentErr = 0;
          if (!missing_.contains(parent)) {
            if (Journal* above = look(parent, parentErr); above != nullptr && above->gen == m->second) {
              out[i] = FolderMark{above->gen, 1, std::move(parent)};
              continue;
            }
          }
        }
      }
      std::string at = folders[i];
      for (uint64_t up = 0; up <= 8; ++up) {
        size_t slash = at.find_last_of('/');
        std::string parent = slash == 0 || slash == std::string::npos ? std::string() : at.substr(0, slash);
        int err = 0, parentErr = 0;
        // Known to be missing while the folder above is unchanged: making it is a change there.
        // One missing below a missing folder (0) stays missing while that one does, which the
        // next turn checks.
        if (auto m = missing_.find(at); m != missing_.end() && !parent.empty()) {
          bool still = false;
          if (m->second == 0) {
            still = missing_.contains(parent);
          } else {
            Journal* above = look(parent, parentErr);
            still = above != nullptr && above->gen == m->second;
          }
          if (still) {
            at = parent;
            continue;
          }
          missing_.erase(m);
        } else if (m != missing_.end()) {
          missing_.erase(m);
        }
        if (Journal* j = look(at, err)) {
          out[i] = FolderMark{j->gen, up, at};
          break;
        }
        // Only nothing at all at the path counts as missing: not a link to nowhere, which could
        // come to lead somewhere with no event above it.
        struct stat st {};
        if (err != ENOENT || parent.empty() || ::lstat(at.c_str(), &st) == 0) break;
        Journal* above = look(parent, parentErr);
        if (above != nullptr || parentErr == ENOENT) {
          if (missing_.size() >= kMaxFolders) missing_.clear();
          missing_[at] = above != nullptr ? above->gen : 0;
        }
        at = parent;
      }
    }
    return out;
  }

  std::optional<FolderChanges> changesSince(const std::string& folder, uint64_t since) {
    uint64_t arrived = arrival();
    std::lock_guard g(mu_);
    Journal* j = current(folder, arrived);
    if (j == nullptr || since < j->floor || since > j->gen) return std::nullopt;
    FolderChanges out;
    out.gen = j->gen;
    auto from = std::upper_bound(j->changes.begin(), j->changes.end(), since,
                                 [](uint64_t v, const auto& c) { return v < c.at; });
    std::vector<const Journal::Change*> picked;
    for (auto it = from; it != j->changes.end(); ++it) picked.push_back(&*it);
    // By name, each name's changes still in number order: its last one says whether it is gone.
    std::stable_sort(picked.begin(), picked.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
    for (size_t i = 0; i < picked.size(); ++i) {
      if (i + 1 < picked.size() && picked[i + 1]->name == picked[i]->name) continue;
      out.names.push_back(picked[i]->name);
      if (picked[i]->gone) out.gone.push_back(picked[i]->name);
    }
    return out;
  }

 private:
  // The journal of the folder at this path now, after the events that waited; a watch begins
  // when there is none. With mu_ held.
  Journal* current(const std::string& folder, uint64_t arrived) {
    if (!look(arrived)) return nullptr;
    int err = 0;
    return known(folder, err);
  }

  // The events that waited read, and the mount table looked at, unless a OneLook on this thread
  // did so already, or another call's look began after this call (whose count of looks begun was
  // `arrived`) and ended: every change that ended before this call began was read by it. Calls
  // that wait on each other then share one look. false when no folder can be watched. With mu_
  // held.
  bool look(uint64_t arrived) {
    if (lookScopes > 0 && lookMade) return fd_ >= 0;
    if (!ready()) return false;
    if (lookDone_ <= arrived) {
      uint64_t mine = begun_.fetch_add(1) + 1;
      drain();
      mountsMoved();
      lookDone_ = mine;
    }
    if (lookScopes > 0) lookMade = true;
    return true;
  }

  // The count of looks begun when a call begins: taken after everything the calling thread did
  // before (its own changes' events are queued by then), and before mu_ is waited for.
  uint64_t arrival() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return begun_.load();
  }

  // The journal of a path vouched for under the current count of moves, if it is one.
  Journal* vouched(const std::string& folder) {
    auto it = byPath_.find(folder);
    if (it == byPath_.end() || it->second.vouched != moves_) return nullptr;
    auto j = byWd_.find(it->second.wd);
    return j != byWd_.end() ? &j->second : nullptr;
  }

  // The same once the events are read; err is stat's errno when the path holds no folder.
  Journal* known(const std::string& folder, int& err) {
    // Nothing on the path was moved or removed since it was last seen to lead here: no need to
    // look at it again.
    if (Journal* j = vouched(folder)) return j;
    Journal* j = looked(folder, err);
    if (j != nullptr) vouch(folder);
    return j;
  }

  // The path's folder looked at.
  Journal* looked(const std::string& folder, int& err) {
    struct stat st {};
    int got = ::stat(folder.c_str(), &st);
    if (got != 0 || !S_ISDIR(st.st_mode)) {
      err = got != 0 ? errno : ENOTDIR;
      forget(folder);
      return nullptr;
    }
    if (auto it = byPath_.find(folder); it != byPath_.end()) {
      // The same folder still: not one made anew at this path since (its parent renamed, say).
      if (it->second.dev == st.st_dev && it->second.ino == st.st_ino) {
        if (auto j = byWd_.find(it->second.wd); j != byWd_.end()) return &j->second;
      }
      forget(folder);
    }
    if (byPath_.size() >= kMaxFolders || !localFileSystem(folder)) return nullptr;
    int wd = ::inotify_add_watch(fd_, folder.c_str(), kEvents);
    if (wd < 0) return nullptr;
    // The path may have moved on to another folder between the look and the watch.
    struct stat now {};
    if (::stat(folder.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      if (!inUse(wd)) ::inotify_rm_watch(fd_, wd);
      return nullptr;
    }
    // A new watch starts at a number never given before, so nothing kept from an earlier watch
    // of this path counts as current. Another path of the same folder shares its watch.
    auto [j, fresh] = byWd_.try_emplace(wd);
    if (fresh) j->second.lose(++counter_);
    byPath_[folder] = Watched{wd, st.st_dev, st.st_ino};
    return &j->second;
  }

  // Vouches for the watched folder's path while nothing on it moves: every folder from the root
  // down to it is watched for being moved or removed (a watch refuses a link, so a path through
  // one is looked at every time), and the path is seen to lead to the folder after that.
  // Tried once per count of moves.
  void vouch(const std::string& folder) {
    auto it = byPath_.find(folder);
    if (it == byPath_.end() || it->second.tried == moves_) return;
    Watched& w = it->second;
    w.tried = moves_;
    if (!plainAbsolute(folder)) return;
    if (aboveAt_ != moves_) {
      // A folder moved: the paths watched may lead elsewhere now. Their watches stay (another
      // watch of the same folder is the same one).
      above_.clear();
      aboveAt_ = moves_;
    }
    for (size_t end = 0;; end = folder.find('/', end + 1)) {
      std::string part = end == 0 ? "/" : folder.substr(0, end);  // the root, each folder below, the folder
      if (!above_.contains(part)) {
        if (aboveWds_.size() >= kMaxAbove || !localFileSystem(part)) return;
        int wd = ::inotify_add_watch(fd_, part.c_str(), kAboveEvents);
        if (wd < 0) return;
        aboveWds_.insert(wd);
        above_.insert(part);
      }
      if (end == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && st.st_dev == w.dev && st.st_ino == w.ino) w.vouched = moves_;
  }

  // The kernel's queue of events belongs to the process that opened it: a child made by fork
  // shares it and must not read the parent's events, so it opens its own.
  bool ready() {
    uint64_t forked = forks.load(std::memory_order_relaxed);
    if (!opened_ || forked != forksSeen_) {
      if (fd_ >= 0) ::close(fd_);
      byPath_.clear();
      byWd_.clear();
      missing_.clear();
      above_.clear();
      aboveWds_.clear();
      ++moves_;
      opened_ = true;
      forksSeen_ = forked;
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (mounts_ >= 0) ::close(mounts_);
      mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    }
    return fd_ >= 0;
  }

  // A file system mounted or unmounted (over a folder on a path, say) sends no event to the
  // folders it hides: no path is vouched for after it. Where the mount table can't be watched,
  // none is at all.
  void mountsMoved() {
    if (mounts_ < 0) {
      ++moves_;
      return;
    }
    pollfd p{mounts_, POLLPRI, 0};
    if (::poll(&p, 1, 0) != 0) ++moves_;  // a change is told once
  }

  void drain() {
    alignas(inotify_event) char buf[16384];
    while (true) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
          // Events were lost: every folder counts as changed, and by which names is not known.
          for (auto& [wd, j] : byWd_) j.lose(++counter_);
          ++moves_;
          continue;
        }
        // A folder moved or removed, or a watch ended: no path is vouched for any more.
        if (ev->mask & kGone) ++moves_;
        if (ev->mask & IN_IGNORED) aboveWds_.erase(ev->wd);
        auto it = byWd_.find(ev->wd);
        if (it == byWd_.end()) continue;
        it->second.note(++counter_, ev->len > 0 ? std::string_view(ev->name) : std::string_view(),
                        ev->len > 0 && (ev->mask & (IN_DELETE | IN_MOVED_FROM)) != 0);
        if (ev->mask & kGone) drop(ev->wd, (ev->mask & IN_IGNORED) == 0);
      }
    }
  }

  bool inUse(int wd) const {
    for (const auto& [path, w] : byPath_)
      if (w.wd == wd) return true;
    return false;
  }

  // The folder's watch ends: it is gone or no longer at its paths.
  void drop(int wd, bool remove) {
    std::erase_if(byPath_, [&](const auto& kv) { return kv.second.wd == wd; });
    byWd_.erase(wd);
    if (remove) ::inotify_rm_watch(fd_, wd);
  }

  void forget(const std::string& folder) {
    auto it = byPath_.find(folder);
    if (it == byPath_.end()) return;
    int wd = it->second.wd;
    byPath_.erase(it);
    if (!inUse(wd)) drop(wd, true);
  }

  std::mutex mu_;
  // Looks begun, counted (read before mu_ is taken), and the number of the last one ended.
  std::atomic<uint64_t> begun_{0};
  uint64_t lookDone_ = 0;
  int fd_ = -1;
  int mounts_ = -1;  // the mount table, polled for changes
  bool opened_ = false;
  uint64_t forksSeen_ = 0;  // forks when the queue was opened
  uint64_t counter_ = 0;
  std::unordered_map<std::string, Watched> byPath_;
  std::unordered_map<int, Journal> byWd_;
  std::unordered_map<std::string, uint64_t> missing_;  // paths found missing, by the number above then
  // Folders moved or removed, watches ended and events lost, counted: a path vouched for under
  // this count still leads where it did.
  uint64_t moves_ = 1;
  std::unordered_set<std::string> above_;  // the paths watched for moves while the count is aboveAt_
  uint64_t aboveAt_ = 0;
  std::unordered_set<int> aboveWds_;
};

Watcher& watcher() {
  static auto* w = new Watcher;  // never destroyed: used until the process ends
  return *w;
}

}  // namespace

OneLook::OneLook() {
  if (lookScopes++ == 0) lookMade = false;
}

OneLook::~OneLook() { --lookScopes; }

std::optional<uint64_t> folderGeneration(const std::string& folder) { return watcher().generation(folder); }

std::vector<std::optional<FolderMark>> folderMarks(const std::vector<std::string>& folders) {
  return watcher().marks(folders);
}

std::optional<FolderChanges> folderChangesSince(const std::string& folder, uint64_t since) {
  return watcher().changesSince(folder, since);
}

}  // namespace tessary::store
