#pragma once
// In-process test fixture: a temporary local folder and data folder set as the program's, and
// requests run through a handler without a socket.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "masterkey/source/appstate.h"
#include "shared/json/json.h"
#include "shared/web/recorder.h"
#include "shared/web/request.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey::testing {

namespace fs = std::filesystem;

class TempFolders {
 public:
  TempFolders() : root_(tmp_.path()) {
    fs::create_directories(root_ / "local");
    fs::create_directories(root_ / "data");
    setLocalDir((root_ / "local").string());
    setDataDir((root_ / "data").string());
  }
  fs::path root() const { return root_; }
  fs::path data() const { return root_ / "data"; }
  fs::path local() const { return root_ / "local"; }

 private:
  tessary::testing::TempDir tmp_;
  fs::path root_;
};

struct Answer {
  int status;
  std::string body;
  json::Value json() const { return json::parse(body).value_or(json::Value()); }
};

inline Answer call(const web::Handler& h, std::string method, std::string target, std::string body = {}) {
  auto r = web::Request::make(std::move(method), target, std::move(body));
  auto rec = web::serveInProcess(h, r);
  return {rec.status(), rec.body()};
}

using tessary::testing::readFile;

using tessary::testing::writeFile;

}  // namespace tessary::masterkey::testing
