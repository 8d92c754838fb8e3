#pragma once
// The in-process benches' home for the accounting sync: its settings, application data and
// program folder, and an empty data folder, all under a folder of the run.

#include <cstdlib>
#include <filesystem>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/shopdata.h"

namespace tessary::bench {

inline void acctsyncHomeIn(const std::filesystem::path& tmp) {
  ::setenv("TESSARY_CONFIG_DIR", (tmp / "config").c_str(), 1);
  ::setenv("TESSARY_APPDATA", (tmp / "appdata").c_str(), 1);
  std::filesystem::create_directories(tmp / "home");
  std::filesystem::create_directories(tmp / "data" / "zuriredu");
  ::setenv("TESSARY_EXE_PATH", (tmp / "home" / acctsync::kName).c_str(), 1);
  acctsync::resetHomeForTest();
  acctsync::resetFolderStateForTest();
}

}  // namespace tessary::bench
