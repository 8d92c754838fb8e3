#pragma once
// Whole trees between a data folder and one office of the shop database: the import in one
// transaction and one COPY, the export into an empty folder, a stable listing of an office, a
// single-file write with a given time, counts, the names that never travel, and the text that
// names a database without its password.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/store/fs.h"
#include "shared/store/pg/db.h"

namespace tessary::dbserver {

using store::Time;

// The refusal to import into an office that already holds rows.
extern const ErrorKind ErrHasData;
Error errHasData(const std::string& office);

// One row of an office as listed.
struct Entry {
  std::string Path;
  bool IsDir = false;
  int64_t Size = 0;
  Time Mtime{};
};

struct Counts {
  int64_t files = 0;
  int64_t folders = 0;
  int64_t bytes = 0;
};

// Called with the path of each entry the import copies, in walk order, before its row is added.
using Progress = std::function<void(const std::string& path)>;

// Copies the folder dir into the office; refuses an office that holds any row (ErrHasData).
// Nothing is saved unless everything is. The counts are those reached, also on failure.
std::pair<Counts, Status> ImportDir(store::pg::DB& db, const std::string& dir, const Progress& progress);
// The same, after deleting every row of the office inside the same transaction.
std::pair<Counts, Status> ReplaceDir(store::pg::DB& db, const std::string& dir, const Progress& progress);

// Writes the office into the folder out (made when missing). Files written before an error stay.
// A row whose path would leave out is refused with an error naming it.
std::pair<Counts, Status> ExportTo(store::pg::DB& db, const std::string& out);

// Calls fn for each row of the office, ordered by the lower-case path byte by byte. The rows are
// read first, so fn may use the database itself. The first error of fn is returned.
Status Walk(store::pg::DB& db, const std::function<Status(const Entry&)>& fn);

// Stores one row with the given modification time, making its folders first. An existing row of
// the same lower-case key keeps its spelling and takes the new kind, data, size and time.
Status Put(store::pg::DB& db, const std::string& key, bool isDir, std::string_view data, Time mtime);

Result<Counts> Count(store::pg::DB& db);

// True for names that never travel between a folder and the database.
bool Skip(std::string_view path, bool isDir);

// A connection string as shown in messages: "postgres " and every setting but the password, as
// key='value' pairs in the client library's order.
std::string Describe(std::string_view dsn);

// A test seam: called after each row has gone into the import's COPY, with the entry's path; an
// error ends the import there (so it must roll back). Returns the previous hook.
using ImportHook = std::function<Status(const std::string& path)>;
ImportHook setImportHook(ImportHook hook);

}  // namespace tessary::dbserver
