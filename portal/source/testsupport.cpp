#include "portal/source/testsupport.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace tessary::portal::testing {

namespace fs = std::filesystem;

int freeOffset() { return tessary::testing::freePortAbove(47360, 2) - 47360; }

void prepareRoot(const fs::path& root) {
  for (const char* d : {"appdata/TessaryCustomerPortal", "config", "data/zuriredu/portal", "bin"}) {
    fs::create_directories(root / d);
  }
  std::ofstream(root / "appdata/TessaryCustomerPortal/settings.json")
      << "{\"dataDir\": \"" << (root / "data").string() << "\"}";
}

Portal::Portal(const fs::path& root, int offset, std::vector<std::string> args, bool window)
    : offset_(offset) {
  std::vector<std::string> set = {
      "TESSARY_PORT_OFFSET=" + std::to_string(offset),
      "TESSARY_APPDATA=" + (root / "appdata").string(),
      "TESSARY_CONFIG_DIR=" + (root / "config").string(),
      "TESSARY_PROGRAMDATA=" + (root / "programdata").string(),
      "TESSARY_EXE_PATH=" + std::string(PORTAL_PROGRAM),
  };
  const char* path = ::getenv("PATH");
  set.push_back("PATH=" + (root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  if (!window) set.push_back("WD_NO_WINDOW=1");
  child_ = std::make_unique<tessary::testing::Child>(PORTAL_PROGRAM, std::move(args), std::move(set),
                                                     std::vector<std::string>{"WD_NO_WINDOW"});
}

Portal::~Portal() = default;

int Portal::waitExit(std::chrono::milliseconds limit) { return child_->waitExit(limit); }
void Portal::stop() { child_->stop(); }

bool Portal::waitReady(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (waitExit(std::chrono::milliseconds(0)) >= 0) return false;
    if (pub({.target = "/healthz"}).status == 200 && setup({.target = "/setup/status"}).status == 200)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace tessary::portal::testing
