/*
 * Runs the portal program as a child process for tests, on shifted ports and with its own folders
 * under a root. A test first calls freeOffset and prepareRoot, then builds a Portal, which spawns
 * the child at once, and waits with waitReady until both ports answer. pid_ ties the methods
 * together: it is -1 when there is no child left to wait for, and status_ then holds the recorded
 * result. The destructor goes through stop, so a child doesn't outlive its Portal object.
 */
#include "portal/source/testportal.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

extern char** environ;

namespace tessary::portal::testing {

namespace fs = std::filesystem;

namespace {

// Tries a bind on the loopback address and closes the socket again, so the answer holds for that
// moment only.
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
  // The port after p must be free too: with p = 47400 the offset is 40 and 47401 is tried as well.
  for (int i = 0; i < 100; ++i) {
    int p = tessary::testing::freePortAbove(47361);
    if (p + 1 <= 65535 && portFree(p + 1)) return p - 47360;
  }
  // After 100 failed tries the process id spreads the offsets over 14000 to 14999: process 12345
  // gets 14345.
  return 14000 + ::getpid() % 1000;
}

void prepareRoot(const fs::path& root) {
  for (const char* d : {"appdata/TessaryCustomerPortal", "config", "data/zuriredu/portal", "bin"}) {
    fs::create_directories(root / d);
  }
  // The temporary stream closes at the end of the statement, so the settings are on disk before a
  // portal can start.
  std::ofstream(root / "appdata/TessaryCustomerPortal/settings.json")
      << "{\"dataDir\": \"" << (root / "data").string() << "\"}";
}

Portal::Portal(const fs::path& root, int offset, std::vector<std::string> args, bool window)
    : offset_(offset) {
  std::vector<std::string> env = {
      "TESSARY_PORT_OFFSET=" + std::to_string(offset),
      "TESSARY_APPDATA=" + (root / "appdata").string(),
      "TESSARY_CONFIG_DIR=" + (root / "config").string(),
      "TESSARY_PROGRAMDATA=" + (root / "programdata").string(),
      "TESSARY_EXE_PATH=" + std::string(PORTAL_PROGRAM),
  };
  const char* path = ::getenv("PATH");
  env.push_back("PATH=" + (root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  if (!window) env.push_back("WD_NO_WINDOW=1");
  // The rest of the test's environment is passed on, except names already set above. WD_NO_WINDOW
  // is dropped even when inherited, or window = true would have no effect.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv = *e;
    std::string_view name = kv.substr(0, kv.find('='));
    bool ours = std::any_of(env.begin(), env.end(), [&](const std::string& s) {
      return std::string_view(s).substr(0, s.find('=')) == name;
    });
    if (!ours && name != "WD_NO_WINDOW") env.emplace_back(kv);
  }
  // envp points into the strings of env, so env must not grow or change from here on. The same
  // goes for argv and args.
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = PORTAL_PROGRAM;
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The child gets none of the test's sockets (a stand-in's listener would keep its port taken).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A failed spawn leaves pid_ at -1, which makes waitExit return at once and stop do nothing.
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Portal::~Portal() { stop(); }

int Portal::waitExit(std::chrono::milliseconds limit) {
  if (pid_ < 0) return status_;
  auto until = std::chrono::steady_clock::now() + limit;
  // The check comes before the clock, so a limit of zero still looks once; waitReady polls that
  // way.
  do {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      // A child ended by a signal gives 128 plus its number: SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  // -1 means still running at the limit; a recorded exit is 0 or more.
  return -1;
}

bool Portal::waitReady(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    // A portal that has already exited can't become ready, so the wait ends early.
    if (waitExit(std::chrono::milliseconds(0)) >= 0) return false;
    if (pub({.target = "/healthz"}).status == 200 && setup({.target = "/setup/status"}).status == 200)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Portal::stop() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  // Five seconds to end by itself, then SIGKILL; the second wait reaps the child so that no zombie
  // stays behind.
  if (waitExit(std::chrono::seconds(5)) < 0) {
    ::kill(pid_, SIGKILL);
    waitExit(std::chrono::seconds(5));
  }
}

}  // namespace tessary::portal::testing
