/*
 * Carries a desk program from taking its port to the end of its listener. listenDesk makes the
 * server and gets a listener, the caller then fills the handler behind chain, and serveDesk serves
 * through serveToEnd. The handler must be set before serveDesk, because each request goes to
 * whatever chain holds at that moment.
 */
#include "shared/deskframe/serve.h"

#include <cstdio>
#include <thread>

#include "shared/deskframe/state.h"

namespace tessary::deskframe {

int serveToEnd(web::Server& server, web::Server::ListenerId listener, const std::string& program,
               const std::string& where, const std::function<std::string()>& startedLine) {
  if (auto st = server.serve(listener); !st) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), st.error().message().c_str());
    return 1;
  }
  std::printf("%s\n", startedLine().c_str());
  // Output to a pipe or file is usually buffered, and the wait below can last as long as the
  // program, so the line is pushed out now.
  std::fflush(stdout);
  auto ended = server.wait(listener);
  std::fprintf(stderr, "%s: the listener %s stopped%s; the program ends.\n", program.c_str(), where.c_str(),
               ended ? "" : (": " + ended.error().message()).c_str());
  return 1;
}

std::optional<DeskStart> listenDesk(int port, const web::ServerOptions& opts, const HandOver& handOver) {
  DeskStart s;
  s.chain = std::make_shared<web::Handler>();
  // The lambda shares ownership of chain, so the handler lives as long as the server needs it and
  // can still be assigned through DeskStart.
  s.server = std::make_unique<web::Server>(
      [chain = s.chain](web::ResponseWriter& w, web::Request& r) { (*chain)(w, r); }, opts);
  s.address = "127.0.0.1:" + std::to_string(port);
  if (auto id = s.server->listen(s.address)) {
    s.listener = *id;
  } else if (auto given = handOver(*s.server, s.address)) {
    s.listener = *given;
  } else {
    return std::nullopt;
  }
  return s;
}

int serveDesk(DeskStart& s, const std::string& program, const std::string& version,
              const std::function<std::string()>& pageURL, const std::function<void(const std::string&)>& openWindow,
              bool window) {
  // Both functions are captured by copy because the detached thread may still run them after this
  // call has returned.
  if (window) afterPause(std::chrono::milliseconds(200), [pageURL, openWindow] { openWindow(pageURL()); });
  return serveToEnd(*s.server, s.listener, program, "on " + s.address, [&] {
    return program + " " + version + " on " + pageURL() + ", data folder " + dataDir();
  });
}

void afterPause(std::chrono::milliseconds pause, std::function<void()> fn) {
  std::thread([pause, fn = std::move(fn)] {
    std::this_thread::sleep_for(pause);
    fn();
  }).detach();
}

}  // namespace tessary::deskframe
