/*
 * Keeps the time of the last heartbeat and ends the process when it grows too old or when a quit
 * is posted. Request threads write that time and the watchdog thread reads it, both under one
 * mutex. Both exits skip destructors, so they flush the C streams first.
 */
#include "masterkey/source/process.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "shared/json/json.h"

namespace tessary::masterkey {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex heartbeatMu;
Clock::time_point lastHeartbeat = Clock::now();  // the start counts as the first heartbeat

constexpr std::string_view kOK = R"({"ok":true})";
}  // namespace

void handleHeartbeat(web::ResponseWriter& w, web::Request&) {
  {
    std::lock_guard lock(heartbeatMu);
    lastHeartbeat = Clock::now();
  }
  jsonOutBare(w, 200, kOK);
}

void handleInfo(web::ResponseWriter& w, web::Request&) {
  json::Writer out;
  out.beginObject().member("dataDir", dataDir()).member("version", kVersion).endObject();
  jsonOutBare(w, 200, out.str());
}

void handleQuit(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  jsonOutBare(w, 200, kOK);
  // The answer is sent before the exit is set going, and the detached thread leaves it 300 ms to
  // arrive.
  w.flush();
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::fflush(nullptr);
    std::_Exit(0);
  }).detach();
}

WatchdogTimes watchdogTimes() {
  WatchdogTimes t;
  if (const char* v = std::getenv("TESSARY_HEARTBEAT_LIMIT_MS"); v != nullptr && *v != '\0') {
    long ms = std::strtol(v, nullptr, 10);
    // Text that isn't a number reads as 0, so it keeps the defaults, as a negative value does.
    if (ms > 0) {
      t.limit = std::chrono::milliseconds(ms);
      // 3000 gives a check every 750 ms; 1 to 3 would give 0, so 1 ms is the least.
      t.check = std::chrono::milliseconds(std::max(1L, ms / 4));
    }
  }
  return t;
}

void startWatchdog(WatchdogTimes t) {
  std::thread([t] {
    for (;;) {
      std::this_thread::sleep_for(t.check);
      Clock::duration quiet;
      {
        std::lock_guard lock(heartbeatMu);
        quiet = Clock::now() - lastHeartbeat;
      }
      if (quiet > t.limit) {
        std::fflush(nullptr);
        std::_Exit(0);
      }
    }
  }).detach();
}

}  // namespace tessary::masterkey
