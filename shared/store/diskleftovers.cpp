// Interrupted writes of this computer: what their temporary names tell, the sweeps that remove
// them, and whether a lock file's holder is gone.
#include "shared/store/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "shared/store/diskio.h"
#include "shared/store/localfs.h"
#include "shared/store/path.h"
#include "shared/store/seams.h"

namespace tessary::store {

namespace {

constexpr auto kLeftoverAge = std::chrono::minutes(10);
// How deep below a data folder the start's sweep looks (backups/<day>/ and zuriredu/<collection>/
// are two levels down).
constexpr int kSweepDepth = 4;

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts ".<digits>" off the end of s; false when s doesn't end so.
bool cutNumber(std::string_view& s, std::string_view& number) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos || !allDigits(s.substr(dot + 1))) return false;
  number = s.substr(dot + 1);
  s = s.substr(0, dot);
  return true;
}

}  // namespace

Leftover leftoverOf(std::string_view n, const std::string& host) {
  if (n.ends_with(".takeover")) return {n.find(".lock.") != std::string_view::npos, 0};
  std::string_view rest;
  if (n.ends_with(".tmp")) {
    rest = n.substr(0, n.size() - 4);
  } else if (n.ends_with(".upload")) {
    rest = n.substr(0, n.size() - 7);
  } else {
    return {};
  }
  if (host.empty()) return {};
  const std::string dotHost = "." + host;
  std::string_view number, pid;
  // "<name>.<tag or host>.<ns>.<pid>.<host>": any writer tag, the process named.
  if (rest.ends_with(dotHost)) {
    std::string_view r = rest.substr(0, rest.size() - dotHost.size());
    if (cutNumber(r, pid) && cutNumber(r, number) && !r.empty() && pid.size() <= 9) {
      return {true, static_cast<pid_t>(std::stol(std::string(pid)))};
    }
  }
  // Older names "<name>.<host>.<ns>": this computer's, by a process not named.
  if (!cutNumber(rest, number)) return {};
  return {rest.size() > dotHost.size() && rest.ends_with(dotHost), 0};
}

bool processGone(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

namespace {


// "<pid>.<host>" with this computer's host.
bool ownMark(std::string_view mark, const std::string& host) {
  return mark.size() > host.size() + 1 && mark.ends_with("." + host) &&
         allDigits(mark.substr(0, mark.size() - host.size() - 1));
}

// True when the lock file open as fd was made by a process of this computer: a lock file of its
// own holds its maker's mark (diskCreateLock); a staged save's lock file carries it as an
// attribute, or is a second name of its maker's temporary file, whose name carries it. A lock
// file of another computer that writes to this disk over a share has none of them.
bool madeHere(const std::string& LockPath, int fd, const struct stat& st) {
  const std::string& host = hostName();
  if (host.empty()) return false;
  char buf[128];
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  if (ownMark(std::string_view(buf, n > 0 ? static_cast<size_t>(n) : 0), host)) return true;
  n = ::fgetxattr(fd, kOwnerAttr, buf, sizeof buf);
  if (ownMark(std::string_view(buf, n > 0 ? static_cast<size_t>(n) : 0), host)) return true;
  if (st.st_nlink < 2) return false;
  const std::string base = baseName(LockPath.substr(0, LockPath.size() - 5)) + ".";  // "<record>."
  DIR* d = ::opendir(dirName(LockPath).c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (e->d_ino == st.st_ino && name.starts_with(base) && leftoverOf(name, host).pid > 0) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Removes the lock file that is a second name of a gone writer's staged file (tmp, stat st).
void dropLinkedLock(const std::string& tmp, const struct stat& st) {
  if (st.st_nlink < 2) return;
  for (size_t dot = tmp.find('.', tmp.rfind('/') + 1); dot != std::string::npos; dot = tmp.find('.', dot + 1)) {
    std::string lock = tmp.substr(0, dot) + ".lock";
    struct stat ls {};
    if (::lstat(lock.c_str(), &ls) == 0 && ls.st_ino == st.st_ino && ls.st_dev == st.st_dev) {
      ::unlink(lock.c_str());
      return;
    }
  }
}

// Removes a temporary file of a gone writer, and the lock file it lent.
void dropGoneWriters(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  dropLinkedLock(path, st);
  ::unlink(path.c_str());
}

}  // namespace

void sweepLeftovers(const std::string& folder, const std::vector<DirEntry>& entries) {
  const std::string& host = hostName();
  for (const auto& e : entries) {
    if (e.isDir) continue;
    Leftover lo = leftoverOf(e.name, host);
    if (!lo.ours) continue;
    std::string p = folder + "/" + e.name;
    // A process of this computer that is gone writes no more; else only old ones go: a write in
    // progress lasts moments, not minutes.
    if (processGone(lo.pid)) {
      dropGoneWriters(p);
      continue;
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now() - mtimeOf(st) > kLeftoverAge) ::unlink(p.c_str());
  }
}

void sweepGoneWritersBelow(const std::string& dataDir) {
  // In a thread of its own: a big folder on a share must not hold up the first request. It uses
  // nothing of the process but its arguments, so it may still run when the process ends.
  std::thread([dir = dataDir, host = hostName()] {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it.depth() >= kSweepDepth) it.disable_recursion_pending();
      std::error_code typeErr;
      if (!it->is_regular_file(typeErr) || it->is_symlink(typeErr)) continue;
      Leftover lo = leftoverOf(it->path().filename().string(), host);
      if (lo.ours && processGone(lo.pid)) dropGoneWriters(it->path().string());
    }
  }).detach();
}

namespace {

LockHolder holderOf(const std::string& LockPath, int fd) {
  if (fd < 0 || !localFileSystemOf(fd)) return LockHolder::Unknown;
  // Held is the common case (a live holder), told without looking further.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK ? LockHolder::Live : LockHolder::Unknown;
  // Our look holds it no longer than it looks.
  struct stat st {};
  bool gone = ::fstat(fd, &st) == 0 && madeHere(LockPath, fd, st);
  (void)::flock(fd, LOCK_UN);
  return gone ? LockHolder::Gone : LockHolder::Unknown;
}

}  // namespace

LockHolder diskLockHolder(const std::string& LockPath, int* judgedFd) {
  Fd fd(::open(LockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  LockHolder holder = holderOf(LockPath, fd.get());
  if (judgedFd != nullptr) *judgedFd = fd.release();
  return holder;
}

bool diskStillNames(const std::string& path, int fd) {
  struct stat named {}, opened {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

}  // namespace tessary::store
