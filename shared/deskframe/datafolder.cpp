/*
 * Picks the folder a program keeps its data in and checks that a folder can be reached and written
 * to. A managed database folder overrides the options; otherwise they are asked in order. The
 * checks stand apart from the choice, so a chosen folder has been neither looked up nor written to
 * yet.
 */
#include "shared/deskframe/datafolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shared/core/text.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/pg/managed.h"

namespace tessary::deskframe {

std::string managedDir() {
  auto [dir, managed] = store::pg::ManagedDataDir();
  return managed ? dir : std::string();
}

std::string managedNote() { return managedDir().empty() ? std::string() : store::pg::ManagedNote(); }

FolderChoice chooseDataFolder(const std::vector<FolderOption>& options) {
  if (std::string managed = managedDir(); !managed.empty()) return {managed, kManagedWhy};
  for (std::size_t i = 0; i < options.size(); ++i) {
    std::string dir = options[i].dir();
    // The last option is returned even when it gives "", so its words still go with the empty
    // result.
    if (!dir.empty() || i + 1 == options.size()) return {std::move(dir), options[i].why};
  }
  return {};
}

std::string setFolder(const std::string& set) { return text::trimAscii(set).empty() ? std::string() : set; }

bool folderReachable(const std::string& path) {
  if (path.empty()) return false;
  store::noteRoot(path);
  auto info = store::fsStat(path);
  return info && info->isDir;
}

Status writeTest(const std::string& dir) {
  std::string path = dir + "/.write-test";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errnoError("open", path, errno));
  bool wrote = ::write(fd, "ok", 2) == 2;
  // close and unlink may change errno, so the write's value is taken before them.
  int err = errno;
  ::close(fd);
  ::unlink(path.c_str());
  if (!wrote) return fail(errnoError("write", path, err));
  return ok();
}

}  // namespace tessary::deskframe
