/*
 * Copies whole trees between a folder and one office's rows in wdl_files. An import walks the
 * folder, encodes each entry as a binary COPY row in memory, and sends the rows in chunks on one
 * connection inside one transaction, so an error at any step rolls back the lot. An export lists
 * the rows first, then checks each path, fetches each file and writes it, and sets folder times at
 * the end. Both directions carry times in whole microseconds. The import hook is the one piece of
 * state shared between calls, and a mutex guards it.
 */
#include "shared/dbserver/bulk.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "shared/dbserver/folder.h"
#include "shared/platform/folders.h"
#include "shared/store/pg/paths.h"
#include "shared/store/pg/pointer.h"

namespace tessary::dbserver {

using store::pg::DB;
using store::pg::Params;
using store::pg::Stmt;

const ErrorKind ErrHasData{"the database already has data for this office"};

// The kind lets callers test for this refusal with is(), while the text names the office.
Error errHasData(const std::string& office) {
  return Error(ErrHasData,
               "the database already has data for office " + quote(office) + " - use -replace to replace it");
}

namespace {

// sum() over no rows is NULL, hence the coalesce, and the cast gives Count a 64-bit integer to
// read.
const Stmt kCount{"dbs_count",
                  "SELECT count(*) FILTER (WHERE NOT is_dir), count(*) FILTER (WHERE is_dir), "
                  "coalesce(sum(size), 0)::bigint FROM wdl_files WHERE office = $1::text"};
const Stmt kDeleteOffice{"dbs_delete_office", "DELETE FROM wdl_files WHERE office = $1::text"};
// The "C" collation compares bytes whatever the database's locale. A folder sorts before its
// contents because its path is a prefix of theirs. Walk reads these columns by position.
const Stmt kList{"dbs_list",
                 "SELECT path, is_dir, size, mtime FROM wdl_files WHERE office = $1::text "
                 "ORDER BY lpath COLLATE \"C\""};
// An existing row keeps its path and name as first spelled.
#define DBS_PUT_CONFLICT                                                                       \
  "ON CONFLICT (office, lpath) DO UPDATE SET is_dir = EXCLUDED.is_dir, data = EXCLUDED.data, " \
  "size = EXCLUDED.size, mtime = EXCLUDED.mtime"
// The server works out size from the bytes it stores, so the two can't disagree. An empty file is
// stored as zero bytes, not NULL.
const Stmt kPutFile{"dbs_put_file",
                    "INSERT INTO wdl_files (office, path, lpath, parent, name, is_dir, data, size, mtime) "
                    "VALUES ($1::text, $2::text, $3::text, $4::text, $5::text, false, $6::bytea, "
                    "octet_length($6::bytea), $7::timestamptz) " DBS_PUT_CONFLICT};
// There is no data parameter here, so the time is $6 and not $7. Putting a folder over a file row
// clears its data and sets its size to 0.
const Stmt kPutDir{"dbs_put_dir",
                   "INSERT INTO wdl_files (office, path, lpath, parent, name, is_dir, data, size, mtime) "
                   "VALUES ($1::text, $2::text, $3::text, $4::text, $5::text, true, NULL, 0, "
                   "$6::timestamptz) " DBS_PUT_CONFLICT};
#undef DBS_PUT_CONFLICT

// PostgreSQL counts binary timestamps from 2000-01-01 UTC; this is that moment in microseconds
// since 1970.
constexpr int64_t kPgEpochUnixMicros = 946684800000000LL;

std::mutex hookMu;
ImportHook& hookSlot() {
  static ImportHook* h = new ImportHook();
  return *h;
}
// Returns a copy, so the lock is not held while the hook runs and an import keeps the hook it
// started with.
ImportHook currentHook() {
  std::lock_guard lock(hookMu);
  return hookSlot();
}

int64_t micros(Time t) {
  // Floor, so that a time before 1970 with a fraction still rounds the way the database does.
  int64_t ns = store::unixNanos(t);
  int64_t us = ns / 1000;
  // Division truncates toward zero: -1500 ns gives -1 with remainder -500, and this step makes it
  // -2.
  if (ns % 1000 < 0) --us;
  return us;
}

// The binary COPY form of rows of wdl_files.
class CopyBuffer {
 public:
  CopyBuffer() {
    static const char sig[] = "PGCOPY\n\377\r\n";
    // The signature is 11 bytes including the literal's closing NUL, so the length has to be
    // given; a plain append would stop at 10.
    buf_.append(sig, 11);
    be32(0);  // flags
    be32(0);  // header extension length
  }
  // The fields must follow the column list in CopyIn::begin, in the same order and with the exact
  // binary width of each column type, since binary COPY converts nothing.
  void row(const std::string& office, const std::string& path, bool isDir, const std::string* data,
           int64_t size, Time mtime) {
    be16(9);
    field(office);
    field(path);
    field(store::pg::lowerPath(path));
    field(store::pg::parentOf(path));
    field(store::pg::nameOf(path));
    be32(1);
    buf_.push_back(isDir ? 1 : 0);
    // Length -1 means NULL, which is what folders get. An empty file passes a non-null empty
    // string and so gets length 0.
    if (data == nullptr) {
      be32(-1);
    } else {
      field(*data);
    }
    be32(8);
    be64(size);
    be32(8);
    // For example, 1700000000123456 becomes 753315200123456.
    be64(micros(mtime) - kPgEpochUnixMicros);
  }
  // A field count of -1 is the format's trailer; no row may follow it.
  void end() { be16(-1); }
  std::string& bytes() { return buf_; }

 private:
  void field(std::string_view v) {
    be32(static_cast<int32_t>(v.size()));
    buf_.append(v);
  }
  // The COPY format wants the high byte first on any machine. The unsigned copy keeps the shifts
  // well defined for negative values: -1 gives two 0xff bytes.
  void be16(int16_t v) {
    auto u = static_cast<uint16_t>(v);
    buf_.push_back(static_cast<char>(u >> 8));
    buf_.push_back(static_cast<char>(u & 0xff));
  }
  void be32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) buf_.push_back(static_cast<char>((u >> s) & 0xff));
  }
  void be64(int64_t v) {
    auto u = static_cast<uint64_t>(v);
    for (int s = 56; s >= 0; s -= 8) buf_.push_back(static_cast<char>((u >> s) & 0xff));
  }
  std::string buf_;
};

std::string connMessage(PGconn* c) { return store::pg::clientMessage(PQerrorMessage(c)); }

// Prefers the server's primary message and falls back to the connection's text when there is no
// result or no such field. The caller still owns r and must clear it.
Status resultStatus(PGresult* r, PGconn* c) {
  ExecStatusType st = r == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(r);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return ok();
  if (r != nullptr) {
    if (const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY); m != nullptr) return failMsg(m);
  }
  return failMsg(connMessage(c));
}

Result<std::string> readWhole(const std::string& path) {
  // The walk leaves links out; O_NOFOLLOW makes the open fail if the last part of the path has
  // become a link since.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(errnoError("open", path, errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() may change errno, so it is saved first.
      int e = errno;
      ::close(fd);
      return fail(errnoError("read", path, e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// The COPY of one import: feeds rows in chunks and ends or aborts the COPY.
class CopyIn {
 public:
  explicit CopyIn(PGconn* c) : c_(c) {}
  // Any early return in an import ends the COPY here, so the connection has left COPY mode before
  // ROLLBACK is sent.
  ~CopyIn() { abort(); }

  Status begin() {
    PGresult* r = PQexec(c_,
                         "COPY wdl_files (office, path, lpath, parent, name, is_dir, data, size, mtime) "
                         "FROM STDIN (FORMAT binary)");
    ExecStatusType st = r == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(r);
    Status s = st == PGRES_COPY_IN ? ok() : resultStatus(r, c_);
    if (st == PGRES_COPY_IN && !s) s = failMsg("COPY did not start");
    PQclear(r);
    // Set only once the server has accepted the COPY; until then abort() has nothing to end.
    if (st == PGRES_COPY_IN) open_ = true;
    return s;
  }
  CopyBuffer& buffer() { return buf_; }
  // Sends what has gathered once it is large enough (or always, with force).
  Status flush(bool force = false) {
    std::string& b = buf_.bytes();
    // The threshold is 1 MiB. It is checked between rows, so a larger file goes out in one piece
    // with whatever was gathered before it.
    if (b.empty() || (!force && b.size() < (1u << 20))) return ok();
    if (PQputCopyData(c_, b.data(), static_cast<int>(b.size())) != 1) return failMsg(connMessage(c_));
    b.clear();
    return ok();
  }
  Status finish() {
    buf_.end();
    if (auto s = flush(true); !s) return s;
    // Cleared before the end is sent, so the destructor doesn't end the COPY a second time. If the
    // flush above fails, it is still set and the destructor aborts.
    open_ = false;
    if (PQputCopyEnd(c_, nullptr) != 1) return failMsg(connMessage(c_));
    // The server may report a bad row only now, so success is known only after the results are
    // read.
    return drain();
  }
  void abort() {
    if (!open_) return;
    open_ = false;
    // A non-null message makes the server fail the COPY. The error that comes back is the expected
    // one and is dropped.
    if (PQputCopyEnd(c_, "the import stopped") == 1) (void)drain();
  }

 private:
  // libpq needs the results read until null before the connection takes another command. The first
  // error is kept and later ones are only cleared.
  Status drain() {
    Status s = ok();
    while (PGresult* r = PQgetResult(c_)) {
      if (s) s = resultStatus(r, c_);
      PQclear(r);
    }
    return s;
  }
  PGconn* c_;
  CopyBuffer buf_;
  bool open_ = false;
};

// Both public imports end up here; replace only skips the refusal and adds the delete. The counts
// go up as rows are added, so after a failure they tell how far the import got, not what was
// saved.
std::pair<Counts, Status> importDir(DB& db, const std::string& dir, const Progress& progress, bool replace) {
  Counts counts;
  if (auto s = db.Ready(); !s) return {counts, s};
  auto existing = Count(db);
  if (!existing) return {counts, fail(existing.error())};
  if (existing->files + existing->folders >= 1 && !replace) return {counts, fail(errHasData(db.office()))};

  // A transaction belongs to one connection, so everything from BEGIN to COMMIT uses this one and
  // not the pool.
  auto conn = db.pool()->acquire();
  if (!conn) return {counts, fail(conn.error())};
  if (auto s = conn->run("BEGIN"); !s) return {counts, s};
  ImportHook hook = currentHook();

  // Every early return in these steps leads to the single ROLLBACK below, after the CopyIn inside
  // has been destroyed.
  auto steps = [&]() -> Status {
    if (replace) {
      Params p;
      p.text(db.office());
      if (auto r = conn->exec(kDeleteOffice, p); !r) return fail(r.error());
    }
    CopyIn copy(conn->raw());
    if (auto s = copy.begin(); !s) return s;
    std::unordered_map<std::string, std::string> seen;  // lower-case path -> path as first met
    Status walked = walkFolder(dir, [&](const FolderEntry& e, const Error* err) -> Status {
      if (err != nullptr) return fail(*err);
      if (e.rel.empty()) return ok();  // the folder itself is not a row
      // Skipping a folder by name drops only its own row; the walk still goes into it and its
      // files are imported.
      if (e.isLink || Skip(e.rel, e.isDir)) return ok();
      std::string lower = store::pg::lowerPath(e.rel);
      // Rows are unique by lower-case path within an office, and COPY has no ON CONFLICT. Checking
      // here gives a message with both spellings instead of a server error.
      auto [it, fresh] = seen.emplace(lower, e.rel);
      if (!fresh) {
        return failMsg(quote(it->second) + " and " + quote(e.rel) +
                       " differ only in upper/lower case - rename one first");
      }
      // Runs before the entry's kind is looked at, so a pipe is reported here although it gets no
      // row.
      if (progress) progress(e.rel);
      if (e.isDir) {
        ++counts.folders;
        copy.buffer().row(db.office(), e.rel, true, nullptr, 0, e.mtime);
      } else if (e.isRegular) {
        auto data = readWhole(e.full);
        if (!data) return fail(data.error());
        ++counts.files;
        // Counts the bytes actually read, which may differ from the size when the walk met the
        // file.
        counts.bytes += static_cast<int64_t>(data->size());
        copy.buffer().row(db.office(), e.rel, false, &*data, static_cast<int64_t>(data->size()), e.mtime);
      } else {
        return ok();  // devices, pipes and sockets stay behind
      }
      if (hook) {
        if (auto s = hook(e.rel); !s) return s;
      }
      return copy.flush();
    });
    if (!walked) return walked;
    if (auto s = copy.finish(); !s) return s;
    return conn->run("COMMIT");
  };
  Status result = steps();
  // The rollback's own result is ignored so that the caller sees the error that caused it.
  if (!result) (void)conn->run("ROLLBACK");
  return {counts, result};
}

// A row path that can't leave the export folder: no empty, "." or ".." part, no leading "/",
// no "\", ":" or NUL.
bool safeRowPath(std::string_view p) {
  if (p.empty() || p.front() == '/') return false;
  // The explicit length 3 keeps the NUL in the set; without it the literal would end before it.
  if (p.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t slash = p.find('/', start);
    std::string_view part =
        p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // "a/../../b.txt" fails at its second part. "a//b" and "a/" fail because one part is empty.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

Status writeOwnerFile(const std::string& path, std::string_view data) {
  // The mode given here applies only to a new file; the fchmod that follows covers one that
  // already existed.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(errnoError("open", path, errno));
  (void)::fchmod(fd, 0600);
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(errnoError("write", path, e));
    }
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
    off += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts.
  if (::close(fd) != 0) return fail(errnoError("close", path, errno));
  return ok();
}

void setTimes(const std::string& path, Time t) {
  int64_t ns = store::unixNanos(t);
  struct timespec ts[2];
  ts[0].tv_sec = static_cast<time_t>(ns / 1000000000LL);
  ts[0].tv_nsec = static_cast<long>(ns % 1000000000LL);
  // tv_nsec must lie in 0 to 999999999. Half a second before 1970 comes out as 0 s and -500000000
  // ns, and is turned into -1 s and 500000000 ns.
  if (ts[0].tv_nsec < 0) {
    ts[0].tv_nsec += 1000000000L;
    ts[0].tv_sec -= 1;
  }
  ts[1] = ts[0];
  (void)::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// The old hook is handed back so that a caller can restore it. An import already running is not
// affected.
ImportHook setImportHook(ImportHook hook) {
  std::lock_guard lock(hookMu);
  ImportHook prev = std::move(hookSlot());
  hookSlot() = std::move(hook);
  return prev;
}

std::pair<Counts, Status> ImportDir(DB& db, const std::string& dir, const Progress& progress) {
  return importDir(db, dir, progress, false);
}

std::pair<Counts, Status> ReplaceDir(DB& db, const std::string& dir, const Progress& progress) {
  return importDir(db, dir, progress, true);
}

Status Walk(DB& db, const std::function<Status(const Entry&)>& fn) {
  if (auto s = db.Ready(); !s) return s;
  std::vector<Entry> rows;
  {
    // The query result lives only in this block, so it is gone before fn is first called.
    Params p;
    p.text(db.office());
    auto r = db.pool()->exec(kList, p);
    if (!r) return fail(r.error());
    rows.reserve(r->size());
    for (int i = 0; i < r->size(); ++i) {
      rows.push_back(
          Entry{r->text(i, 0), r->boolean(i, 1), r->int8(i, 2), store::fromUnixNanos(r->timeNanos(i, 3))});
    }
  }
  for (const Entry& e : rows) {
    if (auto s = fn(e); !s) return s;
  }
  return ok();
}

std::pair<Counts, Status> ExportTo(DB& db, const std::string& out) {
  Counts counts;
  if (auto s = platform::makeOwnerDirs(out); !s) return {counts, s};
  std::vector<std::pair<std::string, Time>> folders;
  Status walked = Walk(db, [&](const Entry& e) -> Status {
    // Checked before the path is joined to out, so a bad row stops the export before anything is
    // made for it.
    if (!safeRowPath(e.Path)) {
      return failMsg("the database holds a path that can't be written to a folder: " + quote(e.Path));
    }
    std::string target = out + "/" + e.Path;
    if (e.IsDir) {
      if (auto s = platform::makeOwnerDirs(target); !s) return s;
      folders.emplace_back(target, e.Mtime);
      return ok();
    }
    auto data = db.ReadFile(e.Path);
    if (!data) return fail(data.error());
    size_t slash = target.rfind('/');
    // A file's folder may have no row of its own, as with a folder that Skip left out, so the
    // parent is made here too. target contains the "/" after out, so slash is always found.
    if (auto s = platform::makeOwnerDirs(target.substr(0, slash)); !s) return s;
    if (auto s = writeOwnerFile(target, *data); !s) return s;
    setTimes(target, e.Mtime);
    ++counts.files;
    counts.bytes += static_cast<int64_t>(data->size());
    return ok();
  });
  // Writing files into a folder changes its time, so folder times are set last.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) setTimes(it->first, it->second);
  return {counts, walked};
}

Status Put(DB& db, const std::string& key, bool isDir, std::string_view data, Time mtime) {
  if (auto s = db.Ready(); !s) return s;
  // The empty key is the office's root, which has no row.
  if (key.empty()) return ok();
  size_t slash = key.rfind('/');
  if (slash != std::string::npos) {
    // For "zuriredu/settings.json" this makes "zuriredu". It fails if a part of the path is a
    // file, and then no row is written.
    if (auto s = db.MkdirAll(key.substr(0, slash)); !s) return s;
  }
  Params p;
  p.text(db.office()).text(key).text(store::pg::lowerPath(key)).text(store::pg::parentOf(key));
  p.text(store::pg::nameOf(key));
  // Parameters are numbered in the order they are added, so the time is $7 after a file's data and
  // $6 for a folder, matching the two statements.
  if (!isDir) p.bytes(data);
  p.timeMicros(micros(mtime));
  auto r = db.pool()->exec(isDir ? kPutDir : kPutFile, p);
  if (!r) return fail(r.error());
  return ok();
}

Result<Counts> Count(DB& db) {
  if (auto s = db.Ready(); !s) return fail(s.error());
  Params p;
  p.text(db.office());
  auto r = db.pool()->exec(kCount, p);
  if (!r) return fail(r.error());
  // An aggregate without GROUP BY gives exactly one row, so row 0 exists even for an empty office.
  return Counts{r->int8(0, 0), r->int8(0, 1), r->int8(0, 2)};
}

bool Skip(std::string_view path, bool isDir) {
  std::string_view name = store::pg::nameOf(path);
  if (name == "tessary-database.json" || name == "tessary-moved.json") return true;
  // The suffixes and system names below apply to files only; the two names above apply to folders
  // as well.
  if (isDir) return false;
  for (std::string_view suffix : {".tmp", ".lock", ".upload"}) {
    // The suffix test minds case, so "o4.TMP" travels while "o3.json.tmp" does not.
    if (name.ends_with(suffix)) return true;
  }
  std::string lower;
  // Only ASCII letters are folded, which is enough for the three names compared.
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == "desktop.ini" || lower == ".ds_store" || lower == "thumbs.db";
}

std::string Describe(std::string_view dsn) {
  // libpq's own parser, so every way of writing the password (blanks around "=", quotes, a URL's
  // user-info or query) is dropped. A string it can't read is not shown at all: its error text
  // may quote the string.
  auto shown = store::pg::withoutPassword(std::string(dsn));
  if (!shown) return "postgres (a connection string that can't be read)";
  return "postgres " + *shown;
}

}  // namespace tessary::dbserver
