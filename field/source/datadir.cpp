#include "field/source/datadir.h"

#include "shared/store/mount.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "field/source/config.h"
#include "field/source/folders.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/store/ops.h"
#include "shared/store/pg/managed.h"

namespace tessary::field {

DataDirChoice dataDirChoice() {
  if (auto [dir, managed] = store::pg::ManagedDataDir(); managed) return {dir, "the shop's database"};
  {
    std::lock_guard lock(cfgMu());
    std::string set(text::trimSpace(cfg().dataDir));
    if (!set.empty()) return {set, "folder set on this setup page"};
  }
  std::string shop = desktopLocalDir();
  // The key shop's own settings live on this computer's disk, never in the routed store.
  std::ifstream in(shop + "/settings.json", std::ios::binary);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    if (auto v = json::parse(text.str()); v && v->isObject()) {
      const json::Value& d = (*v)["dataDir"];
      if (d.isString() && !text::trimSpace(d.str()).empty()) {
        return {d.str(), "shared folder used by Tessary Bitwell on this PC"};
      }
    }
  }
  return {shop, "Tessary Bitwell on this PC"};
}

std::string desktopLocalDir() { return appFolder(appDataBase(), "TessaryBitwell", "WendlesMasterkeying"); }

std::string dataDir() { return dataDirChoice().dir; }

bool reachable(const std::string& path) {
  if (path.empty()) return false;
  store::noteRoot(path);
  auto info = store::fsStat(path);
  return info && info->isDir;
}

}  // namespace tessary::field
