#pragma once
// Whole-file operations for records, blobs and settings documents: read, atomic write, save,
// revisions and the once-a-day backup copy.

#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::store {

// The whole file through the routed file system; a missing file gives ErrNotFound.
Result<std::string> Read(const std::string& path);
// Replaces the file in one step: on the disk a temporary file
// "<path>.<tag or host>.<ns>.<pid>.<host>.tmp" (0600) renamed over it, its mtime moved past the old
// one so the revision always changes; in a mount one write.
Status WriteAtomic(const std::string& path, std::string_view b, const std::string& tag);
// WriteAtomic, answering the revision of what it wrote.
Result<std::string> WriteAtomicRev(const std::string& path, std::string_view b, const std::string& tag);
// Makes the file's folder, then WriteAtomic.
Status Save(const std::string& path, std::string_view b, const std::string& tag = "");
// The file revision "<mtime ns>-<size>"; "" when the file can't be stat'ed.
std::string Rev(const std::string& path);
// "<size>.<mtime ns>"; "" when the file can't be stat'ed.
std::string RevSizeTime(const std::string& path);
// The day's backup copy <dataDir>/backups/YYYY-MM-DD/<folder>-<name> (local date), made only
// by the first call of the day; then, with keepDays > 0, the oldest day folders are removed
// until keepDays remain. Failures are not reported.
void Backup(const std::string& dataDir, const std::string& path, int keepDays);
// Backup, answering the copy's path when this call made it ("" otherwise).
std::string backupCopy(const std::string& dataDir, const std::string& path, int keepDays);

// The local date "YYYY-MM-DD" of the store clock.
std::string localDay();

}  // namespace tessary::store
