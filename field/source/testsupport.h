#pragma once
// Tests of handlers that read the office data folder: a temporary folder set as the field
// program's data folder (no shop database on this computer), and in-process requests.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/config.h"
#include "field/source/signin.h"
#include "shared/store/pg/managed.h"
#include "shared/web/recorder.h"
#include "shared/webguard/webguard.h"
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field::testing {

// The member names of a JSON object's text at its top level, in the order they are written.
inline std::vector<std::string> topKeys(std::string_view text) {
  std::vector<std::string> keys;
  int depth = 0;
  bool expectKey = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      if (depth == 1 && expectKey) keys.emplace_back(text.substr(i + 1, end - i - 1));
      expectKey = false;
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
      expectKey = depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expectKey = true;
    }
  }
  return keys;
}

// This computer's application and program data folders in a temporary folder, the crash log there.
class AppFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TESSARY_APPDATA", (tmp_ / "appdata").string());
    env_.set("TESSARY_PROGRAMDATA", (tmp_ / "programdata").string());
    webguard::CrashLog((tmp_ / "crash.log").string());
  }
  std::filesystem::path fieldJson() const { return tmp_ / "appdata" / "TessaryRovarin" / "field.json"; }

  tessary::testing::TempDir tmp_;
  tessary::testing::ScopedEnv env_;
};

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TESSARY_CONFIG_DIR", (tmp_ / "config").string());
    env_.set("TESSARY_APPDATA", (tmp_ / "appdata").string());
    store::pg::resetManagedForTest();
    std::filesystem::create_directories(data());
    std::lock_guard held(cfgMu());
    cfg().dataDir = dir();
  }
  void TearDown() override {
    std::lock_guard held(cfgMu());
    cfg().dataDir.clear();
  }

  std::filesystem::path data() const { return tmp_ / "data"; }
  std::string dir() const { return data().string(); }
  void put(const std::string& rel, std::string_view bytes) const {
    tessary::testing::writeFile(data() / rel, bytes);
  }
  std::string read(const std::string& rel) const { return tessary::testing::readFile(data() / rel); }

  // One in-process request; actingAs names the technician it acts for (as a signed-in phone).
  static web::Recorder serve(const web::Handler& h, const std::string& method, const std::string& target,
                             const std::string& body = "", const std::string& actingAs = "") {
    web::Request r = web::Request::make(method, target, body);
    if (!actingAs.empty()) r.setValue(kActingNameKey, actingAs);
    return web::serveInProcess(h, r);
  }

 private:
  tessary::testing::TempDir tmp_;
  tessary::testing::ScopedEnv env_;
};

// The field program run as a process with its folders under root (appdata/, config/,
// programdata/) on ports moved by offset; set: more "NAME=value" entries, drop: the test's own
// variables it must not see.
class FieldProgram {
 public:
  static constexpr int kBasePort = 47340;
  FieldProgram(const std::string& program, const std::filesystem::path& root, int offset,
               std::vector<std::string> args, std::vector<std::string> set = {},
               const std::vector<std::string>& drop = {})
      : port_(kBasePort + offset),
        child_(program, std::move(args), withFolders(std::move(set), root, offset), drop) {}

  int port() const { return port_; }
  // Waits until /api/info answers; false when the process ended first or time ran out.
  bool waitReady(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (child_.waitExit(std::chrono::milliseconds(0)) >= 0) return false;
      if (tessary::testing::http(port_, {.target = "/api/info"}).status == 200) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static std::vector<std::string> withFolders(std::vector<std::string> set, const std::filesystem::path& root,
                                              int offset) {
    set.insert(set.begin(), {"TESSARY_PORT_OFFSET=" + std::to_string(offset),
                             "TESSARY_APPDATA=" + (root / "appdata").string(),
                             "TESSARY_CONFIG_DIR=" + (root / "config").string(),
                             "TESSARY_PROGRAMDATA=" + (root / "programdata").string(), "WD_NO_WINDOW=1"});
    return set;
  }

  int port_;
  tessary::testing::Child child_;
};

}  // namespace tessary::field::testing
