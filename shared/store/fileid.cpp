#include "shared/store/fileid.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "shared/store/mount.h"
#include "shared/store/ops.h"

namespace tessary::store {
namespace {

// More than the coarsest file times kept (two seconds) and the kernel's tick.
constexpr int64_t kSettleNs = 3'000'000'000;

int64_t ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The real clock: file times are set by it, whatever clock the program's rules run on.
int64_t realNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return ns(ts);
}

}  // namespace

Result<FileIdentity> Identity(const std::string& path) {
  auto r = route(path);
  FileIdentity id;
  if (r.onDisk()) {
    struct stat st {};
    if (::stat(r.path.c_str(), &st) != 0) return fail(errnoError("stat", path, errno));
    id.dev = st.st_dev, id.ino = st.st_ino, id.size = st.st_size;
    id.mtime = ns(st.st_mtim), id.ctime = ns(st.st_ctim);
  } else {
    auto info = r.fs->Stat(r.path);
    if (!info) return fail(info.error());
    id.mounted = true, id.size = info->size, id.mtime = unixNanos(info->mtime);
  }
  id.seen = realNow();
  return id;
}

bool Settled(const FileIdentity& id) {
  // The database's times move on with every write, by at least a microsecond.
  if (id.mounted) return true;
  return std::max(id.mtime, id.ctime) < id.seen - kSettleNs;
}

}  // namespace tessary::store
