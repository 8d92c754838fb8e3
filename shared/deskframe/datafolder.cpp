#include "shared/deskframe/datafolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shared/store/pg/managed.h"

namespace tessary::deskframe {

std::string managedDir() {
  auto [dir, managed] = store::pg::ManagedDataDir();
  return managed ? dir : std::string();
}

std::string managedNote() { return managedDir().empty() ? std::string() : store::pg::ManagedNote(); }

Status writeTest(const std::string& dir) {
  std::string path = dir + "/.write-test";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errnoError("open", path, errno));
  bool wrote = ::write(fd, "ok", 2) == 2;
  int err = errno;
  ::close(fd);
  ::unlink(path.c_str());
  if (!wrote) return fail(errnoError("write", path, err));
  return ok();
}

}  // namespace tessary::deskframe
