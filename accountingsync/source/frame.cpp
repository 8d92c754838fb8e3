/*
 * Chooses the home folder once and keeps it under a lock; the log path is built from that choice,
 * so the first log line may trigger it. A one-slot mailbox, guarded by its own mutex and condition
 * variable, carries wakes from senders to the sync loop. The web helpers are meant to be chained:
 * the guard wraps a handler, the handler reads its form through postOnly, and back answers with a
 * redirect that carries a message. The time texts share one month table and one clock format.
 */
#include "accountingsync/source/frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "shared/core/text.h"
#include "shared/core/logline.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/platform/folders.h"
#include "shared/platform/runvalue.h"
#include "shared/thispc/thispc.h"
#include "shared/web/baseports.h"
#include "shared/web/port.h"
#include "shared/web/request.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLogLimit = 2 * 1024 * 1024;
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::mutex gHomeMu;  // held across the choice, so concurrent first calls wait for one choice
std::optional<std::string> gHome;

std::mutex gLogMu;

std::mutex gWakeMu;
std::condition_variable gWakeCv;
std::optional<bool> gWake;

// Puts a path into a form for prefix tests: normalized, lower case, exactly one slash at the end.
// That slash makes "/pf/" match "/pf/tessary/" but not "/pfx/".
std::string lowerClean(const std::string& path) {
  std::string s = fs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s + (s.ends_with('/') ? "" : "/");
}

std::string chooseHome() {
  std::string exe = exeDir();
  // A settings file already beside the program is enough to stay there; the write test runs only
  // when there is none.
  if (!inProgramFiles(exe) &&
      (fs::exists(fs::path(exe) / (std::string(kName) + ".json")) || writable(exe))) {
    return exe;
  }
  auto base = platform::appDataDir();
  if (!base) return exe;
  fs::path dir = *base / "Tessary" / "Accounting Sync";
  // The executable's folder is also the last resort when no data folder is known or it can't be
  // made.
  if (!platform::makeOwnerDirs(dir)) return exe;
  return dir.string();
}

platform::RunSpec runSpec() { return {.name = kName, .quoted = true}; }

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

int port() { return web::port(web::baseport::kAccountingSync); }

std::string pageURL(std::string_view path) {
  return "http://localhost:" + std::to_string(port()) + std::string(path);
}

std::string exeDir() {
  auto exe = platform::exePath();
  if (!exe) return ".";
  return fs::path(*exe).parent_path().string();
}

bool inProgramFiles(const std::string& folder) {
  std::string dir = lowerClean(folder);
  std::string install = "/opt/tessary";
  if (const char* d = std::getenv("TESSARY_INSTALL_DIR"); d != nullptr && *d != '\0') install = d;
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
    // Empty variables are skipped, because lowerClean turns an empty text into "/", which every
    // absolute path starts with.
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0' && dir.starts_with(lowerClean(v))) return true;
  }
  return dir.starts_with(lowerClean(install));
}

bool writable(const std::string& folder) {
  std::string name = (fs::path(folder) / (".write-test-" + crypto::randomHex(8))).string();
  // O_EXCL makes the open fail if the name exists, so the unlink below can only remove a file made
  // here.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(name.c_str());
  return true;
}

std::string homeDir() {
  std::lock_guard lock(gHomeMu);
  if (!gHome) gHome = chooseHome();
  return *gHome;
}

void resetHomeForTest() {
  std::lock_guard lock(gHomeMu);
  gHome.reset();
}

std::string logPath() { return (fs::path(homeDir()) / (std::string(kName) + ".log")).string(); }

void logf(std::string_view text) {
  // Taken before gLogMu, so the home lock is already released and the two locks are never held
  // together.
  std::string path = logPath();
  std::lock_guard lock(gLogMu);
  struct stat st {};
  // The size is checked before appending, so a line may carry the log past the limit and the next
  // call moves it. The rename replaces an earlier ".old"; if it fails, the line still goes to the
  // full log.
  if (::stat(path.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kLogLimit) {
    (void)::rename(path.c_str(), (path + ".old").c_str());
  }
  (void)logline::append(path, text);
}

bool passWake(bool now) {
  {
    std::lock_guard lock(gWakeMu);
    if (gWake) return false;
    gWake = now;
  }
  // Notified after the lock is released, so the woken thread needn't wait for the mutex.
  gWakeCv.notify_one();
  return true;
}

std::optional<bool> takeWake(std::chrono::milliseconds limit) {
  std::unique_lock lock(gWakeMu);
  // The predicate is tested first, so a wake left before this call is taken at once, and a limit
  // of 0 just polls. It also filters out spurious wakeups.
  if (!gWakeCv.wait_for(lock, limit, [] { return gWake.has_value(); })) return std::nullopt;
  auto v = gWake;
  gWake.reset();
  return v;
}

Status setAutostart(bool on) {
  (void)platform::deleteRunValue("WendlesBookLink");
  if (!on) {
    (void)platform::setAutostart(runSpec(), false);
    return ok();
  }
  return platform::setAutostart(runSpec(), true);
}

bool autostartOn() { return platform::autostartEnabled(runSpec()); }

Form parseForm(std::string_view body) { return *web::parseForm(body, false); }

web::Handler localOnly(web::Handler next) {
  return [next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
    // A request without a known peer is refused like a foreign one.
    if (!r.peer || !r.peer->loopback() || thispc::Relayed(r)) {
      web::error(w, "only on this computer", 403);
      return;
    }
    // Only POST is checked for its origin, so handlers that change something must accept nothing
    // but POST, as postOnly does.
    if (r.method == "POST" && !thispc::SameOrigin(r, port())) {
      web::error(w, "bad origin", 403);
      return;
    }
    next(w, r);
  };
}

bool postOnly(web::ResponseWriter& w, web::Request& r, Form& form) {
  if (r.method != "POST") {
    web::error(w, "method not allowed", 405);
    return false;
  }
  // The limit of 1 MiB must be set before the read. A body that can't be read gives an empty form
  // and still true, so callers must cope with missing fields.
  r.limitBody(1 << 20);
  auto body = r.readAll();
  form = body ? parseForm(*body) : Form{};
  return true;
}

void back(web::ResponseWriter& w, std::string_view message) {
  w.header().set("Location", "/?msg=" + urlq(message));
  w.writeHeader(303);
}

std::string urlq(std::string_view text) { return text::queryEscape(text); }

std::string whenText(TimePoint t, bool comma) {
  auto c = timefmt::civil(t, timefmt::Zone::local());
  return std::string(kMonths[c.month - 1]) + " " + std::to_string(c.day) + (comma ? ", " : " ") +
         clockText(t);
}

std::string dateText(TimePoint t) {
  auto c = timefmt::civil(t, timefmt::Zone::local());
  return std::string(kMonths[c.month - 1]) + " " + std::to_string(c.day) + ", " + std::to_string(c.year);
}

std::string clockText(TimePoint t) {
  auto c = timefmt::civil(t, timefmt::Zone::local());
  // Hours 0 and 12 both show as 12: 0:05 is "12:05 AM", 12:05 is "12:05 PM" and 15:06 is "3:06
  // PM".
  int h = c.hour % 12 == 0 ? 12 : c.hour % 12;
  return std::to_string(h) + ":" + twoDigits(c.minute) + (c.hour < 12 ? " AM" : " PM");
}

std::string ageText(std::string_view rfc3339) {
  auto t = timefmt::parseRfc3339(rfc3339);
  if (!t) return "never";
  auto d = tessary::now() - *t;
  // A time ahead of the clock gives a negative age and so also reads "just now".
  if (d < std::chrono::minutes(1)) return "just now";
  if (d < std::chrono::minutes(90)) {
    return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(d).count()) + " min ago";
  }
  return whenText(*t, true);
}

}  // namespace tessary::acctsync
