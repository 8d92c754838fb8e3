/*
 * Walks a folder tree by recursion, reporting each entry to a callback, and puts texts in quotes
 * for messages. walkFolder looks at the root itself; walkInto then lists one folder, closes it,
 * and calls itself for each subfolder. The callback steers the walk: an error from it stops
 * everything, while ok after a reported failure moves on to the next entry.
 */
#include "shared/dbserver/folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace tessary::dbserver {

namespace {

// The kind depends on the caller's st: lstat shows a link as a link, stat shows what it leads to.
// Only regular files get a size.
FolderEntry fromStat(std::string rel, std::string full, const struct stat& st) {
  FolderEntry e;
  e.rel = std::move(rel);
  e.full = std::move(full);
  e.isLink = S_ISLNK(st.st_mode);
  e.isDir = S_ISDIR(st.st_mode);
  e.isRegular = S_ISREG(st.st_mode);
  e.size = e.isRegular ? static_cast<int64_t>(st.st_size) : 0;
  e.mtime = store::fromUnixNanos(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
  return e;
}

Status walkInto(const std::string& rel, const std::string& full,
                const std::function<Status(const FolderEntry&, const Error*)>& fn) {
  DIR* d = opendir(full.c_str());
  if (d == nullptr) {
    Error err = errnoError("open", full, errno);
    FolderEntry e;
    e.rel = rel;
    e.full = full;
    e.isDir = true;
    return fn(e, &err);
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and only errno tells them apart. So it is
  // cleared first and saved before closedir can change it.
  errno = 0;
  while (dirent* de = readdir(d)) {
    std::string name = de->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int readErr = errno;
  closedir(d);
  if (readErr != 0) {
    Error err = errnoError("readdirent", full, readErr);
    FolderEntry e;
    e.rel = rel;
    e.full = full;
    e.isDir = true;
    return fn(e, &err);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // "orders" and "o1.json" give "orders/o1.json"; in the root rel is empty, and no leading slash
    // may appear.
    std::string childRel = rel.empty() ? name : rel + "/" + name;
    std::string childFull = full + "/" + name;
    struct stat st {};
    if (lstat(childFull.c_str(), &st) != 0) {
      Error err = errnoError("lstat", childFull, errno);
      FolderEntry e;
      e.rel = childRel;
      e.full = childFull;
      if (auto s = fn(e, &err); !s) return s;
      continue;
    }
    FolderEntry e = fromStat(childRel, childFull, st);
    if (auto s = fn(e, nullptr); !s) return s;
    if (e.isDir) {
      if (auto s = walkInto(childRel, childFull, fn); !s) return s;
    }
  }
  return ok();
}

}  // namespace

Status walkFolder(const std::string& dir, const std::function<Status(const FolderEntry&, const Error*)>& fn) {
  std::string root = dir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  struct stat st {};
  // The folder itself may be reached through a link; links inside it are never followed.
  if (stat(root.c_str(), &st) != 0) {
    Error err = errnoError("stat", root, errno);
    FolderEntry e;
    e.full = root;
    return fn(e, &err);
  }
  FolderEntry e = fromStat("", root, st);
  if (auto s = fn(e, nullptr); !s) return s;
  if (!e.isDir) return ok();
  return walkInto("", root, fn);
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, because where char is signed the bytes of UTF-8 letters would be negative and fall
  // under the 0x20 test below.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace tessary::dbserver
