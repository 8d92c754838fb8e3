/*
 * Serves the setup page on this PC and keeps track of the portal's public address. setupRoutes
 * checks where a request comes from and how it was sent, then reads or changes settings, Tailscale
 * Funnel, autostart and the data folder. funnelCheck is the centre: it asks Tailscale what is
 * forwarded, chooses between that and a custom address, publishes the result to the data folder
 * and stores it in gPub and gOther, where statusAnswer and funnelOn read it. Changes to the
 * address or the Funnel therefore run funnelCheck before they are answered.
 */
#include "portal/source/setup.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "portal/source/brand.h"
#include "portal/source/appstate.h"
#include "portal/source/publicsite.h"
#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/platform/tailscale.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/thispc/thispc.h"

namespace tessary::portal {
namespace {

struct PubState {
  std::string url;
  std::string msg;
  // Starts at the clock's epoch, so the first status request finds it stale and runs a check.
  TimePoint checked{};
};
// Guards gPub. It is held only to copy values in or out, never while Tailscale runs.
std::mutex gPubMu;
PubState gPub;
std::mutex gOtherMu;
// Funnels on this PC that lead somewhere other than the portal. Unset until a check has finished,
// which the status shows as null; an empty list means a check found none.
std::optional<std::vector<std::string>> gOther;

// The longest a Tailscale command may run, for questions and for changes; a request that needs one
// waits for it.
constexpr auto kCheckLimit = std::chrono::seconds(20);
constexpr auto kChangeLimit = std::chrono::seconds(25);
constexpr auto kRecheckAfter = std::chrono::seconds(20);
constexpr auto kRepublishAfter = std::chrono::hours(1);

using platform::firstLine;
using platform::tsError;

// A body that is too long, isn't JSON or isn't an object counts as an empty object, so callers see
// absent members and need no error path. For /setup/autostart that means off.
json::Value bodyJSON(web::Request& r, int64_t cap) {
  r.limitBody(cap);
  auto b = r.readAll();
  if (!b) return json::Value::newObject();
  auto v = json::parse(*b);
  if (!v || !v->isObject()) return json::Value::newObject();
  return std::move(*v);
}

json::Value okAnswer() {
  auto v = json::Value::newObject();
  v.set("ok", true);
  return v;
}

void statusAnswer(web::ResponseWriter& w) {
  bool stale;
  {
    std::lock_guard lock(gPubMu);
    stale = tessary::now() - gPub.checked > kRecheckAfter;
  }
  // Called with the lock released, because funnelCheck takes gPubMu itself and a std::mutex can't
  // be locked twice by one thread.
  if (stale) funnelCheck();
  PubState pub;
  {
    std::lock_guard lock(gPubMu);
    pub = gPub;
  }
  std::optional<std::vector<std::string>> other;
  {
    std::lock_guard lock(gOtherMu);
    other = gOther;
  }
  std::string dir = dataDir();
  bool reach = reachable(dir);
  int accounts = 0, devices = 0;
  // With the folder out of reach both counts stay 0; the reachable member tells that apart from a
  // portal with no customers.
  if (reach) {
    for (const auto& a : portalfolder::loadAccounts(dir)) accounts += !a.off;
    devices = portalfolder::countActiveDevices(dir);
  }
  json::Writer jw({.escapeHtml = true});
  jw.beginObject()
      .member("version", kVersion)
      .member("dataDir", dir)
      .member("reachable", reach)
      .member("url", pub.url)
      .member("msg", pub.msg)
      .member("tailscale", !platform::tailscaleExe().empty())
      .member("accounts", accounts)
      .member("devices", devices)
      .member("autostart", autostartEnabled())
      .member("autostartOk", true)
      .member("port", publicPort())
      .member("funnelPort", kFunnelPort)
      .member("customUrl", customURL())
      .key("otherFunnels");
  if (other) {
    jw.beginArray();
    for (const auto& o : *other) jw.value(o);
    jw.endArray();
  } else {
    jw.null();
  }
  jw.endObject();
  web::writeJsonText(w, 200, jw.str(), kJsonForm);
}

// https://host[:port]/ from a typed address; nothing when it is not an https address with a host.
std::optional<std::string> cleanCustom(std::string_view typed) {
  std::string lower(typed.substr(0, 8));
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Also settles the length: a shorter text can't match, so substr(8) below never starts past the
  // end.
  if (lower != "https://") return std::nullopt;
  std::string_view rest = typed.substr(8);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Drops a user name or password: "me@host:8443/login" is cut to "me@host:8443" above and to
  // "host:8443" here.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty() || authority.starts_with(':')) return std::nullopt;
  for (char c : authority) {
    // The cast matters where char is signed: bytes above 127 would be negative and be refused as
    // if they were control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\')
      return std::nullopt;
  }
  return "https://" + std::string(authority) + "/";
}

// Saves this PC's settings; a failure (a full disk, a folder this PC can't write) is the
// computer's, answered 500 with its reason, never a success that didn't happen.
bool saveSettingsOrAnswer(web::ResponseWriter& w, const std::map<std::string, std::string>& s) {
  if (auto st = saveLocalSettings(s); !st) {
    jsonError(w, 500, "Could not save the setting: " + st.error().message());
    return false;
  }
  return true;
}

// The page and its script are served first, then everything outside /setup/ is turned away, so the
// checks below apply to each setup call. quit is run by /setup/quit.
void setupRoutes(web::ResponseWriter& w, web::Request& r, const std::function<void()>& quit) {
  const std::string& path = r.path;
  if (path == "/") {
    w.header().set("Content-Type", "text/html; charset=utf-8");
    w.header().set("Cache-Control", "no-store");
    (void)w.write(webFile("/setup.html"));
    return;
  }
  if (path == "/kit.js") {  // the suite's browser kit, which the page loads first
    w.header().set("Content-Type", "text/javascript; charset=utf-8");
    w.header().set("Cache-Control", "no-store");
    (void)w.write(webFile("/kit.js"));
    return;
  }
  if (!path.starts_with("/setup/")) {
    web::notFound(w, r);
    return;
  }
  bool loopback = r.peer && r.peer->loopback();
  bool statusGet = path == "/setup/status" && r.method == "GET";
  // Only a plain status read may come without the X-WCP header. A page from another site can't add
  // such a header unless this server agrees to it in a CORS preflight. A request with no known
  // peer is refused as not local.
  if (!loopback || (!statusGet && r.headers.get("X-WCP") != "1")) {
    web::error(w, "this PC only", 403);
    return;
  }
  // A change happens only on purpose: never from a link, a reload or a prefetch.
  constexpr std::string_view kChanges[] = {"/setup/publicurl", "/setup/funneloff", "/setup/funnel",
                                           "/setup/autostart", "/setup/datadir"};
  // /setup/quit isn't in the list; it checks for POST itself and answers 403.
  if (r.method != "POST" && std::ranges::find(kChanges, path) != std::end(kChanges)) {
    web::error(w, "method not allowed", 405);
    return;
  }
  if (path == "/setup/status") {
    statusAnswer(w);
  } else if (path == "/setup/publicurl") {
    auto body = bodyJSON(r, 4096);
    std::string typed(text::trimAscii(body.memberText("url")));
    std::optional<std::string> clean;
    // An empty address is valid input: clean stays unset and the saved custom address is erased.
    if (!typed.empty()) {
      clean = cleanCustom(typed);
      if (!clean) {
        jsonError(w, 400,
                  "Type the full address, starting with https:// (for example https://portal.yourshop.com).");
        return;
      }
    }
    auto s = localSettings();
    if (clean)
      s["publicUrl"] = *clean;
    else
      s.erase("publicUrl");
    if (!saveSettingsOrAnswer(w, s)) return;
    // Reads the setting just saved, so the status and the published address follow at once rather
    // than at the next check.
    funnelCheck();
    jsonOut(w, 200, okAnswer());
  } else if (path == "/setup/funneloff") {
    auto run = platform::runTailscale({"funnel", "reset"}, kChangeLimit);
    // Runs whether or not the reset worked, so the status shows what Tailscale really has now.
    funnelCheck();
    if (!run || !run->ok) {
      jsonError(w, 500, "Tailscale said: " + firstLine(run ? run->both : "", tsError(run)));
      return;
    }
    jsonOut(w, 200, okAnswer());
  } else if (path == "/setup/funnel") {
    auto a = funnelOn();
    auto v = json::Value::newObject();
    v.set("msg", a.msg);
    v.set("link", a.link);
    jsonOut(w, 200, v);
  } else if (path == "/setup/autostart") {
    auto body = bodyJSON(r, 1024);
    const json::Value* on = json::findCI(body, "on");
    if (auto st = setAutostart(on != nullptr && on->asBool()); !st) {
      jsonError(w, 500, st.error().message());
      return;
    }
    jsonOut(w, 200, okAnswer());
  } else if (path == "/setup/datadir") {
    auto body = bodyJSON(r, 4096);
    std::string d(text::trimAscii(body.memberText("dir")));
    // A blank folder skips this check and is saved as blank.
    if (!d.empty() && !reachable(d)) {
      jsonError(w, 400, "That folder can't be opened from this PC.");
      return;
    }
    auto s = localSettings();
    s["dataDir"] = d;
    if (!saveSettingsOrAnswer(w, s)) return;
    jsonOut(w, 200, okAnswer());
  } else if (path == "/setup/quit") {
    if (r.method != "POST") {
      web::error(w, "this PC only", 403);
      return;
    }
    jsonOut(w, 200, okAnswer());
    // The short wait lets the answer leave before the program stops. quit is captured by copy
    // because the thread outlives this call.
    std::thread([quit] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      quit();
    }).detach();
  } else {
    web::notFound(w, r);
  }
}

}  // namespace

// Puts the saved address in the form funnelCheck publishes, with a slash at the end. A missing or
// blank setting gives an empty string, which means there is no custom address.
std::string customURL() {
  auto s = localSettings();
  auto it = s.find("publicUrl");
  if (it == s.end()) return "";
  std::string u(text::trimAscii(it->second));
  if (u.empty()) return "";
  if (!u.ends_with('/')) u += '/';
  return u;
}

// Writes only when the address changed, the stored stamp can't be read or it is over an hour old.
// Checks can come every 20 seconds, and this keeps them from rewriting the shared file each time.
void publishAddress(const std::string& dir, const std::string& url) {
  auto now = tessary::now();
  auto stored = portalfolder::readPublic(dir);
  bool due = stored.url != url;
  if (!due) {
    auto at = portalfolder::parseStamp(stored.at);
    due = !at || now - *at > kRepublishAfter;
  }
  if (!due) return;
  (void)portalfolder::writePublic(dir, {.at = portalfolder::stamp(now), .url = url, .version = kVersion},
                                  kTag);
}

// Blocks while Tailscale answers, and must be called without gPubMu or gOtherMu held, since it
// takes both.
void funnelCheck() {
  auto run = platform::runTailscale({"funnel", "status", "--json"}, kCheckLimit);
  std::string custom = customURL();
  std::string msg, found;
  std::vector<std::string> other;
  if (!run || !run->ok) {
    msg = "Couldn't ask Tailscale: " + firstLine(run ? run->both : "", tsError(run));
  } else {
    for (const auto& e : platform::funnelEntries(run->out)) {
      if (!platform::funnelForwardsTo(e, publicPort())) {
        std::string shown = e.hostPort;
        // 443 is the default HTTPS port, so its four characters are left off the address shown.
        if (shown.ends_with(":443")) shown.resize(shown.size() - 4);
        other.push_back("https://" + shown + " → " + e.proxy);
        continue;
      }
      if (e.host.empty()) continue;
      std::string host = e.host;
      // With a custom address the portal's own Funnel entries aren't wanted, so each one is turned
      // off rather than offered as the public address.
      if (!custom.empty()) {
        (void)platform::runTailscale({"funnel", "--https=" + e.port, "off"}, kCheckLimit);
        continue;
      }
      if (host.ends_with('.')) host.pop_back();
      // If several entries lead to the portal, the last one is used. Port 443 is left out and any
      // other is written, for example ":8443".
      found = "https://" + host + (e.port == "443" ? "" : ":" + e.port) + "/";
    }
    if (found.empty()) msg = "The public address isn't turned on yet.";
  }
  // Gives the status page a steady order whatever order Tailscale lists them in.
  std::sort(other.begin(), other.end());
  {
    std::lock_guard lock(gOtherMu);
    gOther = std::move(other);
  }
  std::string url = custom.empty() ? found : custom;
  // Published before the check counts as done: whoever sees it done finds public.json current.
  std::string dir = dataDir();
  if (reachable(dir)) publishAddress(dir, url);
  {
    std::lock_guard lock(gPubMu);
    gPub.url = url;
    // A custom address doesn't depend on Funnel, so Tailscale's message is left out when one is
    // set.
    gPub.msg = custom.empty() ? msg : "";
    gPub.checked = tessary::now();
  }
}

// Success is judged by the address funnelCheck finds afterwards, not by the command's own result.
// Failing that, a login link in the command's output is passed on for the user to open, and
// otherwise its first line is shown as the reason.
FunnelAnswer funnelOn() {
  auto run = platform::runTailscale({"funnel", "--bg", "--https=" + std::to_string(kFunnelPort),
                                     "http://127.0.0.1:" + std::to_string(publicPort())},
                                    kChangeLimit);
  funnelCheck();
  std::string url;
  {
    std::lock_guard lock(gPubMu);
    url = gPub.url;
  }
  if (!url.empty()) return {"The public address is on: " + url, ""};
  if (run) {
    if (auto link = platform::loginLink(run->both); !link.empty()) {
      return {
          "Tailscale needs Funnel allowed for your network first - open the link, allow it, then click Turn "
          "on "
          "again.",
          link};
    }
  }
  return {"Couldn't turn it on: " + firstLine(run ? run->both : "", tsError(run)), ""};
}

// Requests pass through the wrappers from the outside in and reach setupRoutes last. The closure
// owns quit, so it lasts as long as the handler does.
web::Handler setupHandler(std::function<void()> quit) {
  return web::refuseFraming(catchFailures(thispc::ThisPC(
      setupPort(),
      [quit = std::move(quit)](web::ResponseWriter& w, web::Request& r) { setupRoutes(w, r, quit); })));
}

}  // namespace tessary::portal
