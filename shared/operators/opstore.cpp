#include "shared/operators/opstore.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"

namespace tessary::operators {
namespace {

// operators.json as a record of the zuriredu folder, so that its writes get the store's
// revision-checked Put (one statement in the database, under the lock on the disk).
const store::Coll kZuriredu{"zuriredu", "zuriredu"};
constexpr const char* kOpsID = "operators";
constexpr int kReads = 5;

std::atomic<int64_t> gRetryStepMs{150};

const char* const kUnreachable = "The data folder can't be reached right now.";
const char* const kNoCopy =
    "operators.json can't be found in the data folder right now, and there is no copy to put back.";

std::optional<OpFile> decodeUsable(const std::string& bytes) {
  if (!json::parse(bytes)) return std::nullopt;
  auto f = decodeFile(bytes);
  if (!f) return std::nullopt;
  return std::move(*f);
}

// The last file decoded, by data folder and revision: every signed-in request loads the
// operators, and a revision check is far cheaper than reading and decoding the file again.
// Kept shared: a signed-in request only looks at it, and needs no copy of its own.
struct Decoded {
  std::string dataDir;
  std::string rev;
  std::shared_ptr<const OpFile> file;
};
std::mutex decodedMu;
std::optional<Decoded> gDecoded;

struct Shared {
  std::shared_ptr<const OpFile> file;
  std::string rev;
};

std::optional<Shared> decodedAt(const std::string& dataDir, std::string rev) {
  std::lock_guard g(decodedMu);
  if (rev.empty() || !gDecoded || gDecoded->rev != rev || gDecoded->dataDir != dataDir) return std::nullopt;
  return Shared{gDecoded->file, std::move(rev)};
}

// Reads the file together with its revision.
Result<std::optional<Loaded>> readRev(const std::string& dataDir) {
  store::noteRoot(dataDir);
  if (auto known = decodedAt(dataDir, store::RevOf(dataDir, kZuriredu, kOpsID)))
    return std::optional<Loaded>(Loaded{*known->file, known->rev});
  auto got = store::GetRev(dataDir, kZuriredu, kOpsID);
  if (!got) {
    if (got.error().is(ErrNotFound)) return std::optional<Loaded>{};
    return fail(got.error());
  }
  auto f = decodeFile(got->first);
  if (!f) return failMsg("operators.json can't be read: " + f.error().message());
  {
    std::lock_guard g(decodedMu);
    gDecoded = Decoded{dataDir, got->second, std::make_shared<const OpFile>(*f)};
  }
  return std::optional<Loaded>(Loaded{std::move(*f), got->second});
}

// Which load each local cache file was last brought up to date with, in this process.
struct CacheFile {
  std::string dataDir;
  std::string rev;
};
std::mutex cacheMu;
std::map<std::string, CacheFile> gCacheFiles;

// Replaces the file through a temporary file and a rename, without a sync: the cache is a copy
// that the next load rebuilds, so a crash may lose it but never leaves it half written.
bool writeCopy(const std::string& path, std::string_view bytes) {
  static std::atomic<uint64_t> seq{0};
  std::string tmp = path + "." + std::to_string(::getpid()) + "." + std::to_string(++seq) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool written = ::close(fd) == 0 && done == bytes.size() && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!written) ::unlink(tmp.c_str());
  return written;
}

// Brings the cache file up to date with a load, once per revision of the operators file, and
// writes it only when its bytes change. Failures are not reported: sign-in goes on with the file
// just loaded, and the next load tries again.
void refreshCache(const std::string& cachePath, const std::string& dataDir, const OpFile& file,
                  const std::string& rev) {
  std::lock_guard g(cacheMu);
  CacheFile& c = gCacheFiles[cachePath];
  if (c.rev == rev && c.dataDir == dataDir) return;
  std::string bytes = encodeFile(file, 0);
  if (auto old = store::Read(cachePath); !old || *old != bytes) {
    std::string dir = cachePath.substr(0, cachePath.rfind('/'));
    if (dir.empty() || !store::MkdirAll(dir, 0700) || !writeCopy(cachePath, bytes)) return;
  }
  c = CacheFile{dataDir, rev};
}

// Writes a file that replaces a missing one: under the store lock, and only while the file is
// still missing, so two computers starting at once never both write. When someone else wrote it
// meanwhile, that file is the answer.
Result<Loaded> writeIfMissing(const std::string& dataDir, const OpFile& f) {
  auto lock = store::LockPath(opsPath(dataDir));
  if (!lock) return fail(lock.error());
  auto now = readRev(dataDir);
  if (!now) return fail(now.error());
  if (*now) return std::move(**now);
  auto rev = opsWrite(dataDir, f, "");
  if (!rev) return fail(rev.error());
  return Loaded{f, *rev};
}

}  // namespace

const char* const kNoFirstStartPassword =
    "No first-start password is set for this installation. Set TESSARY_ADMIN_PASSWORD (or "
    "TESSARY_ADMIN_PASSWORD_FILE, the path of a file holding it) for the program and start it again.";

std::string opsPath(const std::string& dataDir) { return store::recPath(dataDir, kZuriredu, kOpsID); }
std::string opsCopyPath(const std::string& dataDir) { return dataDir + "/zuriredu/operators-copy.json"; }

std::mutex& opMu() {
  static std::mutex mu;
  return mu;
}

void setLoadRetryStep(std::chrono::milliseconds step) { gRetryStepMs = step.count(); }

Result<std::optional<OpFile>> opsRead(const std::string& dataDir) {
  auto r = readRev(dataDir);
  if (!r) return fail(r.error());
  if (!*r) return std::optional<OpFile>{};
  return std::optional<OpFile>(std::move((*r)->file));
}

Result<std::string> opsWrite(const std::string& dataDir, const OpFile& f, std::string_view ifRev) {
  (void)store::MkdirAll(dataDir + "/zuriredu");
  std::string bytes = encodeFile(f, 1);
  store::Backup(dataDir, opsPath(dataDir), 0);
  auto rev = store::Put(dataDir, kZuriredu, kOpsID, bytes, ifRev);
  if (!rev) return fail(rev.error());
  // The copy only serves to put back a lost file; the next write brings it up to date again.
  (void)store::WriteAtomic(opsCopyPath(dataDir), bytes, "");
  return *rev;
}

bool opsSetUpBefore(const std::string& dataDir) {
  if (!store::Revs(dataDir, store::Orders).empty()) return true;
  if (!store::Revs(dataDir, store::Systems).empty()) return true;
  auto backups = store::Glob(dataDir + "/backups/*/zuriredu-operators.json");
  if (backups && !backups->empty()) return true;
  return store::Exists(opsCopyPath(dataDir));
}

Result<Loaded> opsLoadLocked(const std::string& dataDir) {
  if (dataDir.empty()) return failMsg(kUnreachable);
  Result<std::optional<Loaded>> last = std::optional<Loaded>{};
  for (int k = 1; k <= kReads; ++k) {
    last = readRev(dataDir);
    if (last && *last) return std::move(**last);
    if (k < kReads) std::this_thread::sleep_for(std::chrono::milliseconds(gRetryStepMs.load() * k));
  }
  if (!last) return fail(last.error());

  auto info = store::Stat(dataDir);
  if (!info || !info->isDir) return failMsg(kUnreachable);

  if (opsSetUpBefore(dataDir)) {
    // A used folder never starts afresh: that would hand the shop's sign-ins to whoever knows the
    // first-start password.
    std::optional<OpFile> restored;
    if (auto copy = store::Read(opsCopyPath(dataDir)); copy && json::parse(*copy)) {
      restored = decodeUsable(*copy);
    } else if (auto days = store::Glob(dataDir + "/backups/*/zuriredu-operators.json");
               days && !days->empty()) {
      if (auto b = store::Read(days->back()); b && json::parse(*b)) restored = decodeUsable(*b);
    }
    if (!restored || restored->users.empty()) return failMsg(kNoCopy);
    return writeIfMissing(dataDir, *restored);
  }

  auto pw = firstStartPassword();
  if (!pw) return failMsg(kNoFirstStartPassword);
  OpFile fresh;
  fresh.users.push_back(opDefaultAdmin(*pw));
  return writeIfMissing(dataDir, fresh);
}

Result<OpFile> opsLoad(const std::string& dataDir) {
  std::lock_guard g(opMu());
  auto r = opsLoadLocked(dataDir);
  if (!r) return fail(r.error());
  return std::move(r->file);
}

Result<std::shared_ptr<const OpFile>> opsLoadShared(const std::string& dataDir, const std::string& cachePath) {
  // Every signed-in request loads the operators, and nearly all find the revision decoded last:
  // those need neither a read nor the load lock (which makes the requests wait on each other).
  if (!dataDir.empty()) {
    store::noteRoot(dataDir);
    if (auto known = decodedAt(dataDir, store::RevOf(dataDir, kZuriredu, kOpsID))) {
      refreshCache(cachePath, dataDir, *known->file, known->rev);
      return std::move(known->file);
    }
  }
  Result<Loaded> f = [&] {
    std::lock_guard g(opMu());
    return opsLoadLocked(dataDir);
  }();
  if (f) {
    refreshCache(cachePath, dataDir, f->file, f->rev);
    return std::make_shared<const OpFile>(std::move(f->file));
  }
  if (auto cached = store::Read(cachePath)) {
    if (auto c = decodeFile(*cached); c && !c->users.empty()) return std::make_shared<const OpFile>(std::move(*c));
  }
  return fail(f.error());
}

Result<OpFile> opsLoadCached(const std::string& dataDir, const std::string& cachePath) {
  auto f = opsLoadShared(dataDir, cachePath);
  if (!f) return fail(f.error());
  return OpFile(**f);
}

Result<OpsEdit> OpsEdit::begin(const std::string& dataDir) {
  OpsEdit e;
  e.mu_ = std::unique_lock(opMu());
  if (dataDir.empty()) return failMsg(kUnreachable);
  auto lock = store::LockPath(opsPath(dataDir));
  if (!lock) return fail(lock.error());
  e.lock_ = std::move(*lock);
  auto loaded = opsLoadLocked(dataDir);
  if (!loaded) return fail(loaded.error());
  e.dataDir_ = dataDir;
  e.file_ = std::move(loaded->file);
  e.rev_ = std::move(loaded->rev);
  return e;
}

Status OpsEdit::commit() {
  auto rev = opsWrite(dataDir_, file_, rev_);
  if (!rev) return fail(rev.error());
  rev_ = *rev;
  return ok();
}

std::optional<std::string> firstStartPassword() {
  if (const char* v = std::getenv("TESSARY_ADMIN_PASSWORD"); v != nullptr && *v != '\0')
    return std::string(v);
  if (const char* p = std::getenv("TESSARY_ADMIN_PASSWORD_FILE"); p != nullptr && *p != '\0') {
    std::ifstream in(p);
    std::string line;
    if (in && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) return line;
    }
  }
  return std::nullopt;
}

}  // namespace tessary::operators
