#pragma once
// Tests of handlers that read the office data folder: a temporary folder set as the field
// program's data folder (no shop database on this computer), and in-process requests.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/signin.h"
#include "shared/operators/opstore.h"
#include "shared/store/pg/managed.h"
#include "shared/web/recorder.h"
#include "shared/webguard/webguard.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/inprocess.h"
#include "tests/support/program.h"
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

// An operators-file part with this PIN, switched on.
inline operators::Part pinPart(const std::string& pin) {
  operators::Part p;
  p.on = true;
  p.salt = "s-" + pin;
  p.hash = operators::opHash(pin, p.salt);
  p.set = "2026-01-01T00:00:00Z";
  return p;
}

inline operators::Operator person(const std::string& id, const std::string& name) {
  operators::Operator o;
  o.id = id;
  o.name = name;
  return o;
}

// Ann Lee (PIN 246810, with her own address), alone in the data folder's operators file: the
// technician the mail tests sign in as.
inline void writeAnnWithMail(const std::filesystem::path& dataDir) {
  operators::OpFile ops;
  operators::Operator ann = person("ann", "Ann Lee");
  ann.email = "ann@acme.test";
  ann.rv = pinPart("246810");
  ops.users.push_back(ann);
  tessary::testing::writeFile(dataDir / "zuriredu/operators.json", operators::encodeFile(ops));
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
    return tessary::testing::callInProcess(h, method, target, body, [&](web::Request& r) {
      if (!actingAs.empty()) r.setValue(kActingNameKey, actingAs);
    });
  }

 private:
  tessary::testing::TempDir tmp_;
  tessary::testing::ScopedEnv env_;
};

// The field program under test with its folders under root on ports moved by offset; set: more
// "NAME=value" entries, drop: the test's own variables it must not see.
class FieldProgram : public tessary::testing::ProgramUnderTest {
 public:
  static constexpr int kBasePort = kDefaultPort;
  FieldProgram(const std::string& program, const std::filesystem::path& root, int offset,
               std::vector<std::string> args, std::vector<std::string> set = {},
               std::vector<std::string> drop = {})
      : ProgramUnderTest(root, offset,
                         {.binary = program,
                          .basePort = kBasePort,
                          .args = std::move(args),
                          .set = std::move(set),
                          .drop = std::move(drop)}) {}
};

// A technician of the operators file who signs in on the phones with the PIN, with these feature
// switches.
inline operators::Operator phoneTech(const std::string& id, const std::string& name, const std::string& pin,
                                     const std::map<std::string, bool>& feat) {
  operators::Operator op;
  op.id = id;
  op.name = name;
  op.rv.emplace();
  op.rv->on = true;
  op.rv->salt = "salt-" + id;
  op.rv->hash = operators::opHash(pin, op.rv->salt);
  for (const auto& [key, on] : feat) op.rv->feat[key] = on;
  return op;
}

// A phone's request with its session cookie and the X-WDL header.
inline tessary::testing::Answer phoneSend(int port, const std::string& cookie, const std::string& method,
                                          const std::string& target, const std::string& body = "") {
  return tessary::testing::http(
      port, {.method = method, .target = target, .headers = {{"Cookie", cookie}, {"X-WDL", "1"}}, .body = body});
}

// Signs the technician in on the field program at port with the PIN, as a phone does; gives the
// session cookie ("name=value"), "" when refused.
inline std::string phoneSignIn(int port, const std::string& tech, const std::string& pin) {
  tessary::testing::Answer in = tessary::testing::http(
      port, {.method = "POST",
             .target = "/api/login",
             .headers = {{"X-WDL", "1"}},
             .body = R"({"tech":")" + tech + R"(","pin":")" + pin + R"("})"});
  if (in.status != 200) return "";
  std::string set = in.header("set-cookie");
  return set.substr(0, set.find(';'));
}

}  // namespace tessary::field::testing
