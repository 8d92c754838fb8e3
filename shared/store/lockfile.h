#pragma once
// The record lock by its lock file's own name (lockFileOf of the locked file's path), for the
// store's own steps that made that name already: LockPath, LockFileRevChanged and LockFileGone
// without making it again.

#include <string>

#include "shared/core/error.h"
#include "shared/store/records.h"

namespace tessary::store {

Result<Unlock> lockByFile(const std::string& lockFile);
void lockFileRevChanged(const std::string& lockFile, const std::string& from, const std::string& to);
void lockFileGone(const std::string& lockFile);

}  // namespace tessary::store
