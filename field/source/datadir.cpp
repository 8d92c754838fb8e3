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

namespace tessary::field {

namespace {

// The folder the key shop program on this PC uses, as its settings file says; "" when none.
std::string keyShopSetting() {
  // The key shop's own settings live on this computer's disk, never in the routed store.
  std::ifstream in(desktopLocalDir() + "/settings.json", std::ios::binary);
  if (!in) return "";
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  if (!v || !v->isObject()) return "";
  const json::Value& d = (*v)["dataDir"];
  return d.isString() && !text::trimSpace(d.str()).empty() ? d.str() : "";
}

}  // namespace

DataDirChoice dataDirChoice() {
  auto setHere = [] {
    std::lock_guard lock(cfgMu());
    return std::string(text::trimSpace(cfg().dataDir));
  };
  auto c = deskframe::chooseDataFolder({{setHere, "folder set on this setup page"},
                                        {keyShopSetting, "shared folder used by Tessary Bitwell on this PC"},
                                        {desktopLocalDir, "Tessary Bitwell on this PC"}});
  return {std::move(c.dir), std::move(c.why)};
}

std::string desktopLocalDir() { return appFolder(appDataBase(), "TessaryBitwell", "WendlesMasterkeying"); }

std::string dataDir() { return dataDirChoice().dir; }

}  // namespace tessary::field
