/*
 * Stores named blobs as files, one folder per collection, on the disk or inside a mount. The free
 * functions at the end are the way in: they check the collection and name, then hand over to the
 * one store that blobs() returns. That store turns them into a path and leaves the work to the
 * file helpers, which is why the checks must come first.
 */
#include "shared/store/blobs.h"

#include <algorithm>
#include <cstring>

#include "shared/store/disk.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"

namespace tessary::store {
namespace {

// Joins the name in as it is, so it must already have passed okBlob.
std::string blobPath(const std::string& dataDir, const Coll& c, const std::string& name) {
  return joinPath(FolderOf(dataDir, c), name);
}

bool okBlob(const Coll& c, const std::string& name) { return okID(name) && okColl(c); }

// Holds no data and checks no ids; each call works from its arguments alone.
class FolderBlobs : public BlobStore {
 public:
  void BackupBlob(const std::string& dataDir, const Coll& c, const std::string& name, int keepDays) override {
    Backup(dataDir, blobPath(dataDir, c, name), keepDays);
  }

  Status DeleteBlob(const std::string& dataDir, const Coll& c, const std::string& name) override {
    return fsRemove(blobPath(dataDir, c, name));
  }

  Status DeleteColl(const std::string& dataDir, const Coll& c) override { return fsRemoveAll(FolderOf(dataDir, c)); }

  Result<std::string> GetBlob(const std::string& dataDir, const Coll& c, const std::string& name) override {
    return Read(blobPath(dataDir, c, name));
  }

  // Gives files only, sorted by name. A folder that can't be read is an error and not an empty
  // list, which HasColl relies on.
  Result<std::vector<BlobInfo>> ListBlobs(const std::string& dataDir, const Coll& c) override {
    auto r = route(FolderOf(dataDir, c));
    auto entries = r.fs->ReadDir(r.path);
    if (!entries) return fail(entries.error());
    std::vector<BlobInfo> out;
    for (auto& e : *entries) {
      if (e.isDir) continue;
      std::optional<FileInfo> info = e.info;
      // A directory entry may come without its details, and then they are looked up one by one. An
      // empty r.path takes the bare name, avoiding a leading slash. An entry whose lookup fails,
      // such as a file deleted since ReadDir, is left out without failing the list.
      if (!info) {
        auto st = r.fs->Stat(r.path.empty() ? e.name : r.path + "/" + e.name);
        if (!st) continue;
        info = std::move(*st);
      }
      // Checked again because the looked-up details can show a folder where the entry didn't.
      if (info->isDir) continue;
      out.push_back(BlobInfo{e.name, info->size, info->mtime});
    }
    std::sort(out.begin(), out.end(), [](const BlobInfo& a, const BlobInfo& b) { return a.Name < b.Name; });
    return out;
  }

  Status MoveBlob(const std::string& dataDir, const Coll& from, const std::string& fromName, const Coll& to,
                  const std::string& toName) override {
    // The target's folder may not exist yet, and a rename doesn't create it.
    if (auto m = fsMkdirAll(FolderOf(dataDir, to)); !m) return m;
    return fsRename(blobPath(dataDir, from, fromName), blobPath(dataDir, to, toName));
  }

  Status MoveColl(const std::string& dataDir, const Coll& from, const Coll& to) override {
    std::string target = FolderOf(dataDir, to);
    // Makes only the parent: the rename itself puts the source folder at the target name.
    if (auto m = fsMkdirAll(dirName(target)); !m) return m;
    return fsRename(FolderOf(dataDir, from), target);
  }

  Result<OpenedBlob> OpenBlob(const std::string& dataDir, const Coll& c, const std::string& name) override {
    std::string p = blobPath(dataDir, c, name);
    auto opened = fsOpen(p);
    if (!opened) return fail(opened.error());
    // Opening a folder can succeed, so it is turned down here, after closing the handle that won't
    // be passed on.
    if (opened->info.isDir) {
      (void)opened->file->Close();
      return fail(Error::path("open", p, Error(ErrNotFound, "is a folder")));
    }
    return OpenedBlob{std::move(opened->file), BlobInfo{name, opened->info.size, opened->info.mtime}};
  }

  Status PutBlob(const std::string& dataDir, const Coll& c, const std::string& name, std::string_view b,
                 const std::string& tag) override {
    return Save(blobPath(dataDir, c, name), b, tag);
  }

  // The number returned is the count of bytes taken from rd, which can be above zero even when the
  // status is a failure.
  std::pair<int64_t, Status> PutBlobFrom(const std::string& dataDir, const Coll& c, const std::string& name,
                                         Reader& rd, int64_t limit) override {
    std::string p = blobPath(dataDir, c, name);
    if (auto m = fsMkdirAll(dirName(p)); !m) return {0, m};
    auto r = route(p);
    if (r.onDisk()) return diskUpload(r.path, rd, limit);
    // Inside a mount: at most limit + 1 bytes in memory, then one write.
    std::string data;
    std::vector<char> buf(1 << 16);
    // Reading one byte past the limit tells "exactly full" from "too big". With a limit of 10, ten
    // bytes lead to one more read of 1 byte: if nothing comes, the 10 are written; if a byte
    // comes, the size is 11 and the result is ErrTooBig.
    while (static_cast<int64_t>(data.size()) <= limit) {
      // Inside the loop this is at least 1, so a read of 0 bytes can only mean the end of the
      // input.
      size_t want = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(buf.size()), limit + 1 - static_cast<int64_t>(data.size())));
      auto n = rd.Read(std::span<char>(buf.data(), want));
      if (!n) return {static_cast<int64_t>(data.size()), fail(n.error())};
      if (*n == 0) break;
      data.append(buf.data(), *n);
    }
    auto taken = static_cast<int64_t>(data.size());
    // Empty and oversized input is refused before WriteFile, so a blob already under that name
    // keeps its content.
    if (taken == 0) return {0, fail(ErrEmpty)};
    if (taken > limit) return {taken, fail(ErrTooBig)};
    return {taken, r.fs->WriteFile(r.path, data, false)};
  }

  Result<BlobInfo> StatBlob(const std::string& dataDir, const Coll& c, const std::string& name) override {
    auto info = fsStat(blobPath(dataDir, c, name));
    if (!info) return fail(info.error());
    return BlobInfo{name, info->size, info->mtime};
  }
};

}  // namespace

// Built on the first call and shared by all callers until the program ends; C++ makes that first
// construction happen once even with several threads.
BlobStore& blobs() {
  static FolderBlobs store;
  return store;
}

// Hands out the text piece by piece: "abcde" with a 2-byte buffer gives 2, 2, 1 and then 0, which
// PutBlobFrom takes as the end. It can't be rewound, so a second upload needs a new reader.
Result<size_t> StringReader::Read(std::span<char> buf) {
  size_t n = std::min(buf.size(), s_.size());
  std::memcpy(buf.data(), s_.data(), n);
  s_.remove_prefix(n);
  return n;
}

Result<std::string> GetBlob(const std::string& dataDir, const Coll& c, const std::string& name) {
  if (!okBlob(c, name)) return fail(ErrBadID);
  noteRoot(dataDir);
  return blobs().GetBlob(dataDir, c, name);
}

Result<OpenedBlob> OpenBlob(const std::string& dataDir, const Coll& c, const std::string& name) {
  if (!okBlob(c, name)) return fail(ErrBadID);
  noteRoot(dataDir);
  return blobs().OpenBlob(dataDir, c, name);
}

Result<BlobInfo> StatBlob(const std::string& dataDir, const Coll& c, const std::string& name) {
  if (!okBlob(c, name)) return fail(ErrBadID);
  return blobs().StatBlob(dataDir, c, name);
}

// False covers every failure, a bad id or an unreachable folder included, so it doesn't prove the
// blob is absent.
bool HasBlob(const std::string& dataDir, const Coll& c, const std::string& name) {
  return StatBlob(dataDir, c, name).has_value();
}

// A cheap change mark made of the change time in nanoseconds and the size, such as
// "1700000000000000000-42". The content isn't read, so equal marks mean equal time and size. It is
// empty when the blob can't be looked up.
std::string BlobRev(const std::string& dataDir, const Coll& c, const std::string& name) {
  auto info = StatBlob(dataDir, c, name);
  if (!info) return "";
  return std::to_string(unixNanos(info->Changed)) + "-" + std::to_string(info->Size);
}

Status PutBlob(const std::string& dataDir, const Coll& c, const std::string& name, std::string_view b,
               const std::string& tag) {
  if (!okBlob(c, name)) return fail(ErrBadID);
  noteRoot(dataDir);
  return blobs().PutBlob(dataDir, c, name, b, tag);
}

std::pair<int64_t, Status> PutBlobFrom(const std::string& dataDir, const Coll& c, const std::string& name, Reader& r,
                                       int64_t limit) {
  if (!okBlob(c, name)) return {0, fail(ErrBadID)};
  noteRoot(dataDir);
  return blobs().PutBlobFrom(dataDir, c, name, r, limit);
}

Status DeleteBlob(const std::string& dataDir, const Coll& c, const std::string& name) {
  if (!okBlob(c, name)) return fail(ErrBadID);
  return blobs().DeleteBlob(dataDir, c, name);
}

Result<std::vector<BlobInfo>> ListBlobs(const std::string& dataDir, const Coll& c) {
  if (!okColl(c)) return fail(ErrBadID);
  noteRoot(dataDir);
  return blobs().ListBlobs(dataDir, c);
}

// True for an existing but empty collection. It lists the whole folder to find out, so the cost
// grows with the number of blobs.
bool HasColl(const std::string& dataDir, const Coll& c) { return ListBlobs(dataDir, c).has_value(); }

Status MoveBlob(const std::string& dataDir, const Coll& from, const std::string& fromName, const Coll& to,
                const std::string& toName) {
  // Both ends are checked before anything is touched, as each becomes a path.
  if (!okBlob(from, fromName) || !okBlob(to, toName)) return fail(ErrBadID);
  return blobs().MoveBlob(dataDir, from, fromName, to, toName);
}

Status MoveColl(const std::string& dataDir, const Coll& from, const Coll& to) {
  if (!okColl(from) || !okColl(to)) return fail(ErrBadID);
  return blobs().MoveColl(dataDir, from, to);
}

// Removes the collection's folder with everything in it, not just the blobs ListBlobs would show.
Status DeleteColl(const std::string& dataDir, const Coll& c) {
  if (!okColl(c)) return fail(ErrBadID);
  return blobs().DeleteColl(dataDir, c);
}

// Returns nothing, so a bad id is skipped silently and the caller can't tell whether a backup was
// made.
void BackupBlob(const std::string& dataDir, const Coll& c, const std::string& name, int keepDays) {
  if (!okBlob(c, name)) return;
  blobs().BackupBlob(dataDir, c, name, keepDays);
}

}  // namespace tessary::store
