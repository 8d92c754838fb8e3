/*
 * Offers the store's file operations by path: route names the file system that serves the path,
 * and the call goes there with the path in that file system's own form. Many operations are just
 * that step. Renames between two file systems, folder reads, globs and open files need more,
 * because the disk and the mounts are worked differently: a mount's glob walks its folder
 * listings, and a file opened in a mount is a buffer stored on Close. Nothing here keeps state
 * between calls.
 */
#include "shared/store/ops.h"

#include <fcntl.h>

#include <algorithm>
#include <functional>

#include "shared/store/disk.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/path.h"
#include "shared/store/watch.h"

namespace tessary::store {
namespace {

// The buffered file of a mount: the content goes to the file system in one write on Close.
class MountFile : public File {
 public:
  // path is the full path, not the mount-relative one, because Close stores through fsWrite, which
  // routes it again. saved says that the file already exists with the content of buf.
  MountFile(std::string path, bool saved, std::string buf)
      : path_(std::move(path)), saved_(saved), buf_(std::move(buf)) {}
  Result<size_t> Write(std::string_view data) override {
    buf_.append(data);
    written_ = true;
    return data.size();
  }
  Status Close() override {
    if (closed_) return fail(Error::path("close", path_, Error::msg("file already closed")));
    // Set before the write, so a second Close fails even when the first one could not store the
    // content.
    closed_ = true;
    // An exclusive create has already stored the empty file, so there is nothing left to do.
    // Without saved_ the buffer is written even if Write was never called, which is how an opened
    // and closed file becomes an empty one.
    if (saved_ && !written_) return ok();
    return fsWrite(path_, buf_, false);
  }

 private:
  std::string path_;
  bool saved_;
  std::string buf_;
  bool written_ = false;
  bool closed_ = false;
};

// Glob inside a mount: walks the sub-pattern's segments from the mount folder.
void globWalk(FS& fs, const std::vector<std::string>& segs, size_t i, const std::string& sub,
              const std::string& prefix, std::vector<std::string>& out) {
  // sub is relative to the mount and prefix is the mount's folder, so results come out as full
  // paths again.
  if (i == segs.size()) {
    out.push_back(sub.empty() ? prefix : joinPath(prefix, sub));
    return;
  }
  const std::string& seg = segs[i];
  const bool last = i + 1 == segs.size();
  if (!hasMeta(seg)) {
    std::string next = sub.empty() ? seg : sub + "/" + seg;
    // Only a literal at the end is checked here. A missing literal folder further up shows itself
    // later, when the ReadDir or Stat below it fails and that branch yields nothing.
    if (last && !fs.Stat(next)) return;
    globWalk(fs, segs, i + 1, next, prefix, out);
    return;
  }
  auto entries = fs.ReadDir(sub);
  if (!entries) return;
  for (const auto& e : *entries) {
    auto m = matchPattern(seg, e.name);
    if (!m || !*m) continue;
    if (!last && !e.isDir) continue;
    globWalk(fs, segs, i + 1, sub.empty() ? e.name : sub + "/" + e.name, prefix, out);
  }
}

// Glob on the plain disk: every element with a pattern is matched against a folder listing.
Result<std::vector<std::string>> diskGlob(const std::string& pattern) {
  // Matching against an empty name serves only to report a malformed pattern, even where no folder
  // would be listed.
  if (auto m = matchPattern(pattern, ""); !m) return fail(m.error());
  std::vector<std::string> segs = splitPath(pattern);
  std::string start;
  size_t i = 0;
  if (!pattern.empty() && pattern.front() == '/') {
    start = "/";
    i = 1;
  }
  std::vector<std::string> cur{start};
  FS& fs = *Disk();
  for (; i < segs.size(); ++i) {
    const std::string& seg = segs[i];
    if (seg.empty()) continue;
    std::vector<std::string> next;
    for (const auto& base : cur) {
      if (!hasMeta(seg)) {
        next.push_back(base.empty() ? seg : joinPath(base, seg));
        continue;
      }
      auto entries = fs.ReadDir(base.empty() ? "." : base);
      if (!entries) continue;
      for (const auto& e : *entries) {
        auto m = matchPattern(seg, e.name);
        if (m && *m) next.push_back(base.empty() ? e.name : joinPath(base, e.name));
      }
    }
    cur = std::move(next);
  }
  std::vector<std::string> out;
  for (auto& p : cur) {
    // Literal segments were appended unchecked, so this Stat is what drops paths that don't exist.
    if (!p.empty() && fs.Stat(p)) out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

Result<std::string> readAll(Reader& r, int64_t sizeHint) {
  std::string out;
  // The extra byte leaves room for the read that finds the end. With a hint of 100 the buffer has
  // 101 bytes: the content fills 100, the next Read gets the last byte and returns 0, and no
  // growth is needed. A wrong hint costs only doublings, and a negative one starts at 1 byte.
  out.resize(static_cast<size_t>(std::max<int64_t>(sizeHint, 0)) + 1);
  size_t used = 0;
  while (true) {
    // Read must never be given an empty span, since its 0 would pass for the end of the content.
    if (used == out.size()) out.resize(out.size() * 2);
    auto n = r.Read(std::span<char>(out.data() + used, out.size() - used));
    if (!n) return fail(n.error());
    if (*n == 0) break;
    used += *n;
  }
  out.resize(used);
  return out;
}

Result<FileInfo> fsStat(const std::string& p) {
  // r shares ownership of the file system, so it outlives this call even if another thread
  // replaces the mount meanwhile. With a mount at "/data/shop", "/data/shop/a.json" is passed on
  // as "a.json", while the disk gets the whole path.
  auto r = route(p);
  return r.fs->Stat(r.path);
}
Status fsMkdirAll(const std::string& p) {
  auto r = route(p);
  return r.fs->MkdirAll(r.path);
}
Result<std::vector<DirEntry>> fsReadDir(const std::string& p) {
  auto r = route(p);
  return r.fs->ReadDir(r.path);
}
Result<std::string> fsRead(const std::string& p) {
  auto r = route(p);
  return r.fs->ReadFile(r.path);
}
Status fsRemove(const std::string& p) {
  auto r = route(p);
  return r.fs->Remove(r.path);
}
Status fsRemoveAll(const std::string& p) {
  auto r = route(p);
  return r.fs->RemoveAll(r.path);
}
Result<Opened> fsOpen(const std::string& p) {
  auto r = route(p);
  return r.fs->Open(r.path);
}
Status fsWrite(const std::string& p, std::string_view data, bool excl) {
  auto r = route(p);
  return r.fs->WriteFile(r.path, data, excl);
}

Status fsRename(const std::string& from, const std::string& to) {
  auto a = route(from);
  auto b = route(to);
  if (a.fs == b.fs) return a.fs->Rename(a.path, b.path);
  // Between two file systems the move is a copy followed by a remove. A failed read or write
  // returns before the remove, so the source stays; if the remove itself fails, both copies exist.
  auto data = a.fs->ReadFile(a.path);
  if (!data) return fail(data.error());
  if (auto w = b.fs->WriteFile(b.path, *data, false); !w) return w;
  return a.fs->Remove(a.path);
}

namespace {

// The disk's read of a whole folder; one that saw no link tells the folder's stamps so, as of the
// number it began at: they needn't list the folder again for it.
Status diskEach(const std::string& dir, const std::string& path, const std::string& suffix,
                const std::function<void(FileData&)>& each, DirRead& seen) {
  // Taken before the read: a number taken afterwards could vouch for a change that the read didn't
  // see.
  auto gen = folderGeneration(dir);
  auto st = diskEachDirFile(path, suffix, each, &seen);
  if (st && gen && !seen.links) noteLinkFree(dir, *gen);
  return st;
}

}  // namespace

Status fsEachDirFile(const std::string& dir, const std::string& suffix, const std::function<void(FileData&)>& each,
                     DirRead* seen) {
  DirRead mine;
  // Lets the code below fill in a result whether or not the caller asked for one.
  DirRead& s = seen != nullptr ? *seen : mine;
  if (auto r = route(dir); r.onDisk() && dynamic_cast<BulkFS*>(r.fs.get()) == nullptr)
    return diskEach(dir, r.path, suffix, each, s);
  // Here the whole folder is collected before the first call of each, unlike the disk branch,
  // which passes on files as they are read.
  auto files = fsReadDirFiles(dir, suffix, &s.unread);
  if (!files) return fail(files.error());
  s.listed = files->size();
  for (FileData& f : *files) each(f);
  return ok();
}

Result<std::vector<FileData>> fsReadDirFiles(const std::string& dir, const std::string& suffix,
                                             std::vector<std::string>* unread) {
  auto r = route(dir);
  if (auto* bulk = dynamic_cast<BulkFS*>(r.fs.get())) return bulk->ReadDirFiles(r.path, suffix);
  if (r.onDisk()) {
    std::vector<FileData> out;
    DirRead seen;
    auto st = diskEach(
        dir, r.path, suffix,
        [&](FileData& f) {
          // seen is filled while diskEach runs, so the size can't be reserved before the call.
          if (out.empty()) out.reserve(seen.listed);
          out.push_back(std::move(f));
        },
        seen);
    if (!st) return fail(st.error());
    if (unread != nullptr) *unread = std::move(seen.unread);
    return out;
  }
  auto entries = r.fs->ReadDir(r.path);
  if (!entries) return fail(entries.error());
  if (r.onDisk()) sweepLeftovers(r.path, *entries);
  std::vector<FileData> out;
  for (const auto& e : *entries) {
    if (e.isDir || !e.name.ends_with(suffix)) continue;
    std::string p = r.path.empty() ? e.name : r.path + "/" + e.name;
    // One open gives both the information and the content of the same file.
    auto opened = r.fs->Open(p);
    if (opened && opened->info.isDir) continue;
    // A failed open is carried on as failed data, so both kinds of failure end in the same branch:
    // the file is left out and named in unread, and the rest of the folder is still returned.
    auto data = opened ? readAll(*opened->file, opened->info.size) : Result<std::string>(fail(opened.error()));
    if (opened) (void)opened->file->Close();
    if (!data) {
      if (unread != nullptr) unread->push_back(e.name);
      continue;
    }
    out.push_back(FileData{e.name, std::move(*data), std::move(opened->info)});
  }
  return out;
}

Result<std::vector<std::string>> fsGlob(const std::string& pattern) {
  // The pattern is routed as if it were a path, so a single file system answers it. A wildcard
  // that stands in place of a mount's root doesn't match that root and goes to the disk.
  auto r = route(pattern);
  if (r.onDisk()) return diskGlob(r.path);
  if (auto m = matchPattern(r.path, ""); !m) return fail(m.error());
  std::string cleaned = cleanPath(pattern);
  std::string prefix = cleaned.substr(0, cleaned.size() - r.path.size());
  if (!prefix.empty() && prefix.back() == '/' && prefix.size() > 1) prefix.pop_back();
  std::vector<std::string> out;
  // An empty sub-pattern means the mount's root itself, which is returned without a Stat.
  globWalk(*r.fs, r.path.empty() ? std::vector<std::string>{} : splitPath(r.path), 0, "", prefix, out);
  std::sort(out.begin(), out.end());
  return out;
}

Result<FileInfo> Stat(const std::string& path) { return fsStat(path); }
// Any Stat error reads as absent, so a path in a Broken mount gives false too.
bool Exists(const std::string& p) { return fsStat(p).has_value(); }
Status MkdirAll(const std::string& path, unsigned) { return fsMkdirAll(path); }
Result<std::vector<DirEntry>> ReadDir(const std::string& path) { return fsReadDir(path); }
Status Remove(const std::string& path) { return fsRemove(path); }
Status Rename(const std::string& from, const std::string& to) { return fsRename(from, to); }
Result<std::vector<std::string>> Glob(const std::string& pattern) { return fsGlob(pattern); }
Status WriteFile(const std::string& path, std::string_view data, unsigned) {
  return fsWrite(path, data, false);
}

bool IsFolder(const std::string& p) {
  auto st = Stat(p);
  return st && st->isDir;
}

Result<std::unique_ptr<File>> OpenFile(const std::string& path, int flags, unsigned perm) {
  auto r = route(path);
  if (r.onDisk()) return diskOpenFile(r.path, flags, perm);
  const bool create = (flags & O_CREAT) != 0;
  if (create && (flags & O_EXCL) != 0) {
    // Written at once, so that the name is taken at open and an existing file fails here, not at
    // Close.
    if (auto w = r.fs->WriteFile(r.path, "", true); !w) return fail(w.error());
    return std::unique_ptr<File>(std::make_unique<MountFile>(path, true, ""));
  }
  if ((flags & O_APPEND) != 0) {
    auto cur = r.fs->ReadFile(r.path);
    if (!cur) {
      // Only a missing file may start empty, and only with O_CREAT. Another read error has to stop
      // here, or Close would replace the unread content with just the appended part.
      if (!(create && cur.error().is(ErrNotFound))) return fail(cur.error());
      cur = std::string();
    }
    return std::unique_ptr<File>(std::make_unique<MountFile>(path, false, std::move(*cur)));
  }
  if (!create) {
    // Without O_CREAT a missing file must fail at open, because the write on Close would otherwise
    // create it.
    if (auto s = r.fs->Stat(r.path); !s) return fail(s.error());
  }
  return std::unique_ptr<File>(std::make_unique<MountFile>(path, false, ""));
}

}  // namespace tessary::store
