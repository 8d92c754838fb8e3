#include "shared/store/pg/db.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "shared/store/pg/paths.h"
#include "shared/store/pg/schema.h"

namespace tessary::store::pg {

const ErrorKind ErrIsDir{"is a directory"};
const ErrorKind ErrNotDir{"not a directory"};

Error errNotEmpty() { return Error(ErrExists, "directory not empty"); }

FileInfo rootInfo() { return FileInfo::make(".", 0, Time{}, true); }

namespace {

// Every value is a bound parameter; prefix and suffix tests use starts_with and right(), never
// LIKE, because ids may hold "_" and "%".
const Stmt kSchemaVersionQ{"wdl_schema_version", "SELECT value FROM wdl_info WHERE key = 'schema'"};

const Stmt kStat{
    "wdl_stat",
    "SELECT name, is_dir, size, mtime FROM wdl_files WHERE office = $1::text AND lpath = $2::text"};
// The root is no row: its stat asks the server for a trivial answer instead, so that a folder
// check made before a read finds a database that went away since the schema step.
const Stmt kPing{"wdl_ping", "SELECT true"};
const Stmt kIsDir{"wdl_is_dir", "SELECT is_dir FROM wdl_files WHERE office = $1::text AND lpath = $2::text"};
const Stmt kReadData{"wdl_read",
                     "SELECT is_dir, data FROM wdl_files WHERE office = $1::text AND lpath = $2::text"};
const Stmt kOpen{"wdl_open",
                 "SELECT name, is_dir, size, mtime, data FROM wdl_files "
                 "WHERE office = $1::text AND lpath = $2::text"};
const Stmt kList{
    "wdl_list",
    "SELECT name, is_dir, size, mtime FROM wdl_files WHERE office = $1::text AND parent = $2::text"};
const Stmt kListFiles{"wdl_list_files",
                      "SELECT name, data, size, mtime FROM wdl_files "
                      "WHERE office = $1::text AND parent = $2::text AND NOT is_dir "
                      "AND ($3::text = '' OR right(name, char_length($3::text)) = $3::text)"};

// The new row is inserted only below an existing folder (or at the top). An existing file takes
// the new content; its time moves on by at least 1 µs so that the revision always changes.
#define WDL_INSERT_FILE                                                                   \
  "INSERT INTO wdl_files (office, path, lpath, parent, name, is_dir, data, size, mtime) " \
  "SELECT $1::text, $2::text, $3::text, $4::text, $5::text, false, $6::bytea, "           \
  "octet_length($6::bytea), clock_timestamp() "                                           \
  "WHERE $4::text = '' OR EXISTS (SELECT 1 FROM wdl_files p "                             \
  "WHERE p.office = $1::text AND p.lpath = $4::text AND p.is_dir) "
const Stmt kWrite{"wdl_write", WDL_INSERT_FILE
                  "ON CONFLICT (office, lpath) DO UPDATE SET data = EXCLUDED.data, size = EXCLUDED.size, "
                  "mtime = greatest(clock_timestamp(), wdl_files.mtime + interval '1 microsecond') "
                  "WHERE NOT wdl_files.is_dir"};
const Stmt kWriteExcl{"wdl_write_excl", WDL_INSERT_FILE "ON CONFLICT (office, lpath) DO NOTHING"};
const Stmt kCreateRev{"wdl_create_rev", WDL_INSERT_FILE
                      "ON CONFLICT (office, lpath) DO NOTHING "
                      "RETURNING mtime, size"};
#undef WDL_INSERT_FILE
const Stmt kReplaceRev{"wdl_replace_rev",
                       "UPDATE wdl_files SET data = $3::bytea, size = octet_length($3::bytea), "
                       "mtime = greatest(clock_timestamp(), mtime + interval '1 microsecond') "
                       "WHERE office = $1::text AND lpath = $2::text AND NOT is_dir "
                       "AND mtime = $4::timestamptz AND size = $5::bigint "
                       "RETURNING mtime, size"};
// The replace of a record that no one holds the lock of: the lock row is inserted first (a held
// one, committed, leaves the record alone; one being inserted makes this wait for its end), and
// the record replaced only when that worked. The lock row carries a marker that no lock row of
// a committed transaction can hold, so kDropOwnLock, in the same transaction, deletes only it.
const Stmt kLockedReplace{
    "wdl_locked_replace",
    "WITH lk AS (INSERT INTO wdl_files (office, path, lpath, parent, name, is_dir, data, size, "
    "mtime) VALUES ($1::text, $6::text, $7::text, $8::text, $9::text, false, $10::bytea, "
    "octet_length($10::bytea), clock_timestamp()) "
    "ON CONFLICT (office, lpath) DO NOTHING RETURNING 1) "
    "UPDATE wdl_files SET data = $3::bytea, size = octet_length($3::bytea), "
    "mtime = greatest(clock_timestamp(), mtime + interval '1 microsecond') "
    "WHERE office = $1::text AND lpath = $2::text AND NOT is_dir "
    "AND mtime = $4::timestamptz AND size = $5::bigint AND EXISTS (SELECT 1 FROM lk) "
    "RETURNING mtime, size"};
const Stmt kDropOwnLock{
    "wdl_drop_own_lock",
    "DELETE FROM wdl_files WHERE office = $1::text AND lpath = $2::text AND data = $3::bytea"};
constexpr std::string_view kOwnLockMarker = "\x01 taken and let go in one transaction";

// Every level of the path, each with its own letter case; levels that exist stay as they are.
// Nothing is added when any level is a file; the answer says so.
const Stmt kMkdirAll{
    "wdl_mkdir_all",
    "WITH lv AS ("
    "  SELECT array_to_string(s.p[1:i], '/') AS path, array_to_string(s.l[1:i], '/') AS lpath,"
    "         array_to_string(s.l[1:i-1], '/') AS parent, s.p[i] AS name"
    "  FROM (SELECT string_to_array($2::text, '/') AS p, string_to_array($3::text, '/') AS l) s,"
    "       generate_series(1, cardinality(s.p)) AS i),"
    " bad AS (SELECT 1 FROM wdl_files f JOIN lv ON f.lpath = lv.lpath"
    "         WHERE f.office = $1::text AND NOT f.is_dir),"
    " ins AS (INSERT INTO wdl_files (office, path, lpath, parent, name, is_dir, size, mtime)"
    "         SELECT $1::text, lv.path, lv.lpath, lv.parent, lv.name, true, 0, clock_timestamp() FROM lv"
    "         WHERE NOT EXISTS (SELECT 1 FROM bad)"
    "         ON CONFLICT (office, lpath) DO NOTHING)"
    " SELECT EXISTS (SELECT 1 FROM bad)"};

const Stmt kRemoveRev{"wdl_remove_rev",
                      "DELETE FROM wdl_files WHERE office = $1::text AND lpath = $2::text AND NOT is_dir "
                      "AND mtime = $3::timestamptz AND size = $4::bigint"};
const Stmt kRemove{"wdl_remove",
                   "DELETE FROM wdl_files f WHERE f.office = $1::text AND f.lpath = $2::text AND "
                   "(NOT f.is_dir OR NOT EXISTS (SELECT 1 FROM wdl_files c "
                   "WHERE c.office = $1::text AND c.parent = $2::text))"};
const Stmt kRemoveAll{"wdl_remove_all",
                      "DELETE FROM wdl_files WHERE office = $1::text "
                      "AND (lpath = $2::text OR starts_with(lpath, $2::text || '/'))"};

const Stmt kRenameCase{"wdl_rename_case",
                       "UPDATE wdl_files SET path = $3::text, name = $4::text "
                       "WHERE office = $1::text AND lpath = $2::text"};
const Stmt kLockIsDir{"wdl_lock_is_dir",
                      "SELECT is_dir FROM wdl_files WHERE office = $1::text AND lpath = $2::text FOR UPDATE"};
const Stmt kHoldFolder{"wdl_hold_folder",
                       "SELECT 1 FROM wdl_files WHERE office = $1::text AND lpath = $2::text AND is_dir "
                       "FOR SHARE"};
const Stmt kDeleteRow{"wdl_delete_row", "DELETE FROM wdl_files WHERE office = $1::text AND lpath = $2::text"};
const Stmt kMoveRow{
    "wdl_move_row",
    "UPDATE wdl_files SET path = $3::text, lpath = $4::text, parent = $5::text, name = $6::text "
    "WHERE office = $1::text AND lpath = $2::text"};
// The rows below a moved folder: the old folder's part of path, lpath and parent (the same
// number of characters in each, as lower-casing keeps the count) becomes the new one.
const Stmt kMoveBelow{"wdl_move_below",
                      "UPDATE wdl_files SET "
                      "path = $3::text || substr(path, char_length($2::text) + 1), "
                      "lpath = $4::text || substr(lpath, char_length($2::text) + 1), "
                      "parent = $4::text || substr(parent, char_length($2::text) + 1) "
                      "WHERE office = $1::text AND starts_with(lpath, $2::text || '/')"};

Error notFound() { return Error(ErrNotFound, "no such file or directory"); }

Error pathErr(const char* op, const std::string& path, Error cause) {
  if (!cause.op().empty() || !cause.pathText().empty()) return cause;  // already a path error
  return Error::path(op, path, std::move(cause));
}

std::unexpected<Error> failPath(const char* op, const std::string& path, Error cause) {
  return std::unexpected<Error>(pathErr(op, path, std::move(cause)));
}

// Columns name, is_dir, size, mtime from col on.
FileInfo infoAt(const Rows& r, int row, int col = 0) {
  return FileInfo::make(r.text(row, col), r.int8(row, col + 2), fromUnixNanos(r.timeNanos(row, col + 3)),
                        r.boolean(row, col + 1));
}

Params key(const std::string& office, std::string_view lpath) {
  Params p;
  p.text(office).text(lpath);
  return p;
}

// A revision "ns-size" as database values: microseconds and size. False when no stored row
// can have it (a database time is whole microseconds).
bool parseRev(std::string_view rev, int64_t& micros, int64_t& size) {
  size_t dash = rev.rfind('-');
  if (dash == std::string_view::npos || dash == 0) return false;
  int64_t ns = 0;
  auto a = std::from_chars(rev.data(), rev.data() + dash, ns);
  auto b = std::from_chars(rev.data() + dash + 1, rev.data() + rev.size(), size);
  if (a.ec != std::errc() || a.ptr != rev.data() + dash || b.ec != std::errc() ||
      b.ptr != rev.data() + rev.size() || ns % 1000 != 0) {
    return false;
  }
  micros = ns / 1000;
  return true;
}

}  // namespace

const RecordStatements& recordStatements() {
  static const RecordStatements s{kWrite, kReadData, kOpen, kReplaceRev, kLockedReplace, kDropOwnLock};
  return s;
}

DB::DB(std::shared_ptr<Pool> pool, std::string office) : pool_(std::move(pool)), office_(std::move(office)) {}

Status DB::Ready() {
  std::lock_guard lock(mu_);
  if (ready_) return ok();
  auto conn = pool_->acquire();
  if (!conn) return std::unexpected(conn.error());
  if (auto r = conn->exec(kSchemaVersionQ, Params{}); r && !r->empty() && schemaCurrent(r->bytes(0, 0))) {
    ready_ = true;
    return ok();
  }
  if (auto s = EnsureSchema(*conn); !s) return s;
  ready_ = true;
  return ok();
}

Status DB::ready(const char* op, const std::string& path) {
  if (auto s = Ready(); !s) return failPath(op, path, s.error());
  return ok();
}

Result<FileInfo> DB::Stat(const std::string& path) {
  if (auto s = ready("stat", path); !s) return std::unexpected(s.error());
  if (path.empty()) {
    if (auto r = pool_->exec(kPing, Params{}); !r) return failPath("stat", path, r.error());
    return rootInfo();
  }
  auto r = pool_->exec(kStat, key(office_, lowerPath(path)));
  if (!r) return failPath("stat", path, r.error());
  if (r->empty()) return failPath("stat", path, notFound());
  return infoAt(*r, 0);
}

Status DB::dirExists(const char* op, const std::string& path) {
  if (path.empty()) return ok();
  auto info = Stat(path);
  if (!info) return std::unexpected(info.error());
  if (!info->isDir) return failPath(op, path, ErrNotDir);
  return ok();
}

Result<std::string> DB::ReadFile(const std::string& path) {
  if (auto s = ready("read", path); !s) return std::unexpected(s.error());
  if (path.empty()) return failPath("read", path, ErrIsDir);
  auto r = pool_->exec(kReadData, key(office_, lowerPath(path)));
  if (!r) return failPath("read", path, r.error());
  if (r->empty()) return failPath("open", path, notFound());
  if (r->boolean(0, 0)) return failPath("read", path, ErrIsDir);
  return std::string(r->bytes(0, 1));
}

Result<Opened> DB::Open(const std::string& path) {
  if (auto s = ready("open", path); !s) return std::unexpected(s.error());
  if (path.empty()) return failPath("open", path, ErrIsDir);
  auto r = pool_->exec(kOpen, key(office_, lowerPath(path)));
  if (!r) return failPath("open", path, r.error());
  if (r->empty()) return failPath("open", path, notFound());
  return Opened{NewBytesFile(std::string(r->bytes(0, 4))), infoAt(*r, 0)};
}

Result<std::vector<DirEntry>> DB::ReadDir(const std::string& path) {
  if (auto s = ready("readdir", path); !s) return std::unexpected(s.error());
  if (auto s = dirExists("readdir", path); !s) return std::unexpected(s.error());
  auto r = pool_->exec(kList, key(office_, lowerPath(path)));
  if (!r) return failPath("readdir", path, r.error());
  std::vector<DirEntry> out;
  out.reserve(r->size());
  for (int i = 0; i < r->size(); ++i) {
    FileInfo info = infoAt(*r, i);
    out.push_back(DirEntry{info.name, info.isDir, info});
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Result<std::vector<FileData>> DB::ReadDirFiles(const std::string& dir, const std::string& suffix) {
  if (auto s = ready("readdir", dir); !s) return std::unexpected(s.error());
  Params p = key(office_, lowerPath(dir));
  p.text(suffix);
  auto r = pool_->exec(kListFiles, p);
  if (!r) return failPath("readdir", dir, r.error());
  std::vector<FileData> out;
  out.reserve(r->size());
  for (int i = 0; i < r->size(); ++i) {
    std::string name = r->text(i, 0);
    FileInfo info = FileInfo::make(name, r->int8(i, 2), fromUnixNanos(r->timeNanos(i, 3)), false);
    out.push_back(FileData{std::move(name), std::string(r->bytes(i, 1)), std::move(info)});
  }
  std::sort(out.begin(), out.end(), [](const FileData& a, const FileData& b) { return a.Name < b.Name; });
  return out;
}

Status DB::WriteFile(const std::string& path, std::string_view data, bool excl) {
  if (auto s = ready("write", path); !s) return s;
  if (path.empty()) return failPath("write", path, ErrIsDir);
  std::string lpath = lowerPath(path);
  Params p = key(office_, path);
  p.text(lpath).text(parentOf(path)).text(nameOf(path)).bytes(data);
  auto r = pool_->exec(excl ? kWriteExcl : kWrite, p);
  if (!r) return failPath("write", path, r.error());
  if (r->affected() == 1) return ok();
  // Nothing written: find out why.
  auto why = pool_->exec(kIsDir, key(office_, lpath));
  if (!why) return failPath("write", path, why.error());
  if (why->empty()) {
    // An exclusive create that met a file removed right after: it existed, the folder is there.
    if (excl && dirExists("open", parentOf(path))) return failPath("open", path, fileExists());
    return failPath("open", path, notFound());
  }
  if (why->boolean(0, 0)) return failPath("open", path, ErrIsDir);
  return failPath("open", path, fileExists());
}

Result<std::string> DB::WriteFileIfRev(const std::string& path, std::string_view data,
                                       const std::string& ifRev) {
  if (auto s = ready("write", path); !s) return std::unexpected(s.error());
  if (path.empty()) return failPath("write", path, ErrIsDir);
  std::string lpath = lowerPath(path);
  Result<Rows> r;
  if (ifRev.empty()) {
    Params p = key(office_, path);
    p.text(lpath).text(parentOf(path)).text(nameOf(path)).bytes(data);
    r = pool_->exec(kCreateRev, p);
  } else {
    int64_t micros = 0;
    int64_t size = 0;
    if (!parseRev(ifRev, micros, size)) return fail(ErrConflict);
    Params p = key(office_, lpath);
    p.bytes(data).timeMicros(micros).int8(size);
    r = pool_->exec(kReplaceRev, p);
  }
  if (!r) return failPath("write", path, r.error());
  if (!r->empty())
    return FileRev(
        FileInfo::make(std::string(nameOf(path)), r->int8(0, 1), fromUnixNanos(r->timeNanos(0, 0)), false));
  auto why = pool_->exec(kIsDir, key(office_, lpath));
  if (!why) return failPath("write", path, why.error());
  if (!why->empty() && why->boolean(0, 0)) return failPath("open", path, ErrIsDir);
  // A missing parent folder is not-found; any other miss means the stored revision differs.
  if (why->empty() && ifRev.empty()) return failPath("open", path, notFound());
  return fail(ErrConflict);
}

Status DB::RemoveIfRev(const std::string& path, const std::string& rev) {
  if (auto s = ready("remove", path); !s) return s;
  int64_t micros = 0;
  int64_t size = 0;
  if (path.empty() || !parseRev(rev, micros, size)) return fail(ErrConflict);
  Params p = key(office_, lowerPath(path));
  p.timeMicros(micros).int8(size);
  auto r = pool_->exec(kRemoveRev, p);
  if (!r) return failPath("remove", path, r.error());
  if (r->affected() != 1) return fail(ErrConflict);
  return ok();
}

Result<std::optional<std::string>> DB::ReplaceIfRevUnlocked(const std::string& path, std::string_view data,
                                                            const std::string& ifRev,
                                                            const std::string& LockPath) {
  if (auto s = ready("write", path); !s) return std::unexpected(s.error());
  int64_t micros = 0;
  int64_t size = 0;
  if (path.empty() || LockPath.empty() || !parseRev(ifRev, micros, size)) return std::nullopt;
  std::string lockLower = lowerPath(LockPath);
  Params replace = key(office_, lowerPath(path));
  replace.bytes(data).timeMicros(micros).int8(size);
  replace.text(LockPath)
      .text(lockLower)
      .text(parentOf(LockPath))
      .text(nameOf(LockPath))
      .bytes(kOwnLockMarker);
  Params drop = key(office_, lockLower);
  drop.bytes(kOwnLockMarker);
  auto r = pool_->execTogether({{kLockedReplace, replace}, {kDropOwnLock, drop}});
  if (!r) return failPath("write", path, r.error());
  const Rows& written = (*r)[0];
  if (written.empty()) return std::nullopt;
  return FileRev(FileInfo::make(std::string(nameOf(path)), written.int8(0, 1),
                                fromUnixNanos(written.timeNanos(0, 0)), false));
}

Status DB::MkdirAll(const std::string& path) {
  if (auto s = ready("mkdir", path); !s) return s;
  if (path.empty()) return ok();
  std::string lpath = lowerPath(path);
  auto r = pool_->exec(kIsDir, key(office_, lpath));
  if (!r) return failPath("mkdir", path, r.error());
  if (!r->empty()) return r->boolean(0, 0) ? ok() : failPath("mkdir", path, ErrNotDir);
  Params p = key(office_, path);
  p.text(lpath);
  auto made = pool_->exec(kMkdirAll, p);
  if (!made) return failPath("mkdir", path, made.error());
  if (!made->empty() && made->boolean(0, 0)) return failPath("mkdir", path, ErrNotDir);
  return ok();
}

Status DB::Remove(const std::string& path) {
  if (auto s = ready("remove", path); !s) return s;
  if (path.empty()) return failPath("remove", path, Error::msg("the data folder itself can't be removed"));
  auto r = pool_->exec(kRemove, key(office_, lowerPath(path)));
  if (!r) return failPath("remove", path, r.error());
  if (r->affected() == 1) return ok();
  if (!Stat(path)) return failPath("remove", path, notFound());
  return failPath("remove", path, errNotEmpty());
}

Status DB::RemoveAll(const std::string& path) {
  if (auto s = ready("removeall", path); !s) return s;
  if (path.empty()) return failPath("removeall", path, Error::msg("the data folder itself can't be removed"));
  auto r = pool_->exec(kRemoveAll, key(office_, lowerPath(path)));
  if (!r) return failPath("removeall", path, r.error());
  return ok();
}

Status DB::Rename(const std::string& from, const std::string& to) {
  if (auto s = ready("rename", from); !s) return s;
  if (from.empty() || to.empty()) {
    return failPath("rename", from, Error::msg("the data folder itself can't be moved"));
  }
  std::string lf = lowerPath(from);
  std::string lt = lowerPath(to);
  if (lt == lf) {
    Params p = key(office_, lf);
    p.text(to).text(nameOf(to));
    auto r = pool_->exec(kRenameCase, p);
    if (!r) return failPath("rename", from, r.error());
    return ok();
  }
  if (lt.starts_with(lf + "/")) {
    return failPath("rename", from, Error::msg("a folder can't be moved into itself"));
  }

  auto conn = pool_->acquire();
  if (!conn) return failPath("rename", from, conn.error());
  if (auto s = conn->run("BEGIN"); !s) return failPath("rename", from, s.error());
  // Runs the steps; the first failure names its path. Any failure rolls the whole move back.
  auto steps = [&]() -> Status {
    auto src = conn->exec(kLockIsDir, key(office_, lf));
    if (!src) return failPath("rename", from, src.error());
    if (src->empty()) return failPath("rename", from, notFound());
    bool srcDir = src->boolean(0, 0);
    std::string ltParent = parentOf(to);
    if (!ltParent.empty()) {
      auto parent = conn->exec(kHoldFolder, key(office_, ltParent));
      if (!parent) return failPath("rename", to, parent.error());
      if (parent->empty()) return failPath("rename", to, notFound());
    }
    auto dst = conn->exec(kLockIsDir, key(office_, lt));
    if (!dst) return failPath("rename", to, dst.error());
    if (!dst->empty()) {
      if (srcDir || dst->boolean(0, 0)) return failPath("rename", to, fileExists());
      if (auto del = conn->exec(kDeleteRow, key(office_, lt)); !del)
        return failPath("rename", to, del.error());
    }
    Params move = key(office_, lf);
    move.text(to).text(lt).text(ltParent).text(nameOf(to));
    if (auto m = conn->exec(kMoveRow, move); !m) return failPath("rename", from, m.error());
    if (srcDir) {
      Params below = key(office_, lf);
      below.text(to).text(lt);
      if (auto m = conn->exec(kMoveBelow, below); !m) return failPath("rename", from, m.error());
    }
    if (auto c = conn->run("COMMIT"); !c) return failPath("rename", from, c.error());
    return ok();
  };
  Status result = steps();
  if (!result) (void)conn->run("ROLLBACK");
  return result;
}

Result<std::shared_ptr<DB>> Open(const std::string& dsn, const std::string& office) {
  static std::mutex openMu;
  static auto* opened =
      new std::map<std::string, std::shared_ptr<DB>>();  // never freed: lives for the process
  // An empty connection string would mean the client library's defaults: some other database.
  if (std::all_of(dsn.begin(), dsn.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
    return failMsg("no database named");
  }
  std::string name = office.empty() ? "main" : office;
  std::string handleKey = dsn + '\0' + name;
  std::lock_guard lock(openMu);
  if (auto it = opened->find(handleKey); it != opened->end()) return it->second;
  auto pool = Pool::make(dsn);
  if (!pool) return std::unexpected(pool.error());
  auto db = std::make_shared<DB>(std::move(*pool), name);
  opened->emplace(std::move(handleKey), db);
  return db;
}

}  // namespace tessary::store::pg
