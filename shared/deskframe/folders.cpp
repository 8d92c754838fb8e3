/*
 * Finds the application-data base and picks between a program's new and older folder name by
 * looking at the disk.
 */
#include "shared/deskframe/folders.h"

#include <filesystem>

#include "shared/platform/folders.h"

namespace tessary::deskframe {

std::string appDataBase() {
  auto base = platform::appDataDir();
  if (!base || base->empty()) return ".";
  return base->string();
}

std::string appFolder(const std::string& base, std::string_view name, std::string_view oldName) {
  namespace fs = std::filesystem;
  // With ec passed, exists doesn't throw; a lookup that fails counts as not there.
  std::error_code ec;
  fs::path fresh = fs::path(base) / name;
  if (fs::exists(fresh, ec)) return fresh.string();
  if (!oldName.empty()) {
    fs::path old = fs::path(base) / oldName;
    if (fs::exists(old, ec)) return old.string();
  }
  return fresh.string();
}

}  // namespace tessary::deskframe
