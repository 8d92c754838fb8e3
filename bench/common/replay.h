#pragma once
// A save's own file calls replayed in plain C calls, the same calls in the same order as the
// store makes them for one record saved over its last version (as strace shows them): the staged
// file written and synced without a name, held (flock on a second descriptor) and marked as its
// owner's (extended attribute), linked in as the record's lock, the record and its day's backup
// looked at, its time moved and read, the lock looked at again, the old version held open by
// path, the lock renamed over the record, the mark removed and every descriptor closed. What a
// save costs beyond this is the program's own work.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

namespace tessary::bench {

class SaveReplay {
 public:
  // record: a file that exists (each call saves over it); backup: a file the save looks at as
  // its day's backup copy.
  SaveReplay(std::string dir, std::string record, std::string backup)
      : dir_(std::move(dir)),
        record_(std::move(record)),
        lock_(record_ + ".lock"),
        backup_(std::move(backup)) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    host_ = host;
  }

  bool operator()(const std::string& data) const {
    int fd = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) &&
              ::fdatasync(fd) == 0 && ::fstat(fd, &st) == 0;
    int held = ok ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    // The owner mark as the store makes it for every save: the process and the computer.
    const std::string mark = std::to_string(::getpid()) + "." + host_;
    ok = held >= 0 && ::flock(held, LOCK_EX) == 0 &&
         ::fsetxattr(fd, "user.tessary.owner", mark.data(), mark.size(), 0) == 0 &&
         ::linkat(fd, "", AT_FDCWD, lock_.c_str(), AT_EMPTY_PATH) == 0;
    int replaced = -1;
    if (ok) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
      struct statx sx {};
      ok = ::stat(record_.c_str(), &st) == 0 && ::stat(backup_.c_str(), &st) == 0 &&
           ::futimens(fd, times) == 0 &&
           ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &sx) == 0 &&
           ::stat(lock_.c_str(), &st) == 0;
      replaced = ok ? ::open(record_.c_str(), O_PATH | O_CLOEXEC) : -1;
      ok = ok && replaced >= 0 && ::rename(lock_.c_str(), record_.c_str()) == 0 &&
           ::fremovexattr(fd, "user.tessary.owner") == 0;
      if (!ok) ::unlink(lock_.c_str());
    }
    ::close(fd);
    if (held >= 0) ::close(held);
    if (replaced >= 0) ::close(replaced);
    return ok;
  }

 private:
  std::string dir_, record_, lock_, backup_, host_;
};

}  // namespace tessary::bench
