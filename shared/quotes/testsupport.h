/*
 * Gives each test its own folder and helpers that read and write files in it by relative path.
 * SetUp must have run before slurp or put, which build on root_.
 */
#pragma once
// A scratch data folder per test, and a number claim that counts up from 1000 for year 25.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/quotes/quote.h"
#include "tests/support/tempdir.h"

namespace tessary::quotes::testing {

namespace fs = std::filesystem;

class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    ASSERT_FALSE(root_.empty());
    dir_ = root_.string();
  }

  ClaimNo claim() {
    // The returned function keeps a pointer to the fixture and must not outlive it. Taken numbers
    // are skipped: if 25-1000 is taken, it returns 25-1001 and next_ stands at 1002.
    return [this](const std::string&,
                  const std::function<bool(const std::string&)>& taken) -> Result<std::string> {
      std::string no;
      do no = "25-" + std::to_string(next_++);
      while (taken && taken(no));
      return no;
    };
  }
  static json::Value parsed(std::string_view text) { return json::parse(text).value(); }
  // A file that isn't there reads as empty text.
  std::string slurp(const fs::path& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put(const fs::path& rel, std::string_view text) const {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }

  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::string dir_;
  int next_ = 1000;
};

}  // namespace tessary::quotes::testing
