/*
 * Tries the platform's application-data folder, then HOME, then the current directory as the base,
 * and picks the settings folder beneath it by its current or older name.
 */
#include "field/source/folders.h"

#include <cstdlib>

#include "shared/deskframe/folders.h"
#include "shared/platform/folders.h"

namespace tessary::field {

std::string appDataBase() {
  auto base = platform::appDataDir();
  if (base && !base->empty()) return base->string();
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset.
  if (home != nullptr && *home != '\0') return home;
  return ".";
}

std::string appFolder(const std::string& base, std::string_view name, std::string_view oldName) {
  return deskframe::appFolder(base, name, oldName);
}

std::string appDir() {
  std::string dir = appFolder(appDataBase(), "TessaryRovarin", "WendlesRovarin");
  (void)platform::makeOwnerDirs(dir);
  return dir;
}

}  // namespace tessary::field
