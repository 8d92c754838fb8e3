#include "shared/cmd/tessarysetup/handoff.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/text.h"
#include "shared/platform/process.h"
#include "shared/platform/window.h"
#include "shared/updates/updates.h"
#include "shared/web/client.h"

namespace tessary::setup {
namespace {

std::string cleanLower(const std::filesystem::path& p) {
  std::error_code ec;
  auto c = std::filesystem::weakly_canonical(p, ec);
  std::string s = (ec ? p.lexically_normal() : c).string();
  std::ranges::transform(s, s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

std::filesystem::path installedSetup() { return std::filesystem::path(installDir()) / kProgramName; }

}  // namespace

std::string selfPath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string installedSetupVersion(std::chrono::milliseconds limit) {
  auto p = installedSetup();
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return "";
  if (cleanLower(selfPath()) == cleanLower(p)) return "";
  // run() kills the child's whole process group when it runs over the limit.
  auto res = platform::run({p.string(), "-version"}, {.timeout = limit, .maxOutput = 4096});
  if (!res || !res->success()) return "";
  return std::string(text::trimAscii(res->out));
}

bool handOff(const std::vector<std::string>& args, const std::string& startedAs) {
  std::string installed = installedSetupVersion();
  if (installed.empty() || !updates::Newer(installed, kVersion)) return false;
  logLine("Setup " + std::string(kVersion) + " opened from " + startedAs + " - the installed Setup " +
          installed + " is newer, it opens instead");
  std::vector<std::string> argv{installedSetup().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return platform::start(argv).has_value();
}

std::optional<web::Server::ListenerId> takePort(web::Server& server, int tries,
                                                std::chrono::milliseconds pause) {
  std::string address = "127.0.0.1:" + std::to_string(pagePort());
  if (auto id = server.listen(address)) return *id;
  web::Client client;
  web::Client::Request req;
  req.method = "POST";
  req.url = pageURL() + "api/quit";
  req.body = "{}";
  req.headers.set("X-WDL", "1");
  req.headers.set("Content-Type", "application/json");
  req.timeout = std::chrono::seconds(3);
  if (!client.send(req)) return std::nullopt;
  for (int i = 0; i < tries; ++i) {
    if (auto id = server.listen(address)) return *id;
    std::this_thread::sleep_for(pause);
  }
  return std::nullopt;
}

bool elevated() { return ::geteuid() == 0; }

Status relaunchElevated() { return failMsg("administrator rights can't be asked for on this system"); }

void openWindow(const std::string& url) { (void)platform::openAppWindow(url); }

}  // namespace tessary::setup
