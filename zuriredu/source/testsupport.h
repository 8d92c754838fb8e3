#pragma once
// Tests of the office's record routes: the program as a process on offset ports with a temporary
// data folder, signed in as the first-start admin.

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "shared/core/timetext.h"
#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;

namespace fs = std::filesystem;

// A plain-text answer without its line break.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The body of a settings document's save.
inline std::string putBody(const std::string& rev, const std::string& data) {
  return R"({"rev":")" + rev + R"(","data":)" + data + "}";
}

inline json::Value parsed(const std::string& body) {
  auto v = json::parse(body);
  return v ? *v : json::Value();
}

// The mail sender's status file in the outbox box, written `ago` before now.
inline void writeSenderStatus(const fs::path& box, std::chrono::seconds ago, bool ready = true, const std::string& problem = "",
                              const std::string& respondUrl = "") {
  json::Value s = json::Value::newObject();
  s.set("at", timefmt::rfc3339Local(std::chrono::system_clock::now() - ago));
  s.set("ready", ready);
  s.set("from", "office@shop.test");
  s.set("version", "1.96");
  if (!problem.empty()) s.set("problem", problem);
  if (!respondUrl.empty()) s.set("respondUrl", respondUrl);
  replaceFile(box / "status.json", json::encode(s));
}

// Every file of the outbox box but the sender's status file.
inline std::set<std::string> outboxFiles(const fs::path& box) {
  std::set<std::string> out;
  if (!fs::exists(box)) return out;
  for (const auto& e : fs::directory_iterator(box))
    if (e.path().filename() != "status.json") out.insert(e.path().filename().string());
  return out;
}

// The local wall time minutes ago, as the office enters a punch ("YYYY-MM-DDTHH:MM").
inline std::string minutesAgo(int m) {
  std::time_t t = std::time(nullptr) - m * 60;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &tm);
  return buf;
}

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    ASSERT_FALSE(root_.empty());
    prepareRoot(root_);
    offset_ = freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch;
  }
  void TearDown() override { program_.reset(); }
  Program& start() {
    program_ = std::make_unique<Program>(root_, offset_);
    EXPECT_TRUE(program_->waitReady());
    EXPECT_TRUE(program_->signIn());
    return *program_;
  }
  fs::path data() const { return root_ / "data"; }

  tessary::testing::TempDir tmp_;
  fs::path root_;
  int offset_ = 0;
  std::unique_ptr<Program> program_;
};

// The program already running and signed in when the test starts.
class SignedInTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    ASSERT_FALSE(HasFailure());
    start();
    ASSERT_FALSE(HasFailure()) << "the program did not start or sign in";
  }
  Answer post(const std::string& target, const std::string& body) const {
    return program_->send("POST", target, body);
  }
  // A second copy of the program with a root of its own that uses this one's data folder, signed
  // in; null when it did not start.
  std::unique_ptr<Program> startSecond() const {
    const fs::path root2 = root_ / "second";
    prepareRoot(root2);
    std::ofstream(root2 / "appdata/TessaryZuriredu/settings.json")
        << "{\"dataDir\": \"" << data().string() << "\"}";
    auto second =
        std::make_unique<Program>(root2, freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch);
    if (!second->waitReady() || !second->signIn()) return nullptr;
    return second;
  }
};

}  // namespace tessary::zuriredu::testing
