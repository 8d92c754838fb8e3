#include "shared/deskframe/serve.h"

#include <cstdio>
#include <thread>

namespace tessary::deskframe {

int serveToEnd(web::Server& server, web::Server::ListenerId listener, const std::string& program,
               const std::string& where, const std::function<std::string()>& startedLine) {
  if (auto st = server.serve(listener); !st) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), st.error().message().c_str());
    return 1;
  }
  std::printf("%s\n", startedLine().c_str());
  std::fflush(stdout);
  auto ended = server.wait(listener);
  std::fprintf(stderr, "%s: the listener %s stopped%s; the program ends.\n", program.c_str(), where.c_str(),
               ended ? "" : (": " + ended.error().message()).c_str());
  return 1;
}

void afterPause(std::chrono::milliseconds pause, std::function<void()> fn) {
  std::thread([pause, fn = std::move(fn)] {
    std::this_thread::sleep_for(pause);
    fn();
  }).detach();
}

}  // namespace tessary::deskframe
