// Requests per second for a small JSON answer and a 200 KiB static file, from our server and from
// nginx (started here on a free loopback port with a throw-away configuration), printed as ratios.
// A simple keep-alive client with several connections drives both. Runs for about 10 seconds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shared/web/router.h"
#include "shared/web/server.h"
#include "shared/web/static.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kConnections = 16;
constexpr auto kWarmup = 300ms;
constexpr auto kMeasure = 2s;
const std::string kJson = R"({"ok":true,"rev":"1718000000000000000-2048","items":[1,2,3],"tech":"Sam"})";

int connectTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One answer with a Content-Length; false on any surprise.
bool readAnswer(int fd, std::string& buf) {
  size_t end;
  while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
    char tmp[65536];
    ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf.append(tmp, static_cast<size_t>(n));
  }
  if (buf.compare(9, 3, "200") != 0) return false;
  size_t cl = buf.find("Content-Length: ");
  if (cl == std::string::npos || cl > end) cl = buf.find("content-length: ");
  if (cl == std::string::npos || cl > end) return false;
  size_t len = std::strtoul(buf.c_str() + cl + 16, nullptr, 10);
  size_t total = end + 4 + len;
  while (buf.size() < total) {
    char tmp[262144];
    ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf.append(tmp, static_cast<size_t>(n));
  }
  buf.erase(0, total);
  return true;
}

// Requests per second over kConnections keep-alive connections.
double measure(uint16_t port, const std::string& path) {
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::atomic<bool> counting{false}, stop{false};
  std::atomic<long> count{0}, errors{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < kConnections; ++i) {
    ts.emplace_back([&] {
      int fd = connectTo(port);
      if (fd < 0) {
        ++errors;
        return;
      }
      std::string buf;
      while (!stop) {
        if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()) ||
            !readAnswer(fd, buf)) {
          ++errors;
          break;
        }
        if (counting) ++count;
      }
      ::close(fd);
    });
  }
  std::this_thread::sleep_for(kWarmup);
  counting = true;
  auto start = Clock::now();
  std::this_thread::sleep_for(kMeasure);
  counting = false;
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  for (auto& t : ts) t.join();
  if (errors) std::fprintf(stderr, "  %ld connection errors on %s\n", errors.load(), path.c_str());
  return static_cast<double>(count) / secs;
}

uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct Nginx {
  pid_t pid = -1;
  uint16_t port = 0;
  ~Nginx() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
    }
  }
};

bool startNginx(Nginx& n, const fs::path& dir, unsigned workers) {
  const char* bin = fs::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : nullptr;
  if (!bin) return false;
  n.port = freePort();
  std::string user;
  if (::geteuid() == 0) {  // as root the workers would switch to "nobody", who can't read the temp folder
    if (passwd* pw = ::getpwuid(::geteuid())) user = std::string("user ") + pw->pw_name + ";\n";
  }
  std::string d = dir.string();
  std::ofstream(dir / "nginx.conf")
      << user << "daemon off;\nmaster_process on;\nworker_processes " << workers << ";\npid " << d
      << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
      << "events { worker_connections 1024; }\n"
      << "http {\n  access_log off;\n  keepalive_requests 100000000;\n"
      << "  client_body_temp_path " << d << "/t1;\n  proxy_temp_path " << d << "/t2;\n  fastcgi_temp_path "
      << d << "/t3;\n  uwsgi_temp_path " << d << "/t4;\n  scgi_temp_path " << d << "/t5;\n"
      << "  server {\n    listen 127.0.0.1:" << n.port << ";\n    root " << d
      << "/www;\n    location = /api/small { default_type application/json; alias " << d
      << "/www/small.json; }\n  }\n}\n";
  std::string conf = (dir / "nginx.conf").string();
  std::vector<std::string> args = {bin, "-p", d, "-c", conf, "-e", d + "/error.log"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&n.pid, bin, nullptr, nullptr, argv.data(), environ) != 0) {
    n.pid = -1;
    return false;
  }
  for (int i = 0; i < 100; ++i) {
    if (int fd = connectTo(n.port); fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace

int main() {
  using namespace tessary::web;
  const unsigned threads = 4;
  std::string big(200 * 1024, '\0');
  std::mt19937 rng(7);
  for (char& c : big) c = static_cast<char>(rng());

  fs::path dir = fs::temp_directory_path() / ("bench-http-" + std::to_string(::getpid()));
  fs::create_directories(dir / "www" / "api");
  std::ofstream(dir / "www" / "big.bin", std::ios::binary) << big;
  std::ofstream(dir / "www" / "small.json", std::ios::binary) << kJson;

  FileSet files;
  files.add("/big.bin", big, false);
  Router mux;
  mux.handle("/api/small", [](ResponseWriter& w, Request&) {
    w.header().set("Content-Type", "application/json");
    (void)w.write(kJson);
  });
  mux.handle("/", fileServer(files.set()));
  ServerOptions o;
  o.ioThreads = threads;
  Server srv(mux.handler(), o);
  auto id = srv.listen("127.0.0.1:0");
  if (!id || !srv.serve(*id)) {
    std::fprintf(stderr, "bench_http: cannot listen\n");
    return 1;
  }
  uint16_t ours = srv.port(*id);

  double oursJson = measure(ours, "/api/small");
  double oursFile = measure(ours, "/big.bin");

  double nginxJson = 0, nginxFile = 0;
  {
    Nginx n;
    if (startNginx(n, dir, threads)) {
      nginxJson = measure(n.port, "/api/small");
      nginxFile = measure(n.port, "/big.bin");
    } else {
      std::fprintf(stderr, "bench_http: nginx did not start (see %s/error.log)\n", dir.c_str());
    }
  }
  srv.close();
  fs::remove_all(dir);

  std::printf("%d keep-alive connections, %u server threads / nginx workers, %.1f s per run\n", kConnections,
              threads, std::chrono::duration<double>(kMeasure).count());
  std::printf("%-28s %14s %14s %8s\n", "answer", "ours req/s", "nginx req/s", "ratio");
  auto row = [](const char* name, double a, double b) {
    std::printf("%-28s %14.0f %14.0f %8.2f\n", name, a, b, b > 0 ? a / b : 0.0);
  };
  row("small JSON (/api/small)", oursJson, nginxJson);
  row("200 KiB static (/big.bin)", oursFile, nginxFile);
  return 0;
}
