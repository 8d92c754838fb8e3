#pragma once
// Test helper: a fake service of the suite in the service table stand-in, whose program notes each
// start in a file beside it, so a test can count how often it was started.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// The starts noted so far, once there are atLeast of them (or 30 seconds have passed): a service
// counts as running once its program is started, a moment before the program notes it.
inline int starts(const std::filesystem::path& dir, const std::string& name, int atLeast = 0) {
  auto count = [&] {
    std::ifstream in(dir / (name + ".starts"));
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int n = count();
  while (n < atLeast && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    n = count();
  }
  return n;
}

}  // namespace tessary::setup::testkit
