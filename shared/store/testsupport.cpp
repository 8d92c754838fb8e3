/*
 * Maps each mount path to one below a base folder and hands the work to the disk file system.
 * Plain calls pass almost straight through, while the two revision calls compare a file's current
 * revision with the caller's and act only on a match. Those two hold an exclusive lock on one lock
 * file from the comparison to the end of the change, so they run one at a time.
 */
#include "shared/store/testsupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "shared/store/disk.h"
#include "shared/store/mount.h"
#include "shared/store/path.h"

namespace tessary::store::testing {
namespace {

class DirFS : public FS, public CasFS {
 public:
  explicit DirFS(std::string base) : base_(std::move(base)), disk_(Disk()) { (void)disk_->MkdirAll(base_); }

  Status MkdirAll(const std::string& p) override { return disk_->MkdirAll(at(p)); }
  Result<Opened> Open(const std::string& p) override {
    // Like the database: the whole content in memory, unaffected by later writes.
    auto info = disk_->Stat(at(p));
    if (!info) return fail(info.error());
    // A folder opens as empty content that carries the folder's own info.
    if (info->isDir) return Opened{NewBytesFile(""), *info};
    auto data = disk_->ReadFile(at(p));
    if (!data) return fail(data.error());
    return Opened{NewBytesFile(std::move(*data)), *info};
  }
  Result<std::vector<DirEntry>> ReadDir(const std::string& p) override { return disk_->ReadDir(at(p)); }
  Result<std::string> ReadFile(const std::string& p) override { return disk_->ReadFile(at(p)); }
  Status Remove(const std::string& p) override { return disk_->Remove(at(p)); }
  Status RemoveAll(const std::string& p) override { return disk_->RemoveAll(at(p)); }
  Status Rename(const std::string& from, const std::string& to) override {
    return disk_->Rename(at(from), at(to));
  }
  Result<FileInfo> Stat(const std::string& p) override { return disk_->Stat(at(p)); }
  Status WriteFile(const std::string& p, std::string_view data, bool excl) override {
    // Only the replacing write makes the parent folder first; the exclusive one goes straight to
    // the disk.
    if (excl) return disk_->WriteFile(at(p), data, true);
    if (auto m = disk_->MkdirAll(dirName(at(p))); !m) return m;
    return diskWriteAtomic(at(p), data, "dirfs");
  }

  Result<std::string> WriteFileIfRev(const std::string& p, std::string_view data,
                                     const std::string& ifRev) override {
    // The lock file's name is the base path with a suffix, so it lies beside the base folder and
    // never shows in the mount's listings. Each call opens it anew, and flock belongs to the open
    // file, so threads of one process exclude each other too.
    int fd = ::open((base_ + ".caslock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errnoError("open", base_ + ".caslock", errno));
    ::flock(fd, LOCK_EX);
    auto done = [fd] {
      ::flock(fd, LOCK_UN);
      ::close(fd);
    };
    auto info = disk_->Stat(at(p));
    // A missing file has the empty revision: with ifRev "" the write creates it, with any other
    // ifRev it conflicts.
    std::string rev = info ? FileRev(*info) : "";
    // Like the database: a file is made only inside an existing folder.
    if (rev.empty() && !disk_->Stat(dirName(at(p)))) {
      done();
      return fail(Error(ErrNotFound, "no such file or directory"));
    }
    if (rev != ifRev) {
      done();
      return fail(ErrConflict);
    }
    auto w = WriteFile(p, data, false);
    // Looked at before the lock is released, so another revision write can't change the file
    // before its new revision is read.
    auto after = disk_->Stat(at(p));
    done();
    if (!w) return fail(w.error());
    if (!after) return fail(after.error());
    return FileRev(*after);
  }

  Status RemoveIfRev(const std::string& p, const std::string& rev) override {
    int fd = ::open((base_ + ".caslock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errnoError("open", base_ + ".caslock", errno));
    ::flock(fd, LOCK_EX);
    auto info = disk_->Stat(at(p));
    // A missing file is a conflict here, whatever rev is.
    Status st = info && FileRev(*info) == rev ? disk_->Remove(at(p)) : Status(fail(ErrConflict));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return st;
  }

 private:
  // "" is the base folder itself; "a/b" becomes base_ + "/a/b".
  std::string at(const std::string& p) const { return p.empty() ? base_ : base_ + "/" + p; }
  std::string base_;
  std::shared_ptr<FS> disk_;
};

}  // namespace

std::shared_ptr<FS> makeDirFS(const std::string& base) { return std::make_shared<DirFS>(base); }

}  // namespace tessary::store::testing
