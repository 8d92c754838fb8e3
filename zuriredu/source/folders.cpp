/*
 * Picks the folder names for this program and the key shop program and leaves the lookup to
 * deskframe.
 */
#include "zuriredu/source/folders.h"

#include "shared/deskframe/folders.h"
#include "shared/platform/folders.h"

namespace tessary::zuriredu {

std::string appDataBase() { return deskframe::appDataBase(); }

std::string appFolder(const std::string& base, std::string_view name, std::string_view oldName) {
  return deskframe::appFolder(base, name, oldName);
}

std::string appDataDir() {
  // A folder found under the old name stays in use; makeOwnerDirs then works on whichever path was
  // chosen.
  std::string dir = appFolder(appDataBase(), "TessaryZuriredu", "VezodevUzizavud");
  (void)platform::makeOwnerDirs(dir);
  return dir;
}

std::string keyShopDir() { return appFolder(appDataBase(), "TessaryBitwell", "WendlesMasterkeying"); }

}  // namespace tessary::zuriredu
