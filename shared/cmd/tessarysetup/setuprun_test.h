#pragma once
// Test helper: the setup program run as a process on an offset port, with its own settings and
// install folders under a temporary root.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shared/web/baseports.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::setup::testkit {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::Call;
using tessary::testing::http;

constexpr int kBase = tessary::web::baseport::kSetup;

class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/setupprocXXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "install");
  }
  ~Folder() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// One run of the program; its output and errors go to <tag>.out and <tag>.err under the folder.
// extraEnv: variables set for it, or removed where the value is empty.
class SetupRun : public tessary::testing::ProgramUnderTest {
 public:
  SetupRun(const Folder& f, int offset, std::vector<std::string> args, std::string tag = "a",
           const std::map<std::string, std::string>& extraEnv = {})
      : ProgramUnderTest(f.root(), offset, spec(f, std::move(args), std::move(tag), extraEnv)) {}
  int waitExit(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return ProgramUnderTest::waitExit(limit);
  }
  bool running() { return waitExit(std::chrono::milliseconds(0)) < 0; }
  // Waits until the page answers; false when the process ended first or time ran out.
  bool waitReady() { return ProgramUnderTest::waitReady(std::chrono::seconds(15)); }
  Answer api(const std::string& method, const std::string& target, const char* wdl = "1",
             const std::string& body = "") const {
    Call c;
    c.method = method;
    c.target = target;
    c.body = body;
    if (wdl != nullptr) c.headers["X-WDL"] = wdl;
    if (!body.empty()) c.headers["Content-Type"] = "application/json";
    return http(port(), c);
  }
  std::string out() const { return output(); }
  std::string err() const { return errors(); }

 private:
  static tessary::testing::ProgramSpec spec(const Folder& f, std::vector<std::string> args, std::string tag,
                                            const std::map<std::string, std::string>& extraEnv) {
    tessary::testing::ProgramSpec s{
        .binary = SETUP_PROGRAM,
        .basePort = kBase,
        .ready = {{kBase, "/api/state", "", {{"X-WDL", "1"}}}},
        .args = std::move(args),
        .set = {"TESSARY_INSTALL_DIR=" + (f.root() / "install").string()},
        .outputName = std::move(tag),
        .splitErrors = true,
    };
    for (const auto& [k, v] : extraEnv) {
      if (k == "WD_NO_WINDOW" && v.empty()) {
        s.window = true;
      } else if (v.empty()) {
        s.drop.push_back(k);
      } else {
        s.set.push_back(k + "=" + v);
      }
    }
    return s;
  }
};

inline int freeOffset() { return tessary::testing::freePortAbove(kBase + 1000) - kBase; }

}  // namespace tessary::setup::testkit
