#pragma once
// Tests of the office's record routes: the program as a process on offset ports with a temporary
// data folder, signed in as the first-start admin.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;

namespace fs = std::filesystem;

inline json::Value parsed(const std::string& body) {
  auto v = json::parse(body);
  return v ? *v : json::Value();
}

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    ASSERT_FALSE(root_.empty());
    prepareRoot(root_);
    offset_ = freePortAbove(47322) - 47322;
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

}  // namespace tessary::zuriredu::testing
