#include "field/source/folders.h"

#include <cstdlib>
#include <filesystem>

#include "shared/platform/folders.h"

namespace tessary::field {

std::string appDataBase() {
  auto base = platform::appDataDir();
  if (base && !base->empty()) return base->string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  return ".";
}

std::string appFolder(const std::string& base, std::string_view name, std::string_view oldName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path fresh = fs::path(base) / name;
  if (fs::exists(fresh, ec)) return fresh.string();
  if (!oldName.empty()) {
    fs::path old = fs::path(base) / oldName;
    if (fs::exists(old, ec)) return old.string();
  }
  return fresh.string();
}

std::string appDir() {
  std::string dir = appFolder(appDataBase(), "TessaryRovarin", "WendlesRovarin");
  (void)platform::makeOwnerDirs(dir);
  return dir;
}

}  // namespace tessary::field
