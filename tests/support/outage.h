#pragma once
// A database of the test's own reached through a relay the test can cut and restore, and a
// program's data folder pointed at it: for tests of the database going away while a program runs.

#include <filesystem>
#include <string>

#include "shared/json/json.h"
#include "tests/support/db.h"
#include "tests/support/dbpointer.h"
#include "tests/support/files.h"
#include "tests/support/relay.h"

namespace tessary::testing {

class RelayedDatabase {
 public:
  RelayedDatabase() : relay_(portOf(db_.dsn())) {}

  // Writes dataDir's database pointer (readable by its owner only, as the programs require)
  // naming the relay's port and the office.
  void pointFolder(const std::filesystem::path& dataDir, const std::string& office = "main") const {
    pointFolderAt(dataDir, db_.dsn() + " port=" + std::to_string(relay_.port()), office);  // the later port wins
  }
  void cut() { relay_.cut(); }
  void restore() { relay_.restore(); }

 private:
  static int portOf(const std::string& dsn) {
    size_t at = dsn.rfind("port=");
    return at == std::string::npos ? 0 : std::stoi(dsn.substr(at + 5));
  }

  TempDatabase db_;
  Relay relay_;
};

}  // namespace tessary::testing
