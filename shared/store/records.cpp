#include "shared/store/records.h"

#include <algorithm>
#include <thread>

#include "shared/store/files.h"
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

// An error with the caller's sentence, keeping the cause's kind so that callers can still tell a
// missing record from an unreachable folder.
Error missingError(const std::string& missing, const Error& cause) {
  if (const ErrorKind* k = cause.kind()) return Error(*k, missing);
  return Error::msg(missing);
}

class FolderBackend : public Backend {
 public:
  void Backup(const std::string& dataDir, const Coll& c, const std::string& id, int keepDays) override {
    store::Backup(dataDir, recPath(dataDir, c, id), keepDays);
  }

  Status Delete(const std::string& dataDir, const Coll& c, const std::string& id) override {
    return fsRemove(recPath(dataDir, c, id));
  }

  Result<std::pair<std::string, std::string>> Get(const std::string& dataDir, const Coll& c,
                                                  const std::string& id) override {
    // The revision and the content come from one open file, so they always belong together
    // (files are replaced by rename, never rewritten in place).
    auto opened = fsOpen(recPath(dataDir, c, id));
    if (!opened) return fail(opened.error());
    if (opened->info.isDir) {
      (void)opened->file->Close();
      return fail(Error::path("read", recPath(dataDir, c, id), Error(ErrNotFound, "is a folder")));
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
    if (auto w = fsWrite(p, b, true); !w) {
      if (w.error().is(ErrExist)) return fail(ErrExists);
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
    std::sort(files->begin(), files->end(), [](const FileData& a, const FileData& b) { return a.Name < b.Name; });
    std::vector<Rec> out;
    out.reserve(files->size());
    for (auto& f : *files) {
      if (!json::valid(f.Data)) continue;
      out.push_back(Rec{idOf(f.Name), FileRev(f.Info), std::move(f.Data), f.Info.mtime});
    }
    return out;
  }

  Result<Unlock> Lock(const std::string& dataDir, const Coll& c, const std::string& id) override {
    return lockPath(recPath(dataDir, c, id));
  }

  Result<std::string> Put(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
                          std::string_view ifRev, const std::string& tag) override {
    std::string p = recPath(dataDir, c, id);
    auto r = route(p);
    if (auto* cas = dynamic_cast<CasFS*>(r.fs.get()); cas != nullptr && ifRev != AnyRev) {
      // One statement in the usual case: the folder is made only when the write finds it missing.
      auto w = cas->WriteFileIfRev(r.path, b, std::string(ifRev));
      if (w || !w.error().is(ErrNotFound)) return w;
      if (auto m = fsMkdirAll(dirName(p)); !m) return fail(m.error());
      return cas->WriteFileIfRev(r.path, b, std::string(ifRev));
    }
    if (auto m = fsMkdirAll(dirName(p)); !m) return fail(m.error());
    if (ifRev == AnyRev) {
      if (auto w = WriteAtomic(p, b, tag); !w) return fail(w.error());
      return store::Rev(p);
    }
    auto lock = lockPath(p);
    if (!lock) return fail(lock.error());
    if (store::Rev(p) != ifRev) return fail(ErrConflict);
    if (auto w = WriteAtomic(p, b, tag); !w) return fail(w.error());
    return store::Rev(p);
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

  Result<Written> Update(const std::string& dataDir, const Coll& c, const std::string& id, const std::string& missing,
                         const std::string& tag, const ChangeFn& change) override {
    return Patch(dataDir, recPath(dataDir, c, id), missing, tag, change);
  }
};

}  // namespace

Backend& active() {
  static FolderBackend backend;
  return backend;
}

Result<std::pair<std::string, std::string>> GetRev(const std::string& dataDir, const Coll& c, const std::string& id) {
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

std::string RevOf(const std::string& dataDir, const Coll& c, const std::string& id) {
  if (!okID(id)) return "";
  return active().Rev(dataDir, c, id);
}

bool Has(const std::string& dataDir, const Coll& c, const std::string& id) { return !RevOf(dataDir, c, id).empty(); }

Result<std::string> Put(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
                        std::string_view ifRev, const std::string& tag) {
  if (!okID(id)) return fail(ErrBadID);
  noteRoot(dataDir);
  return active().Put(dataDir, c, id, b, ifRev, tag);
}

Status Write(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
             const std::string& tag) {
  auto r = Put(dataDir, c, id, b, AnyRev, tag);
  if (!r) return fail(r.error());
  return ok();
}

Result<std::string> Insert(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b) {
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

Result<Written> Update(const std::string& dataDir, const Coll& c, const std::string& id, const std::string& missing,
                       const std::string& tag, const ChangeFn& change) {
  if (!okID(id)) return fail(Error::msg(missing));
  return active().Update(dataDir, c, id, missing, tag, change);
}

Result<Written> Patch(const std::string& dataDir, const std::string& path, const std::string& missing,
                      const std::string& tag, const ChangeFn& change) {
  auto r = route(path);
  auto* cas = dynamic_cast<CasFS*>(r.fs.get());
  // Without a revision write in the backend, the record's lock makes the re-check and the write
  // one step against every other locking writer.
  Unlock unlock;
  if (cas == nullptr) {
    // A missing record needs no lock; taking one would create its folders.
    if (auto st = fsStat(path); !st) return fail(missingError(missing, st.error()));
    auto lock = lockPath(path);
    if (!lock) return fail(lock.error());
    unlock = std::move(*lock);
  }
  for (int attempt = 0; attempt < kPatchAttempts; ++attempt) {
    std::string rev = Rev(path);
    auto data = fsRead(path);
    if (!data) return fail(missingError(missing, data.error()));
    json::ParseOptions opts;
    opts.firstValueOnly = true;
    auto parsed = json::parse(*data, opts);
    // A record holding only null has nowhere to write a change: unreadable like broken JSON.
    if (!parsed || !parsed->isObject()) return failMsg("the file could not be read");
    json::Value rec = std::move(*parsed);
    if (auto ch = change(rec); !ch) return fail(ch.error());
    auto bytes = EncodeJSON(rec);
    if (!bytes) return fail(bytes.error());
    if (cas != nullptr) {
      Backup(dataDir, path, 0);
      auto written = cas->WriteFileIfRev(r.path, *bytes, rev);
      if (!written) {
        if (written.error().is(ErrConflict)) {
          std::this_thread::sleep_for(kPatchWait);
          continue;
        }
        return fail(written.error());
      }
      return Written{std::move(*bytes), std::move(*written)};
    }
    if (Rev(path) != rev) {
      // Somebody wrote it meanwhile: apply the change afresh to the new content.
      std::this_thread::sleep_for(kPatchWait);
      continue;
    }
    Backup(dataDir, path, 0);
    if (auto w = WriteAtomic(path, *bytes, tag); !w) return fail(w.error());
    return Written{std::move(*bytes), Rev(path)};
  }
  return fail(ErrBusy);
}

}  // namespace tessary::store
