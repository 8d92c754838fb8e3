/*
 * Manages the companion program whose bytes this program may carry: it extracts them to a private
 * folder, starts the copy, talks to it over loopback HTTP and stops it. handleMobile saves the on
 * or off choice first, because mobileEnsure reads it back through mobileOff, then starts or stops
 * the companion and answers its state. The bytes set with setMobileExe are shared by the
 * availability test and the extraction, so they must be set before either.
 */
#include "masterkey/source/mobile.h"

#include <cstdio>
#include <thread>

#include <sys/stat.h>

#include <filesystem>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/settings.h"
#include "shared/core/crypto.h"
#include "shared/platform/process.h"
#include "shared/platform/svcinstall.h"
#include "shared/store/files.h"
#include "shared/web/client.h"
#include "shared/web/jsonio.h"
#include "shared/web/port.h"

namespace tessary::masterkey {
namespace {

// Fewer bytes than this count as no companion at all, both for mobileAvailable and for extraction.
constexpr size_t kMinExe = 1024;
constexpr const char* kServiceName = "TessaryBitwellMobile";
constexpr std::string_view kPrefix = "TessaryBitwellMobile_";
constexpr std::string_view kOldPrefix = "WendlesMasterkeyingMobile_";

std::string readAll(const std::string& path) {
  auto b = store::Read(path);
  return b ? *b : std::string();
}
// Applies to a single call; one request to handleMobile may make many.
constexpr auto kTimeout = std::chrono::seconds(2);

std::string base() { return "http://127.0.0.1:" + std::to_string(mobilePort()); }

const web::Client& mobileHTTP() {
  static const web::Client client;
  return client;
}

// A call under /admin/api/; an answer that can't be read gives null.
json::Value mobileAdmin(const std::string& path, const json::Value* body, size_t maxBytes = 1 << 20) {
  web::Client::Request req{.url = base() + path, .timeout = kTimeout, .maxResponseBytes = maxBytes};
  req.headers.set("X-WDL", "1");
  // No body means GET; a body, even an empty object, means POST.
  auto res = body ? mobileHTTP().postJson(req, *body) : mobileHTTP().getJson(req);
  return res ? res->body : json::Value();
}

json::Value state() {
  json::Value out = json::Value::newObject();
  std::string running = mobileRunning();
  // Not a plain read: while no choice is stored, mobileOff settles and saves one.
  out.set("on", !mobileOff());
  out.set("embedded", kMobileVersion);
  out.set("running", running);
  out.set("url", base() + "/admin/");
  out.set("available", mobileAvailable());
  // Asked only when something answered, so both autostart members are absent when nothing runs.
  if (!running.empty()) {
    json::Value st = mobileAdmin("/admin/api/status", nullptr);
    out.set("autostart", st["autostart"]);
    out.set("autostartSupported", st["autostartSupported"]);
  }
  return out;
}

// Constant-initialised, so a program's own static set-up may fill it before main.
std::string_view gMobileExe;

}  // namespace

std::string_view mobileExe() { return gMobileExe; }

// Keeps a view, not a copy, so the bytes must stay in place as long as the program may use them.
void setMobileExe(std::string_view bytes) { gMobileExe = bytes; }

bool mobileAvailable() { return mobileExe().size() >= kMinExe; }

int mobilePort() { return web::port(kMobileBasePort); }

// Three outcomes: empty when nothing answers, "?" when something answers without a usable version,
// otherwise the version. Callers treat "?" as running.
std::string mobileRunning() {
  web::Client::Request req{.url = base() + "/api/info", .timeout = kTimeout, .maxResponseBytes = 64 << 10};
  auto res = mobileHTTP().send(req);
  if (!res) return "";
  auto v = json::parse(res->body);
  if (!v || !(*v)["version"].isString() || (*v)["version"].str().empty()) return "?";
  return (*v)["version"].str();
}

// The "mobile" setting wins when it is "on" or "off". Failing that, a set mobileOff flag means
// "off", and an empty text means no choice has been made.
std::string mobileChoice() {
  LocalSettings s = loadSettings();
  if (s.mobile == "on" || s.mobile == "off") return s.mobile;
  return s.mobileOff ? "off" : "";
}

bool mobileOff() {
  std::string choice = mobileChoice();
  if (choice.empty()) {
    // An undecided choice follows what is found: a companion that answers gives "on", none gives
    // "off". Saving it keeps later calls from depending on that moment.
    choice = mobileRunning().empty() ? "off" : "on";
    (void)updateSettings([&](LocalSettings& s) { s.mobile = choice; });
  }
  return choice == "off";
}

void handleMobile(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "POST") {
    // The whole body, however it arrives; one over 1024 bytes counts as empty.
    r.limitBody(1024);
    json::Value in = json::parse(r.readAll().value_or("")).value_or(json::Value());
    if (in["on"].isBool()) {
      bool on = in["on"].asBool();
      auto st = updateSettings([&](LocalSettings& s) {
        s.mobile = on ? "on" : "off";
        // The choice now lives in "mobile" alone.
        s.mobileOff = false;
      });
      // If the choice can't be saved, nothing is started or stopped.
      if (!st) return jsonError(w, 500, st.error().message());
      if (on) {
        (void)mobileEnsure();
        // Waits up to 24 times 250 ms, 6 seconds besides the calls, because the autostart request
        // below needs a companion that already answers.
        for (int i = 0; i < 24 && mobileRunning().empty(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
        json::Value a = json::Value(json::Object{{"on", true}});
        (void)mobileAdmin("/admin/api/autostart", &a);
      } else {
        mobileStop();
        // Gives the companion a moment to quit before state() asks whether it runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
    // Independent of "on": a body may carry both, and this value is then sent last.
    if (in["autostart"].isBool() && !mobileRunning().empty()) {
      json::Value a = json::Value(json::Object{{"on", in["autostart"].asBool()}});
      (void)mobileAdmin("/admin/api/autostart", &a);
    }
  }
  web::writeJson(w, 200, state(), kJsonForm);
}

Result<std::string> mobileExtractTo(std::string_view bytes, const std::string& dir) {
  namespace fs = std::filesystem;
  if (bytes.size() < kMinExe) return fail(ErrNotFound, "the companion program is not included");
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  // The first 8 hex digits of the hash are part of the name, so a changed program of the same
  // version doesn't land on the old copy's name.
  std::string name = std::string(kPrefix) + kMobileVersion + "_" + crypto::sha256Hex(bytes).substr(0, 8);
  std::string path = dir + "/" + name;
  // Only a copy with the very same bytes is reused; anything else there is written anew.
  if (fs::file_size(path, ec) == bytes.size() && !ec && readAll(path) == bytes) return path;
  if (auto st = store::WriteAtomic(path, bytes, "mobile"); !st) return fail(st.error());
  ::chmod(path.c_str(), 0700);
  // Runs only after the new copy is written, so a failed write leaves the earlier copies alone.
  // Files without one of the two prefixes are kept.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string f = e.path().filename().string();
    if (f == name) continue;
    if ((f.starts_with(kPrefix) && f.size() > kPrefix.size()) || f.starts_with(kOldPrefix))
      fs::remove(e.path(), ec);
  }
  return path;
}

Result<std::string> mobileExtract() { return mobileExtractTo(mobileExe(), localDir() + "/mobile"); }

// The order of the tests matters: the choice comes first, then an installed service, which is left
// to run the companion, then a running copy.
std::string mobileEnsure() {
  if (mobileOff()) return "off";
  if (platform::serviceInstalled(kServiceName)) return "service";
  // Only the exact version counts; another version, or "?", goes on to extraction and start.
  if (mobileRunning() == kMobileVersion) return "running";
  auto path = mobileExtract();
  if (!path) return "not available: " + path.error().message();
  // By its absolute path, never looked up on PATH.
  std::string folder = std::filesystem::path(*path).parent_path().string();
  if (auto pid = platform::start({*path, "--background", "--embedded"}, folder); !pid) {
    return "couldn't start: " + pid.error().message();
  }
  return "started";
}

void mobileStop() {
  // An installed service is left running, so turning the companion off then changes only the saved
  // choice.
  if (platform::serviceInstalled(kServiceName)) return;
  // Autostart is turned off before quitting, since nothing would answer the request afterwards.
  json::Value off = json::Value(json::Object{{"on", false}});
  json::Value none = json::Value::newObject();
  (void)mobileAdmin("/admin/api/autostart", &off);
  (void)mobileAdmin("/admin/api/quit", &none);
}

int runMobileServiceCommand(const std::vector<std::string>& args) {
  auto path = mobileExtract();
  if (!path) {
    std::printf("error: Bitwell Mobile isn't built into this copy: %s\n", path.error().message().c_str());
    std::fflush(stdout);
    return 1;
  }
  bool remove = false;
  // Skips args[0]. Leading dashes and slashes are stripped, so "--remove-mobile-service" and
  // "/remove-mobile-service" both match; without that word the service is installed.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    while (a.starts_with('-') || a.starts_with('/')) a.remove_prefix(1);
    remove = remove || a == "remove-mobile-service";
  }
  auto res = platform::run({*path, remove ? "-remove-service" : "-install-service"});
  if (!res) {
    std::printf("error: %s\n", res.error().message().c_str());
    std::fflush(stdout);
    return 1;
  }
  std::fwrite(res->out.data(), 1, res->out.size(), stdout);
  // The child's error text goes to standard output too, after its normal output.
  std::fwrite(res->err.data(), 1, res->err.size(), stdout);
  std::fflush(stdout);
  // Any failure of the child becomes exit code 1.
  return res->success() ? 0 : 1;
}

}  // namespace tessary::masterkey
