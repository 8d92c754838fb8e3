#pragma once
// Records: one JSON file per record in its collection's folder, with revisions by which every
// writer sees that someone else changed a file, and a lock across processes and computers.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/store/fs.h"

namespace tessary::store {

// Given as the expected revision, turns the revision test off. No stored revision equals it.
inline constexpr std::string_view AnyRev{"\0any", 4};

// A record as listed.
struct Rec {
  std::string ID;
  std::string Rev;
  std::string Data;  // the raw JSON as stored
  Time Changed{};
};

// A held lock; releasing it (call or destruction) removes the lock file once.
class Unlock {
 public:
  Unlock() = default;
  explicit Unlock(std::function<void()> release) : release_(std::move(release)) {}
  Unlock(Unlock&& o) noexcept : release_(std::exchange(o.release_, nullptr)) {}
  Unlock& operator=(Unlock&& o) noexcept {
    if (this != &o) {
      (*this)();
      release_ = std::exchange(o.release_, nullptr);
    }
    return *this;
  }
  ~Unlock() { (*this)(); }
  void operator()() {
    if (auto r = std::exchange(release_, nullptr)) r();
  }

 private:
  std::function<void()> release_;
};

// A change of a decoded record (an object whose numbers keep their text). An error aborts the
// change; nothing is written.
using ChangeFn = std::function<Status(json::Value& record)>;

// The result of a read-modify-write: the bytes written and the revision after the write.
struct Written {
  std::string data;
  std::string rev;
};

// The record operations. The folder backend is the only one: the database is reached through the
// mounts, not through another backend.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void Backup(const std::string& dataDir, const Coll& c, const std::string& id, int keepDays) = 0;
  virtual Status Delete(const std::string& dataDir, const Coll& c, const std::string& id) = 0;
  virtual Result<std::pair<std::string, std::string>> Get(const std::string& dataDir, const Coll& c,
                                                          const std::string& id) = 0;
  virtual Result<std::string> Insert(const std::string& dataDir, const Coll& c, const std::string& id,
                                     std::string_view b) = 0;
  virtual Result<std::vector<Rec>> List(const std::string& dataDir, const Coll& c) = 0;
  virtual Result<Unlock> Lock(const std::string& dataDir, const Coll& c, const std::string& id) = 0;
  virtual Result<std::string> Put(const std::string& dataDir, const Coll& c, const std::string& id,
                                  std::string_view b, std::string_view ifRev, const std::string& tag) = 0;
  virtual std::string Rev(const std::string& dataDir, const Coll& c, const std::string& id) = 0;
  virtual std::map<std::string, std::string> Revs(const std::string& dataDir, const Coll& c) = 0;
  virtual std::string Stamp(const std::string& dataDir, const Coll& c) = 0;
  virtual Result<Written> Update(const std::string& dataDir, const Coll& c, const std::string& id,
                                 const std::string& missing, const std::string& tag,
                                 const ChangeFn& change) = 0;
};

// The active backend (the folder backend; never replaced).
Backend& active();

// ---- record operations (ids are checked with okID first) ----

// The record's bytes and revision; ErrBadID, ErrNotFound by kind for a missing record.
Result<std::pair<std::string, std::string>> GetRev(const std::string& dataDir, const Coll& c,
                                                   const std::string& id);
Result<std::string> Get(const std::string& dataDir, const Coll& c, const std::string& id);
// The record decoded; it must be a JSON object. Numbers keep their text.
Result<json::Value> GetMap(const std::string& dataDir, const Coll& c, const std::string& id);
// The record decoded into target (any JSON value).
Status GetJSON(const std::string& dataDir, const Coll& c, const std::string& id, json::Value& target);
// "" for a bad id or a missing record.
std::string RevOf(const std::string& dataDir, const Coll& c, const std::string& id);
bool Has(const std::string& dataDir, const Coll& c, const std::string& id);
// Writes the record when its stored revision is still ifRev ("" = must not exist yet; AnyRev =
// no test), else ErrConflict and nothing is written. The test and the write are one step under
// the record's lock (and one statement in the database). Answers the new revision. ErrBusy when
// the lock could not be had.
Result<std::string> Put(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
                        std::string_view ifRev, const std::string& tag = "");
// The staged file itself on the plain disk (disk.h).
struct DiskStaged;
// A record's new content written and synced beside the record ahead of its save, so that the
// save itself (under the caller's locks) is only the revision check and a rename. The record's
// Lock that the staging thread takes next uses this file as its lock file, so the lock costs no
// new file, and the save renames the lock file itself over the record: other processes may take
// the lock from then on, so its caller does nothing more under that lock after PutStaged. Dropped unsaved, it leaves nothing behind. Where it can't be
// written ahead (not the plain disk, no folder yet, a bad id) it holds the bytes, and PutStaged
// writes them as Put does.
class Staged {
 public:
  Staged(Staged&&) noexcept;
  Staged& operator=(Staged&&) noexcept;
  ~Staged();
  // On this computer's own disk, the version the save replaces stays open, and so on the disk,
  // until this goes: freeing it (which can wait on the disk) then comes after the locks taken
  // after staging are released, not under them.
  void KeepReplaced();
  // The record's revision ("" when there is none) as the caller read it while holding the
  // record's Lock: the save tests against it, and moves the mtime past it, without looking at the
  // record once more.
  void ReadUnderLock(std::string rev) { readRev_ = std::move(rev); }
  // Its file was written ahead in dataDir's folder, which was therefore there then.
  bool WrittenIn(const std::string& dataDir) const { return disk_ != nullptr && dataDir == dir_; }
  // The caller checked the bytes as JSON (json::valid, which includes UTF-8) before staging them:
  // once saved, the record is known readable without checking them again.
  void CheckedJSON() { checked_ = true; }

 private:
  friend Staged Stage(const std::string&, const Coll&, const std::string&, std::string_view,
                      const std::string&);
  friend Result<std::string> PutStaged(const std::string&, const Coll&, const std::string&, Staged&,
                                       std::string_view);
  Staged() = default;
  std::string dir_, path_, data_, tag_;
  std::unique_ptr<DiskStaged> disk_;
  std::unique_ptr<DiskStaged> saved_;  // once saved with KeepReplaced: holds the replaced version
  std::optional<std::string> readRev_;
  bool checked_ = false;
};
Staged Stage(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
             const std::string& tag = "");
// Put of staged content: the same waits, checks and answers as Put.
Result<std::string> PutStaged(const std::string& dataDir, const Coll& c, const std::string& id, Staged& s,
                              std::string_view ifRev);
Status Write(const std::string& dataDir, const Coll& c, const std::string& id, std::string_view b,
             const std::string& tag = "");
// Creates the record only when the id is free (ErrExists otherwise); exactly one of two racing
// inserts wins, and the file appears only with its whole content.
Result<std::string> Insert(const std::string& dataDir, const Coll& c, const std::string& id,
                           std::string_view b);
Status Delete(const std::string& dataDir, const Coll& c, const std::string& id);
// Every record whose file holds valid JSON, sorted by file name; a missing folder gives none.
// A record whose text is valid JSON but for bytes that are not UTF-8 (an older program's Latin-1
// text) is listed with U+FFFD in their place; its file is left as it is. Each file is checked
// once per revision.
Result<std::vector<Rec>> List(const std::string& dataDir, const Coll& c);
// A file's content as List shows it: as stored, with U+FFFD for bytes that are not UTF-8, or
// nothing when it is no JSON.
std::optional<std::string> ListedContent(std::string data);
// Id to revision for every ".json" file; contents are not read.
std::map<std::string, std::string> Revs(const std::string& dataDir, const Coll& c);
std::vector<std::string> IDs(const std::string& dataDir, const Coll& c);
// "<count>-<total size>-<newest mtime ns>" over the ".json" files ("0-0-0" for an empty folder,
// "" when the folder can't be listed).
std::string Stamp(const std::string& dataDir, const Coll& c);
void BackupRec(const std::string& dataDir, const Coll& c, const std::string& id, int keepDays);
// The record's lock across processes and computers (lock file "<record>.json.lock"). Fails with
// ErrBusy when it could not be had within about five seconds in all (a lock file older than 20
// seconds is taken over, by one taker only; on this computer's own disk one whose holder process
// is gone after a second), with ErrBadID for a bad id and with ErrNotFound when
// the data folder is missing: nobody goes on unlocked. Re-entrant within the process for the
// thread that holds it. While it is held, every other writer of the record (Put, Write, Insert,
// Delete, Update, Patch), in any process on any computer, waits for it.
Result<Unlock> Lock(const std::string& dataDir, const Coll& c, const std::string& id);

// The lock of any file path (lock file path + ".lock"), with the same wait as Lock. A missing
// folder of the lock file is made only when the folder above it exists; otherwise the lock fails
// with ErrNotFound, so a lock never brings back a removed data folder.
Result<Unlock> LockPath(const std::string& path);
// LockPath for a file below dataDir: the file's missing folders are made when dataDir exists;
// a missing data folder fails with ErrNotFound.
Result<Unlock> LockRecordPath(const std::string& dataDir, const std::string& path);
// The lock file of path, held by this thread, moved from revision `from` to `to` in the holder's
// own step (a staged file that is the lock file got its final mtime), so that releasing the lock
// still knows the file as its own.
void LockFileRevChanged(const std::string& path, const std::string& from, const std::string& to);
// The lock file of path, held by this thread, renamed over the record in the holder's own step:
// releasing the lock then removes no file (the name may be a successor's already).
void LockFileGone(const std::string& path);
// The part of LockPath that keeps the other threads of this process out, without the lock file,
// for a write whose backend honours the lock file in its own step. nullopt when this thread
// holds the lock already or it could not be had in time.
std::optional<Unlock> LockInProcess(const std::string& path);

// ---- read-modify-write ----

// Under the record's lock, reads the record, runs change on the decoded object and writes it back
// compact with sorted keys, only while nobody else wrote it meanwhile; four attempts 150 ms apart,
// then ErrBusy. A bad id or a missing record gives an error whose message is missing (kind
// ErrNotFound for a missing one); any other failure to read says what failed; text that is not
// JSON gives "the file could not be read". The first change of the day keeps a backup copy of the
// record as it was.
Result<Written> Update(const std::string& dataDir, const Coll& c, const std::string& id,
                       const std::string& missing, const std::string& tag, const ChangeFn& change);
// The same on any file path of the data folder.
Result<Written> Patch(const std::string& dataDir, const std::string& path, const std::string& missing,
                      const std::string& tag, const ChangeFn& change);
// The record decoded with DecodeMap (ErrBadID and ErrNotFound as GetRev).
Result<json::Value> GetMapExact(const std::string& dataDir, const Coll& c, const std::string& id);
// A record or whole file as a read finds it: not there, there and JSON, or there but unreadable
// (a read error other than not-found, or bytes that aren't JSON). Only Missing counts as "none":
// nothing may be saved over an Unreadable one.
struct Found {
  enum State { Missing, Readable, Unreadable } state = Missing;
  std::string bytes;  // Readable only
  std::string rev;    // "" when Missing
  // Unreadable because the read itself failed (not because of what the file holds).
  std::optional<Error> readError;
};
Found FindRec(const std::string& dataDir, const Coll& c, const std::string& id);
// FindRec for a caller that needs the state and revision only (bytes stays empty when Readable):
// on this computer's disk, a revision this process already found readable (read here, or saved
// by PutStaged) is told by a look at the file's revision, without reading it again.
Found FindRecState(const std::string& dataDir, const Coll& c, const std::string& id);
Found FindFile(const std::string& path);
// "<what> can't be read (<file> in the data folder). Its file is kept as it is and nothing is
// saved over it." file is the path inside the data folder.
std::string UnreadableSentence(std::string_view what, std::string_view file);
// Compact JSON, keys in byte order, <>& unescaped, no trailing line break; number texts as read.
Result<std::string> EncodeJSON(const json::Value& v);
// The first JSON value of b (the rest is ignored) as an object; null gives an empty object; any
// other value is an error.
Result<json::Value> DecodeMap(std::string_view b);

}  // namespace tessary::store
