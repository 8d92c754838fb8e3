#include "shared/store/files.h"

#include <cstdlib>
#include <ctime>

#include <algorithm>

#include "shared/store/disk.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/seams.h"

namespace tessary::store {

Result<std::string> Read(const std::string& path) { return fsRead(path); }

Status WriteAtomic(const std::string& path, std::string_view b, const std::string& tag) {
  auto r = route(path);
  if (r.onDisk()) return diskWriteAtomic(r.path, b, tag);
  return r.fs->WriteFile(r.path, b, false);
}

Result<std::string> WriteAtomicRev(const std::string& path, std::string_view b, const std::string& tag) {
  auto r = route(path);
  if (r.onDisk()) {
    std::string rev;
    if (auto w = diskWriteAtomic(r.path, b, tag, &rev); !w) return fail(w.error());
    return rev;
  }
  if (auto w = r.fs->WriteFile(r.path, b, false); !w) return fail(w.error());
  return Rev(path);
}

Status Save(const std::string& path, std::string_view b, const std::string& tag) {
  if (auto m = fsMkdirAll(dirName(path)); !m) return m;
  return WriteAtomic(path, b, tag);
}

std::string Rev(const std::string& path) {
  auto info = fsStat(path);
  if (!info) return "";
  return FileRev(*info);
}

std::string RevSizeTime(const std::string& path) {
  auto info = fsStat(path);
  if (!info) return "";
  return std::to_string(info->size) + "." + std::to_string(unixNanos(info->mtime));
}

std::string localDay() {
  std::time_t secs = static_cast<std::time_t>(unixNanos(now()) / 1'000'000'000);
  // Every save asks for the day (its backup's folder). Where the zone is a whole number of
  // minutes off UTC, the local day changes only on a minute, so each thread works it out once a
  // minute and zone.
  struct Known {
    std::time_t minute = -1;
    std::string zone;
    std::string day;
  };
  thread_local Known known;
  const char* tz = std::getenv("TZ");
  const std::string_view zone = tz != nullptr ? tz : "\n";  // unset: never a zone's name
  const std::time_t minute = secs >= 0 ? secs / 60 : -1;
  if (minute >= 0 && minute == known.minute && zone == known.zone) return known.day;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  known = minute >= 0 && tm.tm_gmtoff % 60 == 0 ? Known{minute, std::string(zone), buf} : Known{};
  return buf;
}

namespace {

// A file's name among the day's copies: "<its folder's name>-<its name>".
std::string copyName(const std::string& path) {
  if (!isCleanPath(path) || path == "/") return baseName(dirName(path)) + "-" + baseName(path);
  // Clean already (a record's path): both names are the path's last two elements as they stand.
  const std::string_view p = path;
  const size_t slash = p.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  std::string_view folder = slash == std::string_view::npos ? "." : p.substr(0, slash);
  if (slash == 0) folder = "/";
  if (const size_t up = folder.rfind('/'); up != std::string_view::npos && folder.size() > 1)
    folder.remove_prefix(up + 1);
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder).append(1, '-').append(name);
  return out;
}

}  // namespace

void Backup(const std::string& dataDir, const std::string& path, int keepDays) {
  (void)backupCopy(dataDir, path, keepDays);
}

std::string backupCopy(const std::string& dataDir, const std::string& path, int keepDays) {
  if (dataDir.empty()) return "";
  const std::string day = localDay();
  std::string target = joinPath(dataDir, "backups", day + "/" + copyName(path));
  // The day's copy is there already after the first change of the day: then one look does.
  if (Exists(target) || !Exists(path)) return "";
  std::string backups = joinPath(dataDir, "backups");
  std::string dayDir = joinPath(backups, day);
  // Written as one step: a copy cut short (a full disk) never stands as the day's backup, and
  // its temporary file is gone again, so the space it took is free for the save that follows.
  std::string made;
  if (fsMkdirAll(dayDir)) {
    if (auto data = fsRead(path); data && WriteAtomic(target, *data, "")) made = target;
  }
  if (keepDays <= 0) return made;
  auto days = Glob(joinPath(backups, "20*"));
  if (!days) return made;
  std::sort(days->begin(), days->end());
  for (size_t i = 0; i + static_cast<size_t>(keepDays) < days->size(); ++i) (void)fsRemoveAll((*days)[i]);
  return made;
}

}  // namespace tessary::store
