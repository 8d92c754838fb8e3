#include "portal/source/testsupport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>


namespace tessary::portal::testing {

namespace fs = std::filesystem;

namespace {

bool portFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return free;
}

}  // namespace

int freeOffset() {
  for (int i = 0; i < 100; ++i) {
    int p = tessary::testing::freePortAbove(47361);
    if (p + 1 <= 65535 && portFree(p + 1)) return p - 47360;
  }
  return 14000 + ::getpid() % 1000;
}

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
