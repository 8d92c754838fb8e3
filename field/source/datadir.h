#pragma once
// The office data folder every handler reads, chosen anew for each request so that a change on
// the setup page takes effect at once.

#include <string>

#include "shared/deskframe/datafolder.h"

namespace tessary::field {

struct DataDirChoice {
  std::string dir;
  std::string source;  // where it came from, as the setup page shows it
};

// The shop's database folder; else the folder set on the setup page; else the key shop
// program's data folder on this PC. Never fails; the folder may not exist.
DataDirChoice dataDirChoice();
// The key shop program's folder on this computer (TessaryBitwell, or its older name).
std::string desktopLocalDir();
std::string dataDir();

// The path is an existing folder (through the routed file system).
inline bool reachable(const std::string& path) { return deskframe::folderReachable(path); }

}  // namespace tessary::field
