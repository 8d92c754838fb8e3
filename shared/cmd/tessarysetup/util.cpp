#include "shared/cmd/tessarysetup/util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "embedded/setup_web.h"
#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/install.h"
#include "shared/cmd/tessarysetup/pgdownload.h"
#include "shared/cmd/tessarysetup/serverapi.h"
#include "shared/cmd/tessarysetup/services.h"
#include "shared/cmd/tessarysetup/tailscale.h"
#include "shared/cmd/tessarysetup/updater.h"
#include "shared/platform/tailscale.h"
#include "shared/store/pg/config.h"
#include "shared/thispc/thispc.h"
#include "shared/updates/updates.h"
#include "shared/web/jsonio.h"
#include "shared/web/port.h"
#include "shared/web/router.h"
#include "shared/web/static.h"

namespace tessary::setup {
namespace {

struct FlagDef {
  const char* name;
  bool isSwitch;
  const char* help;
};

constexpr FlagDef kFlags[] = {
    {"backup", true, "make the nightly backup and stop"},
    {"keep", false, "backup: how many days of backups to keep"},
    {"nowindow", true, "don't open a window (tests)"},
    {"uninstall", true, "take Tessary off this computer (Windows' Apps & features runs this)"},
    {"updater", true, "run Tessary Update (the Windows service)"},
    {"version", true, "print this Setup's version and stop"},
};

std::string usage() {
  std::string out = "Usage of TessarySetup:\n";
  for (const auto& f : kFlags) {
    out += "  -" + std::string(f.name) + (f.isSwitch ? "" : " int") + "\n    \t" + f.help;
    if (!f.isSwitch) out += " (default 14)";
    out += "\n";
  }
  return out;
}

std::optional<bool> parseBool(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") return false;
  return std::nullopt;
}

long partValue(std::string_view p) {
  long n = 0;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
  if (ec != std::errc() || end != p.data() + p.size()) return 0;
  return n;
}

std::string computerName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace

int pagePort() { return web::port(kPort); }
std::string pageURL() { return "http://127.0.0.1:" + std::to_string(pagePort()) + "/"; }

Result<Flags> parseFlags(const std::vector<std::string>& args) {
  Flags f;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-' || a == "--") break;  // the flags end at the first other word
    a.remove_prefix(a[1] == '-' ? 2 : 1);
    std::string_view name = a;
    std::optional<std::string_view> value;
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const FlagDef* def = nullptr;
    for (const auto& d : kFlags) {
      if (name == d.name) def = &d;
    }
    if (def == nullptr)
      return failMsg("flag provided but not defined: -" + std::string(name) + "\n" + usage());
    if (def->isSwitch) {
      bool on = true;
      if (value) {
        auto b = parseBool(*value);
        if (!b) {
          return failMsg("invalid boolean value \"" + std::string(*value) + "\" for -" + std::string(name) +
                         "\n" + usage());
        }
        on = *b;
      }
      if (name == "backup") f.backup = on;
      if (name == "nowindow") f.nowindow = on;
      if (name == "uninstall") f.uninstall = on;
      if (name == "updater") f.updater = on;
      if (name == "version") f.version = on;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size())
        return failMsg("flag needs an argument: -" + std::string(name) + "\n" + usage());
      value = args[++i];
    }
    long n = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
    if (value->empty() || ec != std::errc() || end != value->data() + value->size()) {
      return failMsg("invalid value \"" + std::string(*value) + "\" for flag -" + std::string(name) + "\n" +
                     usage());
    }
    f.keep = n;
  }
  return f;
}

std::string installDir() {
  if (const char* d = std::getenv("TESSARY_INSTALL_DIR"); d != nullptr && *d != '\0') return d;
  return "/opt/tessary";
}

std::string logPath() { return (std::filesystem::path(store::pg::ConfigDir()) / "setup.log").string(); }

void logLine(std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(store::pg::ConfigDir(), ec);
  ::chmod(store::pg::ConfigDir().c_str(), 0755);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::string line = std::string(stamp) + "  " + std::string(text) + "\r\n";
  int fd = ::open(logPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

Result<json::Value> read(web::Request& r) {
  if (r.method != "POST") return failMsg("POST only");
  r.limitBody(kBodyLimit);
  auto body = r.readAll();
  if (!body) return failMsg("the request is too big or cut off: " + body.error().message());
  auto v = json::parse(*body);
  if (!v) return failMsg("the request can't be read: " + v.error().message());
  return v;
}

std::timed_mutex& busy() {
  static std::timed_mutex m;
  return m;
}

namespace {
bool wdlOK(web::ResponseWriter& w, web::Request& r) {
  auto v = r.headers.find("X-WDL");
  if (v && *v == "1") return true;
  w.header().set("Content-Type", "text/plain; charset=utf-8");
  w.writeHeader(403);
  (void)w.write("forbidden");
  return false;
}
}  // namespace

web::Handler wrap(std::string path, RouteFn fn) {
  return [path = std::move(path), fn = std::move(fn)](web::ResponseWriter& w, web::Request& r) {
    if (!wdlOK(w, r)) return;
    Result<json::Value> out;
    {
      std::lock_guard<std::timed_mutex> hold(busy());
      out = fn(r);
    }
    if (!out) {
      logLine(path + ": " + out.error().message());
      web::jsonError(w, 400, out.error().message());
      return;
    }
    web::writeJson(w, 200, *out);
  };
}

web::Handler quitRoute(std::function<void()> exit) {
  return [exit = std::move(exit)](web::ResponseWriter& w, web::Request& r) {
    if (!wdlOK(w, r)) return;
    if (!busy().try_lock()) {
      web::jsonError(w, 409, "busy - wait until it's done");
      return;
    }
    std::thread([exit] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      exit();
    }).detach();
    json::Value ok = json::Value::newObject();
    ok.set("ok", true);
    web::writeJson(w, 200, ok);
  };
}

int pgPort() {
  if (const char* p = std::getenv("TESSARY_SETUP_PG_PORT"); p != nullptr && *p != '\0') {
    long n = partValue(p);
    if (n > 0 && n < 65536) return static_cast<int>(n);
  }
  return 5432;
}

bool pgAnswers() { return pgAnswers("127.0.0.1", pgPort()); }

bool pgAnswers(std::string host, int port) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || res == nullptr) return false;
  int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  bool ok = false;
  if (fd >= 0) {
    if (::connect(fd, res->ai_addr, res->ai_addrlen) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 800) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      }
    }
    ::close(fd);
  }
  ::freeaddrinfo(res);
  return ok;
}

json::Value state() {
  json::Value s = json::Value::newObject();
  s.set("version", kVersion);
  s.set("computer", computerName());
  s.set("windows", true);
  s.set("pgHere", pgAnswers());
  s.set("installer", installerPath());
  // Downloading PostgreSQL needs both the signing key and an update server built in.
  s.set("pgDownload", !updates::BuiltInKey().empty() && !updates::DefaultServer().empty());
  s.set("product", false);
  s.set("tsHere", tailscaleHere());
  auto cfg = store::pg::LoadConfig();
  if (!cfg) {
    if (!cfg.error().is(ErrNotFound)) s.set("configError", cfg.error().message());
    return s;
  }
  s.set("role", cfg->role);
  s.set("server", cfg->server);
  s.set("shop", cfg->shop);
  s.set("setUp", cfg->setUp);
  s.set("network", cfg->network);
  s.set("tailscale", cfg->tailscale);
  return s;
}

web::Handler pageHandler(std::function<void()> exit) {
  auto router = std::make_shared<web::Router>();
  router->handle("/", web::fileServer(web::embedded::setup_web));
  router->handle("/api/quit", quitRoute(std::move(exit)));
  router->handle("/api/state",
                 wrap("/api/state", [](web::Request&) -> Result<json::Value> { return state(); }));
  router->handle("/api/tailscale", wrap("/api/tailscale", [](web::Request&) -> Result<json::Value> {
                   return tailscaleState().toJSON();
                 }));
  router->handle("/api/tailscale/install",
                 wrap("/api/tailscale/install", [](web::Request&) -> Result<json::Value> {
                   if (!tailscaleHere()) {
                     if (auto st = installTailscale(); !st) return fail(st.error());
                     logLine("Tailscale installed");
                   }
                   return tailscaleState().toJSON();
                 }));
  router->handle("/api/tailscale/login",
                 wrap("/api/tailscale/login", [](web::Request&) -> Result<json::Value> {
                   auto link = startTailscaleLogin();
                   if (!link) return fail(link.error());
                   if (!link->empty()) openWindow(*link);
                   json::Value v = json::Value::newObject();
                   v.set("loginUrl", *link);
                   return v;
                 }));
  router->handle("/api/services", wrap("/api/services", [](web::Request&) -> Result<json::Value> {
                   return apiServices();
                 }));
  router->handle("/api/service", wrap("/api/service", apiService));
  router->handle("/api/programs", wrap("/api/programs", [](web::Request&) -> Result<json::Value> {
                   return apiPrograms();
                 }));
  router->handle("/api/install", wrap("/api/install", apiInstall));
  router->handle("/api/uninstall", wrap("/api/uninstall", apiUninstall));
  router->handle("/api/updates", wrap("/api/updates", [](web::Request&) -> Result<json::Value> {
                   return apiUpdates();
                 }));
  router->handle("/api/updates/settings", wrap("/api/updates/settings", apiUpdateSettings));
  router->handle("/api/updates/now", wrap("/api/updates/now", apiUpdateNow));
  addServerRoutes(*router);
  // Routes that later versions add answer 404 until then; every other /api/ path is unknown.
  router->handle("/api/", [](web::ResponseWriter& w, web::Request& r) { web::notFound(w, r); });
  return web::refuseFraming(thispc::ThisPC(
      pagePort(), [router](web::ResponseWriter& w, web::Request& r) { router->serve(w, r); }));
}

}  // namespace tessary::setup
