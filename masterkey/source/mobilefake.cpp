// A stand-in phone companion for the tests of the key shop build that carries one. It writes what
// it was started with, and every call it gets, as lines to the file named by FAKE_MOBILE_LOG:
//   start <working folder> <arguments...>
//   <METHOD> <path> <body>
// With -install-service or -remove-service it prints a line on each output stream and ends with
// the exit code in FAKE_MOBILE_EXIT (0 when unset). With --background it answers on
// 127.0.0.1:47330 + the port offset as the companion does, until asked to quit, and never longer
// than two minutes so that a test that fails can't leave it behind.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "shared/json/json.h"
#include "shared/web/port.h"
#include "shared/web/server.h"

namespace {

std::mutex gMu;
std::condition_variable gQuit;
bool gQuitAsked = false;
bool gAutostart = false;

void note(const std::string& line) {
  const char* log = std::getenv("FAKE_MOBILE_LOG");
  if (log == nullptr || *log == '\0') return;
  std::lock_guard lock(gMu);
  std::ofstream(log, std::ios::app) << line << "\n";
}

void serve(tessary::web::ResponseWriter& w, tessary::web::Request& r) {
  std::string body = r.readAll().value_or("");
  if (r.path != "/api/info") note(r.method + " " + r.path + " " + body);
  w.header().set("Content-Type", "application/json");
  if (r.path == "/api/info") return (void)w.write(R"({"version":"1.61"})");
  std::lock_guard lock(gMu);
  if (r.path == "/admin/api/status") {
    return (void)w.write(std::string(R"({"autostart":)") + (gAutostart ? "true" : "false") +
                         R"(,"autostartSupported":true})");
  }
  if (r.path == "/admin/api/autostart") {
    auto v = tessary::json::parse(body);
    if (v && (*v)["on"].isBool()) gAutostart = (*v)["on"].asBool();
  }
  if (r.path == "/admin/api/quit") {
    gQuitAsked = true;
    gQuit.notify_all();
  }
  (void)w.write("{}");
}

}  // namespace

int main(int argc, char** argv) {
  std::string line = "start " + std::filesystem::current_path().string();
  bool background = false;
  std::string service;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    line += " " + a;
    background = background || a == "--background";
    if (a == "-install-service" || a == "-remove-service") service = a;
  }
  note(line);
  if (!service.empty()) {
    std::printf("fake companion ran %s\n", service.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "fake companion note\n");
    const char* code = std::getenv("FAKE_MOBILE_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
  }
  if (!background) return 0;
  tessary::web::Server server(serve);
  auto id = server.listen("127.0.0.1:" + std::to_string(tessary::web::port(47330)));
  if (!id || !server.serve(*id)) {
    note("listen failed");
    return 1;
  }
  std::unique_lock lock(gMu);
  gQuit.wait_for(lock, std::chrono::minutes(2), [] { return gQuitAsked; });
  lock.unlock();
  server.shutdown(std::chrono::milliseconds(500));
  return 0;
}
