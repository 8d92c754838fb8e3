/*
 * Answers the heartbeat, info and quit requests and ends the process once it has been idle too
 * long. The heartbeat handler and the watching thread share one steady-clock time under a mutex: a
 * beat moves it forward, the thread measures from it. Both exits flush the C streams and then skip
 * destructors and exit handlers.
 */
#include "zuriredu/source/housekeeping.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "shared/json/json.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/remote.h"

namespace tessary::zuriredu {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex heartbeatMu;
Clock::time_point lastHeartbeat = Clock::now();  // program start counts as the first beat

constexpr std::string_view kOK = R"({"ok":true})";

std::string envOr(const char* name, const char* fallback = nullptr) {
  const char* v = std::getenv(name);
  // With a fallback, an empty variable counts as unset: an empty USERNAME gives way to USER.
  if ((v == nullptr || *v == '\0') && fallback != nullptr) v = std::getenv(fallback);
  return v == nullptr ? std::string() : std::string(v);
}

std::string hostName() {
  char buf[256] = {};
  // One byte is held back so the zeroed buffer stays terminated.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

void exitSoon() {
  std::thread([] {
    // Gives the answer to the quit request time to leave first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::fflush(nullptr);
    std::_Exit(0);
  }).detach();
}

}  // namespace

void handleHeartbeat(web::ResponseWriter& w, web::Request&) {
  {
    std::lock_guard lock(heartbeatMu);
    lastHeartbeat = Clock::now();
  }
  w.writeHeader(200);
  (void)w.write(kOK);
}

void handleInfo(web::ResponseWriter& w, web::Request& r) {
  json::Writer out;
  out.beginObject()
      .member("dataDir", dataDir())
      .member("version", kVersion)
      .member("base", kBaseVersion)
      .member("user", envOr("USERNAME", "USER"))
      .member("computer", hostName())
      .member("remote", r.tls)
      .member("remoteOn", remoteOn())
      .member("service", runningAsService())
      .endObject();
  w.writeHeader(200);
  (void)w.write(out.str() + "\n");
}

void handleQuit(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  w.writeHeader(200);
  (void)w.write(kOK);
  w.flush();
  // A service answers ok but keeps running.
  if (!runningAsService()) exitSoon();
}

void startIdleWatch() {
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      Clock::duration idle;
      {
        std::lock_guard lock(heartbeatMu);
        idle = Clock::now() - lastHeartbeat;
      }
      // The check runs every 5 seconds, so the exit comes shortly after the 600 are over, not
      // exactly on them.
      if (idle > std::chrono::seconds(600) && envOr("WD_NO_IDLE_EXIT").empty() && !remoteOn() &&
          !runningAsService()) {
        std::fflush(nullptr);
        std::_Exit(0);
      }
    }
  }).detach();
}

}  // namespace tessary::zuriredu
