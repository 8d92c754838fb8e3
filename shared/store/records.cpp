#include "shared/store/records.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "shared/core/utf8.h"

#include "shared/store/disk.h"
#include "shared/store/files.h"
#include "shared/store/lockfile.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"

namespace tessary::store {
namespace {

constexpr int kPatchAttempts = 4;
constexpr auto kPatchWait = std::chrono::milliseconds(150);

// The ".json" entries of a folder with their information, listing the folder once.
Result<std::vector<std::pair<std::string, FileInfo>>> jsonInfos(const std::string& folder) {
  auto r = route(folder);
  auto entries = r.fs->ReadDir(r.path);
  if (!entries) return fail(entries.error());
  if (r.onDisk()) sweepLeftovers(r.path, *entries);
  std::vector<std::pair<std::string, FileInfo>> out;
  for (auto& e : *entries) {
    if (!e.name.ends_with(".json")) continue;
    if (e.info) {
      out.emplace_back(e.name, std::move(*e.info));
    } else if (auto info = r.fs->Stat(r.path.empty() ? e.name : r.path + "/" + e.name)) {
      out.emplace_back(e.name, std::move(*info));
    }
  }
  return out;
}

std::string idOf(const std::string& fileName) { return fileName.substr(0, fileName.size() - 5); }

// A missing record gives the caller's sentence (kind ErrNotFound); any other failure (a folder
// offline, a database that can't be reached) keeps its own words, so the answer says what failed.
Error readError(const std::string& missing, const Error& cause) {
  if (cause.is(ErrNotFound)) return Error(ErrNotFound, missing);
  return cause;
}

// Takes the record's lock (lock file lockFile, lockFileOf(p)) for a write that may make the
// record's folders (Put, Insert): the folders are made only when the lock finds them missing.
Result<Unlock> lockForSave(const std::string& p, const std::string& lockFile) {
  auto lock = lockByFile(lockFile);
  if (lock || !lock.error().is(ErrNotFound)) return lock;
  if (auto m = fsMkdirAll(dirName(p)); !m) return fail(m.error());
  return lockByFile(lockFile);
}
Result<Unlock> lockForSave(const std::string& p) { return lockForSave(p, lockFileOf(p)); }

// The record as its revision ("ns-size") tells it: its mtime and size; none when it had none.
std::optional<Result<FileInfo>> infoOfRev(std::string_view rev) {
  if (rev.empty()) return Result<FileInfo>(fail(ErrNotFound));
  size_t dash = rev.find('-');
  int64_t ns = 0, size = 0;
  if (dash == std::string_view::npos ||
      std::from_chars(rev.data(), rev.data() + dash, ns).ptr != rev.data() + dash ||
      std::from_chars(rev.data() + dash + 1, rev.data() + rev.size(), size).ptr != rev.data() + rev.size())
    return std::nullopt;
  FileInfo info;
  info.mtime = fromUnixNanos(ns);
  info.size = size;
  return Result<FileInfo>(std::move(info));
}

// The save of content staged on the disk for record p (route r): under the record's lock the
// revision test and the rename. The lock taken here by this thread is the staged file itself,
// whose rename over the record then lets go of the lock on the disk: nothing is done under the
// lock after it.
// readRev: the record's revision as the caller read it under the record's lock, if it did.
Result<std::string> saveStaged(const std::string& p, const Routed& r, DiskStaged& staged, std::string_view ifRev,
                               const std::optional<std::string>& readRev = std::nullopt) {
  // The lock file's name as staging made it when it offered the staged file as the lock.
  std::string made;
  const std::string& lockFile = !staged.LockPath.empty() ? staged.LockPath : (made = lockFileOf(p));
  auto lock = lockForSave(p, lockFile);
  if (!lock) return fail(lock.error());
  // One look at the record serves the revision test and the mtime the new file must pass; none
  // when the caller already looked under the lock.
  std::optional<Result<FileInfo>> known = readRev ? infoOfRev(*readRev) : std::nullopt;
  Result<FileInfo> cur = known ? std::move(*known) : r.fs->Stat(r.path);
  // A revision read under the lock is compared as it was read, not made again from its parts.
  if (ifRev != AnyRev && (known ? std::string_view(*readRev) : cur ? FileRev(*cur) : std::string()) != ifRev)
    return fail(ErrConflict);
  auto done = diskCommit(staged, &cur);
  // The staged file may be the lock file too: renamed over the record, the lock file is gone;
  // else its new mtime is the lock's new revision.
  if (staged.lockBecameRecord) {
    lockFileGone(lockFile);
  } else if (!staged.lockRev.empty() && !staged.rev.empty()) {
    lockFileRevChanged(lockFile, staged.lockRev, staged.rev);
  }
  return done;
}

// A replace by revision on a backend that honours the lock file within its own step: one round
// trip instead of three (take the lock file, write, let it go). nullopt when it could not be done
// that way (the lock is held, the revision or the record differs); the caller then goes the
// usual way, which waits for the holder or says why.
std::optional<Result<std::string>> replaceInOneStep(const std::string& p, std::string_view b,
                                                    std::string_view ifRev) {
  if (ifRev == AnyRev || ifRev.empty()) return std::nullopt;
  auto r = route(p);
  auto* one = dynamic_cast<LockedCasFS*>(r.fs.get());
  if (one == nullptr) return std::nullopt;
  auto lockRoute = route(lockFileOf(p));
  if (lockRoute.fs != r.fs) return std::nullopt;
  auto local = LockInProcess(p);
  if (!local) return std::nullopt;
  auto w = one->ReplaceIfRevUnlocked(r.path, b, std::string(ifRev), lockRoute.path);
  if (!w) return fail(w.error());
  if (!*w) return std::nullopt;
  return std::move(**w);
}

// How a listed file's content stands: valid JSON, valid once its bytes that are not UTF-8 (an
// older program's Latin-1 text) are shown as U+FFFD, or no JSON at all.
enum class Verdict { Valid, Repaired, Invalid };

Verdict judge(std::string_view data) {
  if (json::valid(data)) return Verdict::Valid;
  if (!text::validUtf8(data) && json::valid(text::toValidUtf8(data))) return Verdict::Repaired;
  return Verdict::Invalid;
}

// Verdicts by folder, file name and revision: a record is checked once per revision, not on
// every list. Entries that a listing no longer saw are dropped after it, so removed records
// leave the table; unchanged ones are looked up without building anything new.
class VerdictCache {
 public:
  std::vector<Verdict> judgeAll(const std::string& folder, const std::vector<FileData>& files) {
    std::vector<Verdict> out(files.size(), Verdict::Invalid);
    std::vector<size_t> unknown;
    uint64_t round = 0;
    {
      std::lock_guard g(mu_);
      Table& t = tables_[folder];
      round = ++t.round;
      for (size_t i = 0; i < files.size(); ++i) {
        auto it = t.byName.find(files[i].Name);
        if (it != t.byName.end() && it->second.same(files[i].Info)) {
          out[i] = it->second.verdict;
          it->second.seen = round;
        } else {
          unknown.push_back(i);
        }
      }
    }
    for (size_t i : unknown) out[i] = judge(files[i].Data);  // outside the lock: the slow part
    std::lock_guard g(mu_);
    Table& t = tables_[folder];
    for (size_t i : unknown) {
      const FileInfo& info = files[i].Info;
      t.byName.insert_or_assign(files[i].Name, Entry{unixNanos(info.mtime), info.size, out[i], t.round});
    }
    if (t.round == round && t.byName.size() > files.size()) {
      std::erase_if(t.byName, [&](const auto& kv) { return kv.second.seen != round; });
    }
    return out;
  }

  // The verdict a listing, a read or a save of this process already found for the file at this
  // revision; nothing for any other revision.
  std::optional<Verdict> known(std::string_view folder, std::string_view name, const FileInfo& info) {
    std::lock_guard g(mu_);
    auto t = tables_.find(folder);
    if (t == tables_.end()) return std::nullopt;
    auto it = t->second.byName.find(name);
    if (it == t->second.byName.end() || !it->second.same(info)) return std::nullopt;
    return it->second.verdict;
  }

  void note(std::string_view folder, std::string_view name, const FileInfo& info, Verdict v) {
    std::lock_guard g(mu_);
    auto t = tables_.find(folder);
    if (t == tables_.end()) t = tables_.emplace(std::string(folder), Table{}).first;
    Entry e{unixNanos(info.mtime), info.size, v, t->second.round};
    if (auto it = t->second.byName.find(name); it != t->second.byName.end()) {
      it->second = e;
    } else {
      t->second.byName.emplace(std::string(name), e);
    }
  }

 private:
  struct Entry {
    int64_t mtimeNs = 0;
    int64_t size = 0;
    Verdict verdict = Verdict::Invalid;
    uint64_t seen = 0;
    bool same(const FileInfo& info) const { return mtimeNs == unixNanos(info.mtime) && size == info.size; }
  };
  // Looked up by views, so a save's look needs no strings made for it.
  struct ByText {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using TextMap = std::unordered_map<std::string, V, ByText, std::equal_to<>>;
  struct Table {
    TextMap<Entry> byName;
    uint64_t round = 0;  // of the latest listing
  };
  std::mutex mu_;
  TextMap<Table> tables_;  // guarded by mu_
};

VerdictCache& verdicts() {
  static auto* cache = new VerdictCache;  // never destroyed: used until the process ends
  return *cache;
}

class FolderBackend : public Backend {
 public:
  void Backup(const std::string& dataDir, const Coll& c, const std::string& id, int keepDays) override {
    store::Backup(dataDir, recPath(dataDir, c, id), keepDays);
  }

  Status Delete(const std::string& dataDir, const Coll& c, const std::string& id) override {
    std::string p = recPath(dataDir, c, id);
    auto lock = LockPath(p);
    if (!lock) return fail(lock.error());
    return fsRemove(p);
  }

  Result<std::pair<std::string, std::string>> Get(const std::string& dataDir, const Coll& c,
                                                  const std::string& id) override {
    // The revision and the content come from one open file, so they always belong together
    // (files are replaced by rename, never rewritten in place).
    std::string p = recPath(dataDir, c, id);
    auto r = route(p);
    if (r.onDisk()) return diskReadRev(r.path);
    auto opened = r.fs->Open(r.path);
    if (!opened) return fail(opened.error());
    if (opened->info.isDir) {
      (void)opened->file->Close();
      return fail(Error::path("read", p, Error(ErrNotFound, "is a folder")));
    }
    auto data = readAll(*opened->file, opened->info.size);
    (void)opened->file->Close();
    if (!data) return fail(data.error());
    return std::pair{std::move(*data), FileRev(opened->info)};
  }

  Result<std::string> Insert(const std::string& dataDir, const Coll& c, const std::string& id,
                             std::string_view b) override {
    std::string p = recPath(dataDir, c, id);
    if (auto m = fsMkdirAll(dirName(p)); !m) return fail(m.error());
    auto lock = LockPath(p);
    if (!lock) return fail(lock.error());
    if (auto w = fsWrite(p, b, true); !w) {
      // The store says it in its own words, not the file system's.
      if (w.error().is(ErrExists)) return fail(ErrExists);
      return fail(w.error());
    }
    return store::Rev(p);
  }

  Result<std::vector<Rec>> List(const std::string& dataDir, const Coll& c) override {
    auto files = fsReadDirFiles(FolderOf(dataDir, c), ".json");
    if (!files) {
      if (files.error().is(ErrNotFound)) return std::vector<Rec>{};
      return fail(files.error());
    }
    auto byName = [](const FileData& a, const FileData& b) { return a.Name < b.Name; };
    if (!std::is_sorted(files->begin(), files->end(), byName))
      std::sort(files->begin(), files->end(), byName);
    std::vector<Rec> out;
    out.reserve(files->size());
    std::vector<Verdict> verdict = verdicts().judgeAll(FolderOf(dataDir, c), *files);
    for (size_t i = 0; i < files->size(); ++i) {
      auto& f = (*files)[i];
      if (verdict[i] == Verdict::Invalid) continue;
      // Shown repaired, never rewritten here: the file changes only when the record is saved.
      if (verdict[i] == Verdict::Repaired) f.Data = text::toValidUtf8(f.Data);
      out.push_back(Rec{idOf(f.Name), FileRev(f.Info), std::move(f.Data), f.Info.mtime});
    }
    return out;
  }

  Result<Unlock> Lock(const std::string& dataDir, const Coll& c, const std::string& id) override {
    return LockRecordPath(dataDir, recPath(dataDir, c, id));
  }

  Result<std::string> Put(const std::string& dataDir, const Coll& c, const std::string& id,
                          std::string_view b, std::string_view ifRev, const std::string& tag) override {
    std::string p = recPath(dataDir, c, id);
    if (auto done = replaceInOneStep(p, b, ifRev)) return std::move(*done);
    auto r = route(p);
    if (r.onDisk()) {
      // Written and synced ahead of the lock: the lock is then held for the test and the rename
      // only, and its file is this one. A record without its folder yet goes the usual way.
      auto staged = diskStage(r.path, b, tag);
      if (staged) {
        diskStageAsLock(**staged, lockFileOf(r.path));
        return saveStaged(p, r, **staged, ifRev);
      }
      if (!staged.error().is(ErrNotFound)) return fail(staged.error());
    }
    // Every write waits for a holder of the record's lock, also one without a revision: the
    // holder read the record and is about to write what it decided on.
    auto lock = lockForSave(p);
    if (!lock) return fail(lock.error());
    if (auto* cas = dynamic_cast<CasFS*>(r.fs.get()); cas != nullptr && ifRev != AnyRev) {
      // The test and the write in one step also against writers that take no lock.
      return cas->WriteFileIfRev(r.path, b, std::string(ifRev));
    }
    if (ifRev != AnyRev && store::Rev(p) != ifRev) return fail(ErrConflict);
    return WriteAtomicRev(p, b, tag);
  }

  std::string Rev(const std::string& dataDir, const Coll& c, const std::string& id) override {
    return store::Rev(recPath(dataDir, c, id));
  }

  std::map<std::string, std::string> Revs(const std::string& dataDir, const Coll& c) override {
    std::map<std::string, std::string> out;
    auto infos = jsonInfos(FolderOf(dataDir, c));
    if (!infos) return out;
    for (const auto& [name, info] : *infos) out.emplace(idOf(name), FileRev(info));
    return out;
  }

  std::string Stamp(const std::string& dataDir, const Coll& c) override {
    auto infos = jsonInfos(FolderOf(dataDir, c));
    if (!infos) return "";
    int64_t count = 0, total = 0, newest = 0;
    for (const auto& [name, info] : *infos) {
      ++count;
      total += info.size;
      newest = std::max(newest, unixNanos(info.mtime));
    }
    return std::to_string(count) + "-" + std::to_string(total) + "-" + std::to_string(newest);
  }

  Result<Written> Update(const std::string& dataDir, const Coll& c, const std::string& id,
                         const std::string& missing, const std::string& tag,
                         const ChangeFn& change) override {
    return Patch(dataDir, recPath(dataDir, c, id), missing, tag, change);
  }
};

}  // namespace

Backend& active() {
  static FolderBackend backend;
  return backend;
}

Result<std::pair<std::string, std::string>> GetRev(const std::string& dataDir, const Coll& c,
                                                   const std::string& id) {
  if (!okID(id)) return fail(ErrBadID);
  noteRoot(dataDir);
  return active().Get(dataDir, c, id);
}

Result<std::string> Get(const std::string& dataDir, const Coll& c, const std::string& id) {
  auto r = GetRev(dataDir, c, id);
  if (!r) return fail(r.error());
  return std::move(r->first);
}

Result<json::Value> GetMap(const std::string& dataDir, const Coll& c, const std::string& id) {
  auto r = GetRev(dataDir, c, id);
  if (!r) return fail(r.error());
  auto v = json::parse(r->first);
  if (!v) return fail(v.error());
  if (!v->isObject()) return failMsg("the record is not a JSON object");
  return std::move(*v);
}

Status GetJSON(const std::string& dataDir, const Coll& c, const std::string& id, json::Value& target) {
  auto r = GetRev(dataDir, c, id);
  if (!r) return fail(r.error());
  auto v = json::parse(r->first);
  if (!v) return fail(v.error());
  target = std::move(*v);
  return ok();
}

namespace {

Found found(Result<std::string> got, std::string rev) {
  Found out;
  if (!got) {
    if (got.error().is(ErrNotFound)) return out;
    out.state = Found::Unreadable;
    out.rev = std::move(rev);
    out.readError = got.error();
    return out;
  }
  out.rev = std::move(rev);
  // Read as a listing shows it (an older program's Latin-1 text included).
  auto content = ListedContent(std::move(*got));
  out.state = content ? Found::Readable : Found::Unreadable;
  if (content) out.bytes = std::move(*content);
  return out;
}

}  // namespace

Found FindRec(const std::string& dataDir, const Coll& c, const std::string& id) {
  auto got = GetRev(dataDir, c, id);
  if (!got) return found(fail(got.error()), RevOf(dataDir, c, id));
  return found(std::move(got->first), std::move(got->second));
}

namespace {

// A record's folder (as FolderOf names it) and file name (its id and ".json"): its path
// (recPath's) cut at the last slash, the way a listing files their verdicts.
std::pair<std::string_view, std::string_view> folderAndName(std::string_view recordPath) {
  size_t slash = recordPath.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), recordPath};
  return {slash == 0 ? recordPath.substr(0, 1) : recordPath.substr(0, slash), recordPath.substr(slash + 1)};
}

// What was found readable on this computer's disk is remembered by revision, so that the next
// look at the same revision needs no read.
void noteVerdict(std::string_view recordPath, const std::string& rev, Verdict v) {
  auto info = infoOfRev(rev);
  if (!info || !*info || v == Verdict::Invalid) return;
  auto [folder, name] = folderAndName(recordPath);
  verdicts().note(folder, name, **info, v);
}

}  // namespace

Found FindRecState(const std::string& dataDir, const Coll& c, const std::string& id) {
  if (okID(id)) {
    noteRoot(dataDir);
    const std::string p = recPath(dataDir, c, id);
    auto r = route(p);
    if (r.onDisk()) {
      if (auto info = r.fs->Stat(r.path); info && !info->isDir) {
        auto [folder, name] = folderAndName(p);
        auto known = verdicts().known(folder, name, *info);
        if (known && *known != Verdict::Invalid) {
          Found out;
          out.state = Found::Readable;
          out.rev = FileRev(*info);
          return out;
        }
      }
      Found out = FindRec(dataDir, c, id);
      if (out.state == Found::Readable) noteVerdict(p, out.rev, judge(out.bytes));
      return out;
    }
  }
  return FindRec(dataDir, c, id);
}

std::string UnreadableSentence(std::string_view what, std::string_view file) {
  return std::string(what) + " can't be read (" + std::string(file) +
         " in the data folder). Its file is kept as it is and nothing is saved over it.";
}

Found FindFile(const std::string& path) {
  // The revision first: a save between the two reads then shows as a changed revision at the write.
  std::string rev = Rev(path);
  return found(Read(path), std::move(rev));
}

std::string RevOf(const std::string& dataDir, const Coll& c, const std::string& id) {
  if (!okID(id)) return "";
  return active().Rev(dataDir, c, id);
}

bool Has(const std::string& dataDir, const Coll& c, const std::string& id) {
  return !RevOf(dataDir, c, id).empty();
}

Result<std::string> Put(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
                        std::string_view ifRev, const std::string& tag) {
  if (!okID(id)) return fail(ErrBadID);
  noteRoot(dataDir);
  return active().Put(dataDir, c, id, b, ifRev, tag);
}

Staged::Staged(Staged&&) noexcept = default;
Staged& Staged::operator=(Staged&&) noexcept = default;
Staged::~Staged() = default;

void Staged::KeepReplaced() {
  if (disk_) disk_->KeepReplaced = true;
}

Staged Stage(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
             const std::string& tag) {
  Staged s;
  s.data_ = std::string(b);
  s.tag_ = tag;
  if (!okID(id)) return s;
  auto r = route(recPath(dataDir, c, id));
  if (!r.onDisk()) return s;
  if (auto d = diskStage(r.path, b, tag)) {
    s.dir_ = dataDir;
    s.path_ = r.path;
    s.disk_ = std::move(*d);
    // The record's lock, taken next by this thread, is then this file under the lock's name.
    diskStageAsLock(*s.disk_, lockFileOf(r.path));
  }
  return s;
}

Result<std::string> PutStaged(const std::string& dataDir, const Coll& c, const std::string& id, Staged& s,
                              std::string_view ifRev) {
  if (!okID(id)) return fail(ErrBadID);
  noteRoot(dataDir);
  std::string p = recPath(dataDir, c, id);
  auto r = route(p);
  // Staged for another place (the data folder changed meanwhile): written the usual way.
  if (!s.disk_ || !r.onDisk() || r.path != s.path_) return Put(dataDir, c, id, s.data_, ifRev, s.tag_);
  // The same lock and revision test as Put; the write itself is the rename.
  auto staged = std::move(s.disk_);
  auto done = saveStaged(p, r, *staged, ifRev, s.readRev_);
  if (staged->replacedFd >= 0) s.saved_ = std::move(staged);
  // Its content is known now: the next save's look at this revision needs no read.
  if (done) noteVerdict(p, *done, s.checked_ ? Verdict::Valid : judge(s.data_));
  return done;
}

Status Write(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
             const std::string& tag) {
  auto r = Put(dataDir, c, id, b, AnyRev, tag);
  if (!r) return fail(r.error());
  return ok();
}

Result<std::string> Insert(const std::string& dataDir, const Coll& c, const std::string& id,
                           std::string_view b) {
  if (!okID(id)) return fail(ErrBadID);
  return active().Insert(dataDir, c, id, b);
}

Status Delete(const std::string& dataDir, const Coll& c, const std::string& id) {
  if (!okID(id)) return fail(ErrBadID);
  return active().Delete(dataDir, c, id);
}

Result<std::vector<Rec>> List(const std::string& dataDir, const Coll& c) {
  noteRoot(dataDir);
  return active().List(dataDir, c);
}

std::optional<std::string> ListedContent(std::string data) {
  switch (judge(data)) {
    case Verdict::Valid:
      return data;
    case Verdict::Repaired:
      return text::toValidUtf8(data);
    case Verdict::Invalid:
      break;
  }
  return std::nullopt;
}

std::map<std::string, std::string> Revs(const std::string& dataDir, const Coll& c) {
  noteRoot(dataDir);
  return active().Revs(dataDir, c);
}

std::vector<std::string> IDs(const std::string& dataDir, const Coll& c) {
  std::vector<std::string> out;
  for (auto& [id, rev] : Revs(dataDir, c)) out.push_back(id);
  return out;  // map order is byte order
}

std::string Stamp(const std::string& dataDir, const Coll& c) { return active().Stamp(dataDir, c); }

void BackupRec(const std::string& dataDir, const Coll& c, const std::string& id, int keepDays) {
  if (!okID(id)) return;
  active().Backup(dataDir, c, id, keepDays);
}

Result<Unlock> Lock(const std::string& dataDir, const Coll& c, const std::string& id) {
  if (!okID(id)) return fail(ErrBadID);
  return active().Lock(dataDir, c, id);
}

Result<json::Value> DecodeMap(std::string_view b) {
  json::ParseOptions opts;
  opts.firstValueOnly = true;
  auto v = json::parse(b, opts);
  if (!v) return fail(v.error());
  if (v->isNull()) return json::Value::newObject();
  if (!v->isObject()) return failMsg("the JSON value is not an object");
  return std::move(*v);
}

Result<std::string> EncodeJSON(const json::Value& v) {
  json::EncodeOptions opts;
  opts.indent = 0;
  opts.escapeHtml = false;
  return json::encode(v, opts);
}

Result<json::Value> GetMapExact(const std::string& dataDir, const Coll& c, const std::string& id) {
  auto r = GetRev(dataDir, c, id);
  if (!r) return fail(r.error());
  return DecodeMap(r->first);
}

Result<Written> Update(const std::string& dataDir, const Coll& c, const std::string& id,
                       const std::string& missing, const std::string& tag, const ChangeFn& change) {
  if (!okID(id)) return fail(Error::msg(missing));
  return active().Update(dataDir, c, id, missing, tag, change);
}

Result<Written> Patch(const std::string& dataDir, const std::string& path, const std::string& missing,
                      const std::string& tag, const ChangeFn& change) {
  // A missing record needs no lock; taking one would create its folders.
  if (auto st = fsStat(path); !st) return fail(readError(missing, st.error()));
  // The record's lock keeps every other writer out from the read to the write, on every backend;
  // the re-check below still catches a writer that takes no lock.
  auto lock = LockPath(path);
  if (!lock) return fail(lock.error());
  auto r = route(path);
  auto* cas = dynamic_cast<CasFS*>(r.fs.get());
  for (int attempt = 0; attempt < kPatchAttempts; ++attempt) {
    std::string rev = Rev(path);
    auto data = fsRead(path);
    if (!data) return fail(readError(missing, data.error()));
    json::ParseOptions opts;
    opts.firstValueOnly = true;
    auto parsed = json::parse(*data, opts);
    // An older program's Latin-1 text: changed like List shows it, with U+FFFD for those bytes.
    if (!parsed && !text::validUtf8(*data)) parsed = json::parse(text::toValidUtf8(*data), opts);
    // A record holding only null has nowhere to write a change: unreadable like broken JSON.
    if (!parsed || !parsed->isObject()) return fail(ErrUnreadable);
    json::Value rec = std::move(*parsed);
    if (auto ch = change(rec); !ch) return fail(ch.error());
    auto bytes = EncodeJSON(rec);
    if (!bytes) return fail(bytes.error());
    if (Rev(path) != rev) {
      // Somebody wrote it meanwhile: apply the change afresh to the new content.
      std::this_thread::sleep_for(kPatchWait);
      continue;
    }
    std::string copy = backupCopy(dataDir, path, 0);
    auto write = [&]() -> Result<std::string> {
      if (cas != nullptr) return cas->WriteFileIfRev(r.path, *bytes, rev);
      if (auto w = WriteAtomic(path, *bytes, tag); !w) return fail(w.error());
      return Rev(path);
    };
    auto written = write();
    if (!written && !written.error().is(ErrConflict) && !copy.empty()) {
      // The day's copy made just now may have taken the last free space. It only repeats the
      // record as it still is, so it gives way and the save is tried once more; the next change
      // of the day makes the copy again.
      (void)fsRemove(copy);
      written = write();
    }
    if (!written) {
      if (written.error().is(ErrConflict)) {
        std::this_thread::sleep_for(kPatchWait);
        continue;
      }
      return fail(written.error());
    }
    return Written{std::move(*bytes), std::move(*written)};
  }
  return fail(ErrBusy);
}

}  // namespace tessary::store
