#pragma once
// The operators file in the data folder: reading with retries, putting a lost file back from its
// copy or the newest daily backup, the first start of a fresh data folder, writing the file and
// its copy, a local cache for sign-in while the data folder is away, and the one safe way to
// change the file (OpsEdit: process lock, store lock and a revision check at the write).

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shared/core/error.h"
#include "shared/operators/operators.h"
#include "shared/store/records.h"

namespace tessary::operators {

// zuriredu/operators.json and zuriredu/operators-copy.json under the data folder.
std::string opsPath(const std::string& dataDir);
std::string opsCopyPath(const std::string& dataDir);

// Serialises, within this process, every load and every change from its load to its write.
std::mutex& opMu();

// The file, or none when it is missing. A file that does not decode gives
// "operators.json can't be read: " and the parser's message; other read errors unchanged.
Result<std::optional<OpFile>> opsRead(const std::string& dataDir);

// Writes the file (indented, one blank per level) after the day's backup, then the same bytes to
// the copy (a failure there is ignored). With ifRev other than AnyRev the write happens only
// while the stored revision is still ifRev ("" = must not exist yet), else ErrConflict.
// Answers the new revision.
Result<std::string> opsWrite(const std::string& dataDir, const OpFile& f,
                             std::string_view ifRev = store::AnyRev);

// The data folder was in use before: it has work orders or key systems, an operators backup, or
// the copy.
bool opsSetUpBefore(const std::string& dataDir);

struct Loaded {
  OpFile file;
  std::string rev;  // the revision the file had when it was read
};

// Loads with retries, restore and first start. The caller holds opMu().
Result<Loaded> opsLoadLocked(const std::string& dataDir);
// opsLoadLocked under opMu().
Result<OpFile> opsLoad(const std::string& dataDir);

// For sign-in on this computer: opsLoad, then the cache file (compact JSON, folder 0700, file
// 0600) brought up to date once per revision of the file, rewritten only when its bytes change;
// when the load fails, the cache when it lists at least one operator, else the load error. The
// cache is never used to change anything. A file is decoded once per revision.
Result<OpFile> opsLoadCached(const std::string& dataDir, const std::string& cachePath);
// The same, shared with the process's last decoded file instead of copied (for a look only).
Result<std::shared_ptr<const OpFile>> opsLoadShared(const std::string& dataDir, const std::string& cachePath);

// One change of the file: holds opMu() and the store lock of operators.json from the load to the
// write, and writes only while the file's revision is still the one loaded.
class OpsEdit {
 public:
  // ErrBusy when the store lock can't be had; the load error otherwise.
  static Result<OpsEdit> begin(const std::string& dataDir);
  OpsEdit(OpsEdit&&) = default;
  OpsEdit& operator=(OpsEdit&&) = default;

  OpFile& file() { return file_; }
  // Writes the file; ErrConflict when it was changed behind the lock's back.
  Status commit();

 private:
  OpsEdit() = default;
  std::unique_lock<std::mutex> mu_;
  store::Unlock lock_;
  std::string dataDir_;
  OpFile file_;
  std::string rev_;
};

// The first-start password of this installation: the environment variable
// TESSARY_ADMIN_PASSWORD, else the first line of the file named by TESSARY_ADMIN_PASSWORD_FILE.
// None when neither gives a non-empty value.
std::optional<std::string> firstStartPassword();
// What sign-in shows while a fresh data folder waits for that setting.
extern const char* const kNoFirstStartPassword;

// Tests: the step of the waits between reads (150 ms; the k-th wait is k steps).
void setLoadRetryStep(std::chrono::milliseconds step);

}  // namespace tessary::operators
