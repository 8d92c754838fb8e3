#include "shared/store/localfs.h"

#include <linux/magic.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <mutex>
#include <utility>
#include <vector>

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

// The unique mount id (older headers lack its name); kernels before 6.8 leave it out of the mask.
#ifndef STATX_MNT_ID_UNIQUE
constexpr unsigned kMntIdUnique = 0x4000U;
#else
constexpr unsigned kMntIdUnique = STATX_MNT_ID_UNIQUE;
#endif

// What each mount seen so far is, by its unique id: a few mounts hold every data folder.
std::mutex mountsMu;
std::vector<std::pair<uint64_t, bool>> mounts;  // guarded by mountsMu

}  // namespace

bool statxOf(int fd, struct statx& sx) {
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | kMntIdUnique, &sx) == 0) return true;
  // Refused (a sandbox that doesn't know the call): fstat tells the same without the mount, which
  // is then asked of the file system each time.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  sx = {};
  sx.stx_mask = STATX_BASIC_STATS;
  sx.stx_size = static_cast<uint64_t>(st.st_size);
  sx.stx_mtime.tv_sec = st.st_mtim.tv_sec;
  sx.stx_mtime.tv_nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  sx.stx_ino = st.st_ino;
  sx.stx_dev_major = major(st.st_dev);
  sx.stx_dev_minor = minor(st.st_dev);
  return true;
}

bool localFileSystemOf(int fd, const struct statx& sx) {
  if ((sx.stx_mask & kMntIdUnique) == 0) return localFileSystemOf(fd);
  {
    std::lock_guard g(mountsMu);
    for (const auto& [id, isLocal] : mounts)
      if (id == sx.stx_mnt_id) return isLocal;
  }
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;  // not known: asked again next time
  const bool isLocal = local(fs);
  std::lock_guard g(mountsMu);
  if (mounts.size() >= 64) mounts.clear();
  mounts.emplace_back(sx.stx_mnt_id, isLocal);
  return isLocal;
}

bool localFileSystem(const std::string& path) {
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) == 0 && local(fs);
}

bool localFileSystemOf(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && local(fs);
}

}  // namespace tessary::store
