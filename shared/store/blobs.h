#pragma once
// Blobs: the shop's files that are not JSON records (photos, scans, logos, PDF documents), stored
// byte for byte by collection and file name, in the same folders as the records.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/store/coll.h"
#include "shared/store/fs.h"

namespace tessary::store {

struct BlobInfo {
  std::string Name;  // the name asked for, or the file name in a listing
  int64_t Size = 0;
  Time Changed{};
};

struct OpenedBlob {
  std::unique_ptr<ReadSeekCloser> file;
  BlobInfo info;
};

// The blob operations over plain files in the collection folders.
class BlobStore {
 public:
  virtual ~BlobStore() = default;
  virtual void BackupBlob(const std::string& dataDir, const Coll& c, const std::string& name, int keepDays) = 0;
  virtual Status DeleteBlob(const std::string& dataDir, const Coll& c, const std::string& name) = 0;
  virtual Status DeleteColl(const std::string& dataDir, const Coll& c) = 0;
  virtual Result<std::string> GetBlob(const std::string& dataDir, const Coll& c, const std::string& name) = 0;
  virtual Result<std::vector<BlobInfo>> ListBlobs(const std::string& dataDir, const Coll& c) = 0;
  virtual Status MoveBlob(const std::string& dataDir, const Coll& from, const std::string& fromName, const Coll& to,
                          const std::string& toName) = 0;
  virtual Status MoveColl(const std::string& dataDir, const Coll& from, const Coll& to) = 0;
  virtual Result<OpenedBlob> OpenBlob(const std::string& dataDir, const Coll& c, const std::string& name) = 0;
  virtual Status PutBlob(const std::string& dataDir, const Coll& c, const std::string& name, std::string_view b,
                         const std::string& tag) = 0;
  // The bytes taken (up to limit + 1) and the failure.
  virtual std::pair<int64_t, Status> PutBlobFrom(const std::string& dataDir, const Coll& c, const std::string& name,
                                                 Reader& r, int64_t limit) = 0;
  virtual Result<BlobInfo> StatBlob(const std::string& dataDir, const Coll& c, const std::string& name) = 0;
};

// The folder blob store (never replaced).
BlobStore& blobs();

// ---- module operations: names and collections are checked first (ErrBadID) ----

Result<std::string> GetBlob(const std::string& dataDir, const Coll& c, const std::string& name);
// The reader (the caller closes it) and the info; a folder gives ErrNotFound.
Result<OpenedBlob> OpenBlob(const std::string& dataDir, const Coll& c, const std::string& name);
Result<BlobInfo> StatBlob(const std::string& dataDir, const Coll& c, const std::string& name);
bool HasBlob(const std::string& dataDir, const Coll& c, const std::string& name);
// "<mtime ns>-<size>"; "" when missing or refused.
std::string BlobRev(const std::string& dataDir, const Coll& c, const std::string& name);
// Replaces the blob in one step (folder made, atomic write).
Status PutBlob(const std::string& dataDir, const Coll& c, const std::string& name, std::string_view b,
               const std::string& tag = "");
// Streams r into the blob, reading at most limit + 1 bytes. ErrEmpty for no byte, ErrTooBig past
// the limit; then nothing is stored and a previous blob stays as it was. Each upload writes its own
// temporary file, renamed over the blob only when the whole content arrived within the limit.
std::pair<int64_t, Status> PutBlobFrom(const std::string& dataDir, const Coll& c, const std::string& name, Reader& r,
                                       int64_t limit);
Status DeleteBlob(const std::string& dataDir, const Coll& c, const std::string& name);
// The folder's files (every ending, folders left out) sorted by name; a missing folder fails
// with ErrNotFound.
Result<std::vector<BlobInfo>> ListBlobs(const std::string& dataDir, const Coll& c);
bool HasColl(const std::string& dataDir, const Coll& c);
Status MoveBlob(const std::string& dataDir, const Coll& from, const std::string& fromName, const Coll& to,
                const std::string& toName);
Status MoveColl(const std::string& dataDir, const Coll& from, const Coll& to);
Status DeleteColl(const std::string& dataDir, const Coll& c);
void BackupBlob(const std::string& dataDir, const Coll& c, const std::string& name, int keepDays);

// A Reader over bytes in memory (uploads already read, tests).
class StringReader : public Reader {
 public:
  explicit StringReader(std::string_view s) : s_(s) {}
  Result<size_t> Read(std::span<char> buf) override;

 private:
  std::string_view s_;
};

}  // namespace tessary::store
