#pragma once
// In-process test fixture: a temporary local folder and data folder set as the program's, and
// requests run through a handler without a socket. For tests of the program as a process: its
// folders under a root, and the program started on a port of its own.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "masterkey/source/appstate.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "shared/web/recorder.h"
#include "shared/web/request.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/inprocess.h"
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
  auto rec = tessary::testing::callInProcess(h, std::move(method), target, std::move(body));
  return {rec.status(), rec.body()};
}

// The key shop's own port; the program moves it by TESSARY_PORT_OFFSET like every port.
inline constexpr int kShopPort = kBasePort;

// Makes root's folders for the key shop run as a process: its settings naming root/data (with
// more members when given, each starting with a comma), config/ and data/.
inline void prepareShopRoot(const fs::path& root, const std::string& moreSettings = "") {
  fs::create_directories(root / "config");
  fs::create_directories(root / "data");
  tessary::testing::writeFile(root / "appdata/TessaryBitwell/settings.json",
                              R"({"dataDir": ")" + (root / "data").string() + "\"" + moreSettings + "}");
}

// The key shop program as a process on port, with its folders under root.
class Bitwell : public tessary::testing::Program {
 public:
  Bitwell(const fs::path& root, int port, std::vector<std::string> args = {},
          std::string program = TESSARY_TEST_PROGRAM)
      : Program(root, port - kShopPort, std::move(args), std::move(program), kShopPort) {}
  tessary::testing::Program& program() { return *this; }
};

// A person of the operators file with a key shop PIN and these rights (every right when none).
inline operators::Operator deskPerson(const char* id, const char* name, const char* pin,
                                      std::optional<operators::PermMap> perm,
                                      const std::string& signOut = "") {
  operators::Operator op;
  op.id = id;
  op.name = name;
  operators::Part bw;
  bw.on = true;
  bw.salt = std::string("salt-") + id;
  bw.hash = operators::opHash(pin, bw.salt);
  bw.perm = std::move(perm);
  bw.signOut = signOut;
  op.bw = bw;
  return op;
}

// Signs the person in at the desk of the key shop on port; gives the session token ("" when refused).
inline std::string deskSignIn(int port, const std::string& name, const std::string& pin) {
  auto a = tessary::testing::http(port, {.method = "POST",
                                         .target = "/api/bw/login",
                                         .headers = {{"X-WDL", "1"}},
                                         .body = R"({"name":")" + name + R"(","pin":")" + pin + R"("})"});
  if (a.status != 200) return "";
  std::string c = a.header("set-cookie");
  auto start = c.find('=') + 1;
  return c.substr(start, c.find(';') - start);
}

using tessary::testing::readFile;

using tessary::testing::writeFile;

}  // namespace tessary::masterkey::testing
