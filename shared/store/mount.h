#pragma once
// The mount table and discovery: which file system serves a path. At start every path goes to
// the plain disk unchanged; mounts are added by the database side (Mount) and by discovery of
// pointer files and moved markers in the folders above a used path (DiscoverWith).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/store/fs.h"

namespace tessary::store {

// File names that discovery looks for. They always live on the plain disk, also inside a mount.
inline constexpr std::string_view kPointerFile = "tessary-database.json";
inline constexpr std::string_view kMovedFile = "tessary-moved.json";

// The error of a folder whose shop moved; its message is the moved note itself.
extern const ErrorKind ErrMoved;

// Turns a pointer file into a file system: (folder, content of the pointer file). An error mounts
// Broken(error); a null file system without error mounts Broken("no database named").
using Opener =
    std::function<Result<std::shared_ptr<FS>>(const std::string& folder, std::string_view content)>;

// The plain disk. Never replaced.
std::shared_ptr<FS> Disk();

// Serves every path inside root (cleaned) from fsys. A second mount with the same root replaces the first one's file system. Mounts are never removed.
void Mount(const std::string& root, std::shared_ptr<FS> fsys);

// Registers the opener of pointer files and switches routing on. Called once at process start.
void DiscoverWith(Opener open);

// A placeholder whose every operation fails with err (as is when err is ErrMoved, otherwise as a
// path error "op path: the database could not be opened: <err>").
std::shared_ptr<FS> Broken(Error err);

// A write guard: WriteFile, MkdirAll, Remove, RemoveAll and Rename first call check and fail with
// its error; reads pass. Also a BulkFS ("no bulk read" when fsys has none) and a CasFS (checked;
// "no revision write" when fsys has none).
std::shared_ptr<FS> Guard(std::shared_ptr<FS> fsys, std::function<Status()> check);

// Called (in a thread of its own) once per folder where a moved marker is found.
void SetOnMoved(std::function<void(const std::string& folder)> onMoved);

// The moved note of a data folder ("" when the folder is empty or holds no readable marker).
std::string MovedNote(const std::string& dataDir);

// What a data request answers while the shop database that holds a data folder can't be reached.
inline constexpr std::string_view kDatabaseUnreachable =
    "The shop's database can't be reached right now. Check that the shop's server is turned on and on "
    "the network.";

// The sentence of an answer while dataDir can't be reached: kDatabaseUnreachable when dataDir lives
// in the shop database, else (also for a shop that moved there) folderText.
std::string unreachableText(const std::string& dataDir, std::string_view folderText);

// The note made from a marker's content.
std::string movedText(std::string_view markerContent);

// Called with a data folder by record and blob operations, so that a pointer file in it is found
// before the first access.
void noteRoot(const std::string& dataDir);

// Where a path goes: the file system and the path to give it (whole path on the plain disk,
// mount-relative otherwise).
struct Routed {
  std::shared_ptr<FS> fs;
  std::string path;
  bool onDisk() const;
};
Routed route(const std::string& path);

// Equality of two paths after cleaning. POSIX file names are case-sensitive, so letter case counts.
bool samePath(std::string_view a, std::string_view b);

// For tests only: forgets every mount, the opener, the probed folders and the noted roots.
void resetRoutingForTest();

}  // namespace tessary::store
