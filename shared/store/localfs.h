#pragma once
// Whether a file lives on this computer's own disk: there every change passes through this
// computer's kernel, unlike on a network share that other computers write to.

#include <sys/stat.h>

#include <string>

namespace tessary::store {

// ext2/3/4, XFS, Btrfs, tmpfs and F2FS; false for anything else and when it can't be told.
bool localFileSystem(const std::string& path);
bool localFileSystemOf(int fd);
// The same for the open file fd that statx described as sx: told by its mount, asked of the kernel
// once per mount (a mount's file system never changes, and its unique id is never used again).
bool localFileSystemOf(int fd, const struct statx& sx);

// statx of the open file fd with what a mount is told by; false with errno set when it fails.
bool statxOf(int fd, struct statx& sx);

}  // namespace tessary::store
