#pragma once
// nginx as the real limit of serving bytes: a process on a CPU set of the bench's choosing, set up
// as a production site would be (sendfile, open_file_cache, keep-alive without limit), serving the
// files of a folder; stopped when it goes.

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench.h"

extern char** environ;

namespace tessary::bench {

struct Nginx {
  pid_t pid = -1;
  uint16_t port = 0;
  Nginx() = default;
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;
  ~Nginx() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
    }
  }

  // Serves dir/www with `workers` worker processes on cpus (the caller's thread goes back to
  // `back`); `locations` are further location blocks. True once it answers.
  bool start(const std::filesystem::path& dir, const cpu_set_t& cpus, const cpu_set_t& back, int workers,
             const std::string& locations = "") {
    const char* bin = "/usr/sbin/nginx";
    if (!std::filesystem::exists(bin)) return false;
    std::filesystem::create_directories(dir / "www");
    port = freePort();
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
        << "  sendfile on;\n  tcp_nopush on;\n  tcp_nodelay on;\n"
        << "  open_file_cache max=1000 inactive=60s;\n  open_file_cache_valid 60s;\n"
        << "  open_file_cache_min_uses 1;\n  open_file_cache_errors on;\n"
        << "  client_body_temp_path " << d << "/t1;\n  proxy_temp_path " << d << "/t2;\n  fastcgi_temp_path "
        << d << "/t3;\n  uwsgi_temp_path " << d << "/t4;\n  scgi_temp_path " << d << "/t5;\n"
        << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << d << "/www;\n"
        << "    default_type application/json;\n"
        << locations << "  }\n}\n";
    std::string conf = (dir / "nginx.conf").string();
    std::vector<std::string> args = {bin, "-p", d, "-c", conf, "-e", d + "/error.log"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pinThisThread(cpus);  // nginx and its workers inherit the CPUs
    int rc = posix_spawn(&pid, bin, nullptr, nullptr, argv.data(), environ);
    pinThisThread(back);
    if (rc != 0) {
      pid = -1;
      return false;
    }
    for (int i = 0; i < 100; ++i) {
      Conn c(port);
      if (c.ok() && c.ask("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return true;
      if (c.ok() && c.status() > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

}  // namespace tessary::bench
