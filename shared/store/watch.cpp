#include "shared/store/watch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace tessary::store {
namespace {

// Everything that can change what a listing of the folder shows (names, sizes, modification
// times), and the folder itself going away.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Folders of earlier data folders are not kept for ever.
constexpr size_t kMaxFolders = 64;

// File systems whose every change passes through this computer's kernel. A network share is left
// out: another computer's writes there raise no event here.
bool localFileSystem(const std::string& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

struct Watched {
  int wd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
};

class Watcher {
 public:
  std::optional<uint64_t> generation(const std::string& folder) {
    std::lock_guard g(mu_);
    if (!ready()) return std::nullopt;
    drain();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      forget(folder);
      return std::nullopt;
    }
    if (auto it = byPath_.find(folder); it != byPath_.end()) {
      // The same folder still: not one made anew at this path since (its parent renamed, say).
      if (it->second.dev == st.st_dev && it->second.ino == st.st_ino) {
        if (auto gen = genByWd_.find(it->second.wd); gen != genByWd_.end()) return gen->second;
      }
      forget(folder);
    }
    if (byPath_.size() >= kMaxFolders || !localFileSystem(folder)) return std::nullopt;
    int wd = ::inotify_add_watch(fd_, folder.c_str(), kEvents);
    if (wd < 0) return std::nullopt;
    // The path may have moved on to another folder between the look and the watch.
    struct stat now {};
    if (::stat(folder.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      if (!inUse(wd)) ::inotify_rm_watch(fd_, wd);
      return std::nullopt;
    }
    // A new watch starts at a number never given before, so nothing kept from an earlier watch
    // of this path counts as current. Another path of the same folder shares its watch.
    auto [gen, fresh] = genByWd_.try_emplace(wd, 0);
    if (fresh) gen->second = ++counter_;
    byPath_[folder] = Watched{wd, st.st_dev, st.st_ino};
    return gen->second;
  }

 private:
  // The kernel's queue of events belongs to the process that opened it: a child made by fork
  // shares it and must not read the parent's events, so it opens its own.
  bool ready() {
    pid_t pid = ::getpid();
    if (pid != owner_) {
      if (fd_ >= 0) ::close(fd_);
      byPath_.clear();
      genByWd_.clear();
      owner_ = pid;
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    return fd_ >= 0;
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
          // Events were lost: every folder counts as changed.
          for (auto& [wd, gen] : genByWd_) gen = ++counter_;
          continue;
        }
        auto it = genByWd_.find(ev->wd);
        if (it == genByWd_.end()) continue;
        it->second = ++counter_;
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
    genByWd_.erase(wd);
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
  int fd_ = -1;
  pid_t owner_ = 0;
  uint64_t counter_ = 0;
  std::unordered_map<std::string, Watched> byPath_;
  std::unordered_map<int, uint64_t> genByWd_;
};

Watcher& watcher() {
  static auto* w = new Watcher;  // never destroyed: used until the process ends
  return *w;
}

}  // namespace

std::optional<uint64_t> folderGeneration(const std::string& folder) { return watcher().generation(folder); }

}  // namespace tessary::store
