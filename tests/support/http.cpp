#include "tests/support/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdio>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/conn.h"

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

Answer http(int port, const Call& call) {
  Answer a;
  Conn c(static_cast<uint16_t>(port));
  std::string host = call.host.empty() ? "127.0.0.1:" + std::to_string(port) : call.host;
  std::string req =
      call.method + " " + call.target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
  for (const auto& [k, v] : call.headers) req += k + ": " + v + "\r\n";
  if (!call.body.empty() || call.method == "POST" || call.method == "PUT") {
    req += "Content-Length: " + std::to_string(call.body.size()) + "\r\n";
  }
  req += "\r\n" + call.body;
  auto raw = c.roundTrip(req, call.method == "HEAD", static_cast<int>(call.timeout.count()));
  if (!raw) return a;
  a.status = raw->status;
  for (const auto& [k, v] : raw->headers) a.headers[lower(k)] = v;
  a.body = std::move(raw->body);
  return a;
}

bool claimPorts(int port, int span) {
  // A port is claimed by binding the abstract socket named after it: the name is one per machine,
  // taken atomically, and let go by the kernel when the claiming process ends, however it ends.
  static std::mutex mu;
  static std::vector<int> held;  // kept open for the rest of the process
  std::vector<int> fds;
  for (int i = 0; i < span; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = kPortClaimPrefix + std::to_string(port + i);
    std::copy(name.begin(), name.end(), addr.sun_path + 1);  // sun_path[0] = 0: the abstract namespace
    // The whole address, zeros after the name: the very name the browser tests' claims (Node's
    // abstract sockets) bind, so that the two kinds of test exclude each other.
    auto len = static_cast<socklen_t>(sizeof addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      if (fd >= 0) ::close(fd);
      for (int f : fds) ::close(f);
      return false;
    }
    fds.push_back(fd);
  }
  std::lock_guard lock(mu);
  held.insert(held.end(), fds.begin(), fds.end());
  return true;
}

int freePortAbove(int base, int span) {
  // Above the kernel's range of outgoing ports (32768-60999 here), so the client connections of a
  // busy test run never take the port between this pick and the program's listen.
  std::random_device seed;
  std::mt19937 pick(seed());
  // A program's other listeners (secure, set-up, mobile) lie within nine ports above its first,
  // whether or not the caller counted them in span: the whole window is claimed, so that another
  // test's program can't be started on one of them. Windows sit on whole tens, so they never
  // overlap and every free one is found by going round the range once.
  const int window = (std::max(span, 1) + 9) / 10 * 10;
  int low = std::max(base + 1, 61000);
  low = (low + 9) / 10 * 10;
  if (low > 65000 - window) low = 61000;  // a base at the top leaves the whole range
  const int slots = (65000 - window - low) / 10 + 1;
  const int first = std::uniform_int_distribution<int>(0, slots - 1)(pick);
  auto isFree = [](int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return free;
  };
  // Every window taken (a busy run): the claims of tests that end are let go, so go round again.
  for (int round = 0; round < 300; ++round) {
    for (int n = 0; n < slots; ++n) {
      int port = low + (first + n) % slots * 10;
      bool free = true;
      for (int i = 0; i < window && free; ++i) free = isFree(port + i);
      if (free && claimPorts(port, window)) return port;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return base + 1000 + ::getpid() % 10000;
}

std::string withPort(std::string_view text, int base) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t at = text.find("{port", i);
    size_t end = at == std::string_view::npos ? at : text.find('}', at);
    if (end == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, at - i));
    std::string_view shift = text.substr(at + 5, end - at - 5);  // "", "+N" or "-N"
    int n = shift.size() > 1 ? std::atoi(std::string(shift.substr(1)).c_str()) : 0;
    out += std::to_string(shift.starts_with('-') ? base - n : base + n);
    i = end + 1;
  }
  return out;
}

int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

void prepareRoot(const fs::path& root) {
  fs::create_directories(root / "appdata/TessaryZuriredu");
  fs::create_directories(root / "config");
  fs::create_directories(root / "data/systems");
  std::ofstream(root / "appdata/TessaryZuriredu/settings.json")
      << "{\"dataDir\": \"" << (root / "data").string() << "\"}";
}

}  // namespace tessary::testing
