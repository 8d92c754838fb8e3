#pragma once
// A file system for tests that keeps a mount's files in another folder on the disk, with a
// revision write made atomic across processes by a file lock. It stands in for a database mount
// where the test is about routing and the mount code paths, not about the database.

#include <memory>
#include <string>

#include "shared/store/fs.h"

namespace tessary::store::testing {

// Files of the mount live below base (created as needed).
std::shared_ptr<FS> makeDirFS(const std::string& base);

}  // namespace tessary::store::testing
