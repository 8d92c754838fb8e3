#pragma once
// Test helper: a fake service of the suite in the service table stand-in, whose program notes each
// start in a file beside it, so a test can count how often it was started.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "shared/platform/services.h"

namespace tessary::setup::testkit {

inline void fakeService(const std::filesystem::path& dir, const std::string& name) {
  std::filesystem::path prog = dir / (name + ".sh");
  std::ofstream(prog) << "#!/bin/sh\necho start >> '" << (dir / (name + ".starts")).string() << "'\nexec sleep 60\n";
  std::filesystem::permissions(prog, std::filesystem::perms::owner_all);
  auto scm = platform::ServiceManager::connect();
  ASSERT_TRUE(scm);
  ASSERT_TRUE(scm->create({.name = name, .display = name, .command = {prog.string()}}));
}

inline int starts(const std::filesystem::path& dir, const std::string& name) {
  std::ifstream in(dir / (name + ".starts"));
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

}  // namespace tessary::setup::testkit
