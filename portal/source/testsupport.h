#pragma once
// Test helpers: the portal program as a process on offset ports, with its own folders under a
// temporary root (appdata/, config/, data/, bin/ first on PATH for stand-in tools).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/http.h"

namespace tessary::portal::testing {

using tessary::testing::Answer;
using tessary::testing::Call;
using tessary::testing::http;

// An offset whose public and setup ports are both free.
int freeOffset();

// Makes root's folders and the portal settings naming root/data as the data folder.
void prepareRoot(const std::filesystem::path& root);

class Portal {
 public:
  // window: leave WD_NO_WINDOW unset, so that opening the setup page runs bin/xdg-open.
  Portal(const std::filesystem::path& root, int offset, std::vector<std::string> args = {"-quiet"},
         bool window = false);
  ~Portal();
  Portal(const Portal&) = delete;
  int publicPort() const { return 47360 + offset_; }
  int setupPort() const { return 47361 + offset_; }
  pid_t pid() const { return child_->pid(); }
  // Waits until /healthz and /setup/status answer; false when the process ended first.
  bool waitReady(std::chrono::milliseconds limit = std::chrono::seconds(20));
  int waitExit(std::chrono::milliseconds limit);
  void stop();
  Answer pub(Call c) const { return http(publicPort(), c); }
  Answer setup(Call c) const { return http(setupPort(), c); }

 private:
  int offset_;
  std::unique_ptr<tessary::testing::Child> child_;
};

}  // namespace tessary::portal::testing
