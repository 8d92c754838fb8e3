// Where the office data folder comes from: the shop's database, the setup page, the key shop
// program's settings on this computer, or the key shop program's own folder.

#include "field/source/datadir.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "field/source/config.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"
#include "shared/store/pg/managed.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;

TEST(DataDirTest, FourSources) {
  tessary::testing::TempDir tmp;
  tessary::testing::ScopedEnv env;
  env.set("TESSARY_APPDATA", (tmp / "appdata").string());
  env.set("TESSARY_CONFIG_DIR", (tmp / "config").string());
  env.set("TESSARY_PROGRAMDATA", (tmp / "programdata").string());
  store::pg::resetManagedForTest();
  fs::path shop = tmp / "appdata" / "TessaryBitwell";
  auto setField = [](const std::string& dir) {
    std::lock_guard held(cfgMu());
    cfg().dataDir = dir;
  };

  setField("");
  EXPECT_EQ(dataDirChoice().dir, shop.string()) << "nothing set: the key shop folder, even missing";
  EXPECT_EQ(dataDirChoice().source, "Tessary Bitwell on this PC");

  fs::create_directories(shop);
  std::ofstream(shop / "settings.json") << R"({"dataDir": "   "})";
  EXPECT_EQ(dataDirChoice().source, "Tessary Bitwell on this PC") << "blanks only";
  std::ofstream(shop / "settings.json", std::ios::trunc) << R"({"dataDir": "/srv/shop data "})";
  EXPECT_EQ(dataDirChoice().dir, "/srv/shop data ") << "the value as stored";
  EXPECT_EQ(dataDirChoice().source, "shared folder used by Tessary Bitwell on this PC");

  setField("  /srv/field  ");
  EXPECT_EQ(dataDirChoice().dir, "/srv/field");
  EXPECT_EQ(dataDirChoice().source, "folder set on this setup page");

  fs::create_directories(tmp / "config");
  std::ofstream(tmp / "config" / "database.json") << R"({"server": "db"})";
  store::pg::resetManagedForTest();
  EXPECT_EQ(dataDirChoice().source, "the shop's database");
  EXPECT_EQ(dataDir(), store::pg::ManagedDataDir().first);
  store::pg::resetManagedForTest();
  setField("");
}

}  // namespace
}  // namespace tessary::field
