#pragma once
// A data folder pointed at a database: the pointer file the programs read, readable by its owner
// only, as they require.

#include <filesystem>
#include <string>

#include "shared/json/json.h"
#include "tests/support/files.h"

namespace tessary::testing {

inline void pointFolderAt(const std::filesystem::path& dataDir, const std::string& dsn,
                          const std::string& office = "main") {
  json::Value pointer = json::Value::newObject();
  pointer.set("database", dsn);
  pointer.set("office", office);
  writeFile(dataDir / "tessary-database.json", json::encode(pointer));
  std::filesystem::permissions(dataDir / "tessary-database.json",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace tessary::testing
