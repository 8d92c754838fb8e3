#pragma once
// Path operations that every part of the suite uses: each routes its path (mount.h) and calls the
// file system that serves it. The plain disk makes files 0600 and folders 0700.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/store/fs.h"

namespace tessary::store {

Result<FileInfo> Stat(const std::string& path);
// True when Stat succeeds (files and folders alike).
bool Exists(const std::string& p);
// True when Stat succeeds and finds a folder.
bool IsFolder(const std::string& p);
// The permission argument is ignored (0700 on the disk).
Status MkdirAll(const std::string& path, unsigned perm = 0700);
// Entries in name order.
Result<std::vector<DirEntry>> ReadDir(const std::string& path);
Status Remove(const std::string& path);
// Also across file systems: the source is read, written to the target and removed.
Status Rename(const std::string& from, const std::string& to);
// Paths matching pattern (* ? [class] within one element, \ escapes), sorted by byte order.
Result<std::vector<std::string>> Glob(const std::string& pattern);
// A plain (not atomic, not exclusive) write; the permission argument is ignored (0600).
Status WriteFile(const std::string& path, std::string_view data, unsigned perm = 0600);
// Opens like open(2) on the disk. Inside a mount: O_CREAT|O_EXCL creates the empty file at once
// (ErrExists when it exists); the content written is saved on Close. Callers use it with
// O_WRONLY|O_CREAT|O_EXCL, 0600 to claim a name: exactly one of several racing callers wins.
Result<std::unique_ptr<File>> OpenFile(const std::string& path, int flags, unsigned perm);

// Reads r to its end; sizeHint (the expected size) saves reallocations.
Result<std::string> readAll(Reader& r, int64_t sizeHint = 0);

// The routed primitives.
Result<FileInfo> fsStat(const std::string& p);
Status fsMkdirAll(const std::string& p);
Result<std::vector<DirEntry>> fsReadDir(const std::string& p);
Result<std::string> fsRead(const std::string& p);
Status fsRemove(const std::string& p);
Status fsRemoveAll(const std::string& p);
Status fsRename(const std::string& from, const std::string& to);
Result<std::vector<std::string>> fsGlob(const std::string& pattern);
Result<Opened> fsOpen(const std::string& p);
Status fsWrite(const std::string& p, std::string_view data, bool excl);
// Every file of dir whose name ends with suffix, with content and info, in listing order; one
// request where the backend has a bulk read. Entries that vanish or are folders are left out;
// unread, when given, gets the names listed whose file couldn't be read just then (a bulk read
// answers every file or fails whole).
Result<std::vector<FileData>> fsReadDirFiles(const std::string& dir, const std::string& suffix,
                                             std::vector<std::string>* unread = nullptr);
// The same files handed to each one by one, in listing order; on the disk each is handed on as it is
// read, so the texts are never all held at once. What the read saw besides goes to seen (its count of
// files is there before the first is handed on).
Status fsEachDirFile(const std::string& dir, const std::string& suffix, const std::function<void(FileData&)>& each,
                     DirRead* seen = nullptr);

}  // namespace tessary::store
