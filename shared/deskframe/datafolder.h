#pragma once
// The data folder's choice and checks the programs make: where the folder comes from, whether
// the shop database manages it, whether it can be reached, and whether this computer can write to
// a folder about to be used.

#include <functional>
#include <string>
#include <vector>

#include "shared/core/error.h"

namespace tessary::deskframe {

// The managed database folder, or "" when this computer keeps a data folder of its own.
std::string managedDir();
// The shop database note ("" when this computer doesn't use the database).
std::string managedNote();

// A place the data folder can come from, and the words that say so where a page shows them.
struct FolderOption {
  std::function<std::string()> dir;  // "" when this place names no folder
  std::string why;
};
struct FolderChoice {
  std::string dir, why;
};
// What the shop database's folder is shown as.
inline constexpr const char* kManagedWhy = "the shop's database";

// The data folder a program starts with: the shop database's when it manages the data, else the
// first option naming a folder, else what the last option (the program's default) gives.
FolderChoice chooseDataFolder(const std::vector<FolderOption>& options);
// A folder set in this computer's settings, "" when it is blank.
std::string setFolder(const std::string& set);

// True when path is a folder that can be reached now (a network folder's root is noted first).
bool folderReachable(const std::string& path);

// Writes and removes dir/.write-test on the plain disk; the failure names the step and the file.
Status writeTest(const std::string& dir);

}  // namespace tessary::deskframe
