#include "shared/store/localfs.h"

#include <linux/magic.h>
#include <sys/vfs.h>

namespace tessary::store {
namespace {

bool local(const struct statfs& fs) {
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

}  // namespace

bool localFileSystem(const std::string& path) {
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) == 0 && local(fs);
}

bool localFileSystemOf(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && local(fs);
}

}  // namespace tessary::store
