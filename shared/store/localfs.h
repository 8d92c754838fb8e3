#pragma once
// Whether a file lives on this computer's own disk: there every change passes through this
// computer's kernel, unlike on a network share that other computers write to.

#include <string>

namespace tessary::store {

// ext2/3/4, XFS, Btrfs, tmpfs and F2FS; false for anything else and when it can't be told.
bool localFileSystem(const std::string& path);
bool localFileSystemOf(int fd);

}  // namespace tessary::store
