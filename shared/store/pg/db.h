#pragma once
// The file system of one office of the shop database: every file and folder of a data folder is
// one row of wdl_files, keyed by office and lower-cased path. Mounted under a data folder, it
// serves every record, blob and settings document below it.
//
// Each operation is one statement (Rename and the schema step: one transaction), so a write is
// atomic and readers see the old content or the new. Row times come from the database server's
// clock and move on by at least 1 µs per write, so every write gives a new revision.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/store/fs.h"
#include "shared/store/pg/pool.h"

namespace tessary::store::pg {

// Causes of the database file system's path errors. errNotEmpty is of kind ErrExists, so callers
// that test for already-exists see it as such.
extern const ErrorKind ErrIsDir;   // "is a directory"
extern const ErrorKind ErrNotDir;  // "not a directory"
Error errNotEmpty();               // "directory not empty"

// The statements a record's read, write and locked replace send, for a benchmark that sends the
// very same statements without the store around them.
struct RecordStatements {
  const Stmt &write, &read, &open, &replace, &lockedReplace, &dropOwnLock;
};
const RecordStatements& recordStatements();

class DB final : public FS, public BulkFS, public CasFS, public LockedCasFS {
 public:
  DB(std::shared_ptr<Pool> pool, std::string office);

  // FS, in slot order. Paths are relative to the office's root, "/"-separated and clean; ""
  // is the root. Errors are path errors "op path: cause" with the path as given.
  Status MkdirAll(const std::string& path) override;
  Result<Opened> Open(const std::string& path) override;
  Result<std::vector<DirEntry>> ReadDir(const std::string& path) override;
  Result<std::string> ReadFile(const std::string& path) override;
  Status Remove(const std::string& path) override;
  Status RemoveAll(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Result<FileInfo> Stat(const std::string& path) override;
  Status WriteFile(const std::string& path, std::string_view data, bool excl) override;

  // BulkFS: the files of one folder whose stored name ends with suffix (case-sensitive), with
  // their content, in one query. A missing folder gives an empty list.
  Result<std::vector<FileData>> ReadDirFiles(const std::string& dir, const std::string& suffix) override;

  // CasFS: replaces the file only while its revision is ifRev ("" = must not exist), in one
  // statement; a mismatch is ErrConflict. Answers the new revision.
  Result<std::string> WriteFileIfRev(const std::string& path, std::string_view data,
                                     const std::string& ifRev) override;
  // CasFS: deletes the file's row only while its revision is rev, in one statement.
  Status RemoveIfRev(const std::string& path, const std::string& rev) override;
  // LockedCasFS: the lock row inserted, the file replaced by revision and the lock row deleted
  // again in one transaction and one round trip; nullopt when the lock row was there.
  Result<std::optional<std::string>> ReplaceIfRevUnlocked(const std::string& path, std::string_view data,
                                                          const std::string& ifRev,
                                                          const std::string& LockPath) override;

  // The schema step: finds or makes the tables once per handle; a failure is tried again by
  // the next operation.
  Status Ready();

  const std::shared_ptr<Pool>& pool() const { return pool_; }
  const std::string& office() const { return office_; }

 private:
  Status ready(const char* op, const std::string& path);
  Status dirExists(const char* op, const std::string& path);

  std::shared_ptr<Pool> pool_;
  std::string office_;
  std::mutex mu_;  // guards ready_ and serialises the schema step
  bool ready_ = false;
};

// The one shared handle of an office ("" = "main") of the database that dsn names. Makes the
// pool only; the first operation connects. Fails when the connection string can't be read.
Result<std::shared_ptr<DB>> Open(const std::string& dsn, const std::string& office);

// The file info of an office's root: ".", size 0, zero time, a folder.
FileInfo rootInfo();

}  // namespace tessary::store::pg
