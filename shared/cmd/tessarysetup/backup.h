#pragma once
// The nightly backup: the shop's database exported into a day folder under the settings folder's
// "backups", the newest day folders kept; and the scheduled task that runs it every night.

#include <string>

#include "shared/core/error.h"

namespace tessary::setup {

inline constexpr const char* kBackupTask = "Tessary nightly backup";
inline constexpr const char* kOldBackupTask = "Wendle's nightly backup";

// The settings folder's "backups".
std::string backupsDir();

// One backup of this computer's office into backups/<local YYYY-MM-DD>, through a ".partial" work
// folder. An earlier backup of the same day is moved aside and put back when the new one can't
// take its place. After a success, the oldest "20..." day folders beyond keep are removed (none
// when keep <= 0). Uses the owner login when the settings hold its password, else this computer's.
Status runBackup(long keep);

// Makes (or replaces) the daily task that runs this program with "-backup -keep 14" at 02:15.
Status scheduleBackup();

}  // namespace tessary::setup
