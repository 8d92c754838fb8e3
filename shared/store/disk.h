#pragma once
// The plain disk's own operations beyond the FS slots (used by the routed operations when a path
// lands on the disk).

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/store/fs.h"

namespace tessary::store {

std::shared_ptr<FS> makeDiskFS();

// New content for path written and synced to a temporary file beside it, ahead of the rename
// that makes it the file (diskCommit); where the file system allows, the file has no name until
// it is the record's lock file or is committed. Dropped before that, it removes its temporary file.
struct DiskStaged {
  DiskStaged() = default;
  DiskStaged(const DiskStaged&) = delete;
  DiskStaged& operator=(const DiskStaged&) = delete;
  ~DiskStaged();
  int fd = -1;
  std::string tmp, target;
  std::string tag;  // the writer tag its temporary name carries once it gets one
  // Written without a name (O_TMPFILE): it is named when it becomes the lock file or is committed.
  bool unnamed = false;
  // Its only name is LockPath, the record's lock this thread holds: the commit renames the lock
  // file itself over the record, which lets go of the lock on the disk.
  bool isLock = false;
  // Set by diskCommit when it did so: the lock file is gone.
  bool lockBecameRecord = false;
  // Set by diskStageAsLock and diskLinkLock (under the offers' lock): the lock file this staged
  // file may become, and the revision it had when it did ("" while it is not the lock file).
  std::string LockPath, lockRev;
  // Set by diskCommit once the mtime is moved: the file's revision from then on.
  std::string rev;
  // Asked before diskCommit: the version the rename replaces stays open (replacedFd, set by
  // diskCommit), and so on the disk, until this goes.
  bool KeepReplaced = false;
  int replacedFd = -1;
};
Result<std::unique_ptr<DiskStaged>> diskStage(const std::string& path, std::string_view data,
                                              const std::string& tag);
// Sets the staged file's mtime to max(now, the target's + 1 ns), renames it over the target and
// answers its revision. Once only. target is the target's stat taken just before, under the
// record's lock (a missing target: ErrNotFound); without it the target is stat'ed here. A staged
// file that is the lock file is renamed from the lock's name, only while that name is still its
// own (ErrBusy when the lock was taken over as stale meanwhile: nothing is saved).
Result<std::string> diskCommit(DiskStaged& s, const Result<FileInfo>* target = nullptr);

// Offers the staged file as the lock file LockPath to the thread that calls this: its next
// diskLinkLock(LockPath) makes the staged file the lock file (its first name, or a second one
// where it was named already) instead of a new empty file (no new file on the disk). The offer
// ends when the staged file is committed or dropped.
void diskStageAsLock(DiskStaged& s, const std::string& LockPath);
// Takes the lock file LockPath as a name (link(2)) of a staged file this thread offered for it:
// its revision, or an ErrExists-kind error while LockPath exists (the lock is held). A staged
// file without a name carries its maker's mark in an extended attribute instead of its name.
// nullopt when there is no such offer, or the file system can't link (the offer then ends, and
// the caller makes the usual empty lock file). The file's mtime is made fresh first when it is
// older than a moment, so that nobody takes the new lock for a stale one. heldFd receives an
// open file of the lock that holds it (flock) until closed, after the lock file is removed.
std::optional<Result<std::string>> diskLinkLock(const std::string& LockPath, int& heldFd);

// Creates path empty and exclusively (ErrExists when it exists); its revision.
Result<std::string> diskCreateEmpty(const std::string& path);

// Creates the lock file path exclusively (ErrExists when it exists) with this process's
// ownerMark in it; its revision, and in heldFd the open file that holds it as diskLinkLock's does.
Result<std::string> diskCreateLock(const std::string& path, int& heldFd);

// What this computer can tell of a lock file's holder. Live: the file on its own disk is held
// (diskCreateLock and diskLinkLock keep it so), however old it is. Gone: made by a process of this
// computer that is no more. Unknown where that can't be told (a share, another computer's lock
// file, the file gone).
// judgedFd, when given, gets the file judged, left open for the caller to close: while it is
// open its inode can't be reused, so diskStillNames tells whether the name still holds it.
enum class LockHolder { Unknown, Live, Gone };
LockHolder diskLockHolder(const std::string& LockPath, int* judgedFd = nullptr);

// Whether path names the very file open as fd (the same device and inode).
bool diskStillNames(const std::string& path, int fd);

// Removes, in a thread of its own, the temporary files that processes of this computer which
// are gone left below dataDir, with the lock files they lent (at a program's first use of a
// data folder).
void sweepGoneWritersBelow(const std::string& dataDir);

// The file's content and revision from one open file (a folder is ErrNotFound "is a folder").
Result<std::pair<std::string, std::string>> diskReadRev(const std::string& path);

// Replaces path with data in one rename: a temporary file beside it named
// "<path>.<tag or host>.<unix ns>.<ownerMark>.tmp" (0600), synced, its mtime set to max(now, previous + 1 ns)
// so that the revision always moves, then renamed over path. The temporary file never outlives
// the call. rev, when given, receives the revision of the file written.
Status diskWriteAtomic(const std::string& path, std::string_view data, const std::string& tag,
                       std::string* rev = nullptr);

// Streams at most limit + 1 bytes of r into a temporary file of its own beside path
// ("<path>.<host>.<unix ns>.<ownerMark>.upload"), renamed over path only when 1 to limit bytes arrived
// (ErrEmpty, ErrTooBig otherwise). The temporary file never outlives the call.
std::pair<int64_t, Status> diskUpload(const std::string& path, Reader& r, int64_t limit);

// A file opened with the operating system's open (flags as for open(2)).
Result<std::unique_ptr<File>> diskOpenFile(const std::string& path, int flags, unsigned perm);

// The unique temporary name for a write of path by tag (host name when tag is empty):
// "<path>.<tag or host>.<unix ns>.<ownerMark>.<suffix>".
std::string tempName(const std::string& path, const std::string& tag, const char* suffix);
// "<process id>.<host>": which process of which computer wrote a temporary file.
std::string ownerMark();

// What a file name tells of an interrupted write: ours when a process of this computer (host)
// left it, with that process's id when the name carries one (older names and take-over markers
// don't: 0).
struct Leftover {
  bool ours = false;
  pid_t pid = 0;
};
Leftover leftoverOf(std::string_view name, const std::string& host);
// True when no process pid runs on this computer (never for this process or pid 0).
bool processGone(pid_t pid);

// Removes, among the entries of folder, what interrupted writes of this computer left behind:
// temporary files of its processes that are gone, and any of its temporary files and take-over
// markers once older than ten minutes.
void sweepLeftovers(const std::string& folder, const std::vector<DirEntry>& entries);

// The file name in the open folder dirFd, read whole with its information; nothing when it
// can't be opened or read, or is a folder.
std::optional<FileData> diskReadAt(int dirFd, const char* name);

// The files of a folder on the disk whose names end with suffix, with their content, handed to each
// one by one in name order (as BulkFS answers), each while it is just read; old leftovers of
// interrupted writes are swept on the way. What the read saw besides the files goes to seen.
Status diskEachDirFile(const std::string& dir, const std::string& suffix, const std::function<void(FileData&)>& each,
                       DirRead* seen = nullptr);

// Tests only: link(2) of a lock file fails with this errno (0: links work), as on a file system
// without hard links.
void setLinkErrorForTest(int err);
// Tests only: a file without a name is named through /proc alone, as where the kernel won't
// name it by its descriptor (false: as the kernel allows).
void setNamedThroughProcForTest(bool on);

// Tests only: the disk takes this many more bytes, then writes fail with ENOSPC as on a full
// disk (part of a write lands first); negative turns the limit off.
void setDiskSpaceForTest(int64_t bytes);

// Tests only: runs once a taker has judged a lock file stale, just before it looks at the name
// again to remove it (nullptr: nothing).
void setBeforeTakeOverForTest(void (*hook)());

}  // namespace tessary::store
