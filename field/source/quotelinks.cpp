/*
 * Switches customer quote links on and off, works out the public address they use and serves the
 * quote pages on a local port. The choices are kept in cfg().quoteLinks and written to disk, while
 * gQl holds what was last seen of the listener and of Tailscale and starts empty with each run.
 * Admin requests and a background thread both refresh gQl through funnelCheck, and quoteLinkBase
 * combines it with the settings into one address. Turning on must save the setting before it runs
 * Tailscale, because funnelOn judges its success by that address.
 */
#include "field/source/quotelinks.h"

#include <cstdio>
#include <mutex>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/quotepage.h"
#include "field/source/quoteresp.h"
#include "field/source/requestguard.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/platform/tailscale.h"
#include "shared/web/client.h"
#include "shared/web/server.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kAdminBodyMax = 8192;
// Each limit is for one Tailscale run, and a request can make several: funnelOn may take 25 + 20 =
// 45 seconds, funnelOff 3 x 20 = 60.
constexpr auto kCheckLimit = 20s;
constexpr auto kOnLimit = 25s;
constexpr auto kTaskEvery = 180s;

// The link state; its lock is taken after the quotes lock, never around a Tailscale run or a file.
struct QlState {
  // Set once the port is served and not reset afterwards.
  bool listening = false;
  std::string listenErr, funnelUrl, funnelMsg, last;
  std::string funnelPort;  // the https port of the entry that forwards to the quote page
};
std::mutex gQlMu;
QlState gQl;

// Returns a copy, so callers can use all the fields together without holding the lock.
QlState qlState() {
  std::lock_guard held(gQlMu);
  return gQl;
}

// Sets or leaves out (false, empty) members of quoteLinks and writes field.json, under cfgMu.
Status saveLinks(std::initializer_list<std::pair<const char*, json::Value>> members) {
  std::lock_guard held(cfgMu());
  json::Value& links = cfg().quoteLinks;
  if (!links.isObject()) links = json::Value::newObject();
  for (const auto& [key, v] : members) {
    // For {on: true, url: ""} this sets on and erases an address saved earlier, which is how
    // turning on without an address goes back to Funnel.
    bool empty = v.isNull() || (v.isBool() && !v.asBool()) || (v.isString() && v.str().empty());
    if (empty) links.erase(key);
    else links.set(key, v);
  }
  return saveConfigLocked();
}

void writeError(web::ResponseWriter& w, int status, const std::string& text) {
  web::jsonError(w, status, text, kJsonForm);
}

// Builds the status after the action has run, so the card shows the new state. It must not be
// called with gQlMu or cfgMu held, since the status takes both.
void answer(web::ResponseWriter& w, const std::string& msg = "", const std::string& link = "") {
  json::Value out = json::Value::newObject();
  out.set("status", quoteLinkStatus());
  if (!msg.empty()) out.set("msg", msg);
  if (!link.empty()) out.set("enableLink", link);
  jsonOut(w, 200, out);
}

// An own address as the card may save it: https, longer than "https://xxxx", nothing that could
// leave an attribute or a tag.
bool ownURLOK(std::string_view url) {
  // Empty is allowed and means no own address, so Funnel is used.
  if (url.empty()) return true;
  if (!url.starts_with("https://") || url.size() <= 12) return false;
  return url.find_first_of(" \"'<>") == std::string_view::npos;
}

void testLink(web::ResponseWriter& w) {
  std::string base = quoteLinkBase();
  if (base.empty()) return writeError(w, 400, "Customer quote links aren't on yet.");
  // The Funnel address ends in a slash and an own one may; without the trimming the request would
  // go to //healthz.
  std::string url = base;
  while (url.ends_with('/')) url.pop_back();
  auto got = web::Client().send({.url = url + "/healthz", .timeout = 15s, .maxResponseBytes = 64 * 1024});
  if (!got) return writeError(w, 502, "The public address didn't answer: " + got.error().message());
  // A reply alone isn't enough, as some other site could be at that address. The text looked for
  // is the one quotePublicHandler writes for /healthz, so the two must change together.
  if (std::string_view(got->body).substr(0, 200).find("wrv-quotes") == std::string_view::npos) {
    char line[120];
    std::snprintf(line, sizeof line, "The public address answered, but not with the quote page (HTTP %d).",
                  got->status);
    return writeError(w, 502, line);
  }
  answer(w, "Working - " + base + " answers.");
}

}  // namespace

quoteLinkCfg quoteLinkConf() {
  std::lock_guard held(cfgMu());
  const json::Value& v = cfg().quoteLinks;
  return {.on = v.memberBool("on"), .url = v.memberText("url"), .noNotify = v.memberBool("noNotify")};
}

// The listener, the Funnel command and the search in funnelCheck must agree on this number. A
// program on port 8000 has its quote page on 8005.
int quotePagePort() { return port() + 5; }

void quoteLinkSetLast(std::string last) {
  std::lock_guard held(gQlMu);
  gQl.last = std::move(last);
}

// An own address wins and is returned even if the local page isn't listening; the Funnel address
// counts only while it is. Empty means there is no link to give out. The two locks are taken one
// after the other, never together.
std::string quoteLinkBase() {
  quoteLinkCfg c = quoteLinkConf();
  if (!c.on) return "";
  if (std::string own(text::trimSpace(c.url)); !own.empty()) return own;
  std::lock_guard held(gQlMu);
  return gQl.listening ? gQl.funnelUrl : "";
}

json::Value quoteLinkStatus() {
  quoteLinkCfg c = quoteLinkConf();
  std::string base = quoteLinkBase();
  QlState st = qlState();
  json::Value v = json::Value::newObject();
  v.set("on", c.on);
  v.set("url", c.url);
  v.set("notify", !c.noNotify);
  v.set("base", base);
  v.set("funnelUrl", st.funnelUrl);
  v.set("funnelMsg", st.funnelMsg);
  v.set("listening", st.listening);
  v.set("listenErr", st.listenErr);
  v.set("last", st.last);
  v.set("port", quotePagePort());
  v.set("tailscale", !platform::tailscaleExe().empty());
  return v;
}

// If nothing could be run, err is set and the output is empty. If Tailscale ended with an error,
// err is set but its output is kept, because funnelOn looks there for the link to allow Funnel.
TsOut tsRun(std::chrono::seconds limit, const std::vector<std::string>& args) {
  auto run = platform::runTailscale(args, limit);
  if (!run) return {.err = platform::tsError(run)};
  TsOut o{.both = std::string(text::trimSpace(run->both)), .out = run->out};
  if (!run->ok) o.err = "Tailscale ended with an error.";
  return o;
}

void funnelCheck() {
  TsOut r = tsRun(kCheckLimit, {"funnel", "status", "--json"});
  std::string url, msg, httpsPort;
  if (!r.err.empty()) {
    msg = "Couldn't ask Tailscale: " + platform::firstLine(r.both, r.err);
  } else {
    for (const auto& e : platform::funnelEntries(r.out)) {
      // Entries that forward elsewhere are skipped, so a Funnel used for something else isn't
      // taken for the quote page. If several match, the last one counts.
      if (e.host.empty() || !platform::funnelForwardsTo(e, quotePagePort())) continue;
      std::string host = e.host;
      if (host.ends_with('.')) host.pop_back();
      // Port 443 is the https default and is left out; a host "pc." on 8443 becomes pc:8443.
      url = "https://" + host + (e.port == "443" ? "" : ":" + e.port) + "/";
      httpsPort = e.port;
    }
    if (url.empty()) msg = "Tailscale Funnel isn't turned on for the quote page yet.";
  }
  // Locked only after Tailscale has finished, so status requests don't wait for it. The fields are
  // replaced together, and a failed run clears the address until a later check finds it again.
  std::lock_guard held(gQlMu);
  gQl.funnelUrl = url;
  gQl.funnelMsg = msg;
  gQl.funnelPort = httpsPort;
}

FunnelOnAnswer funnelOn() {
  TsOut r = tsRun(kOnLimit, {"funnel", "--bg", "http://127.0.0.1:" + std::to_string(quotePagePort())});
  // Success is judged by whether an address is now available, not by how the command ended. If
  // not, a link to allow Funnel comes before any other message.
  funnelCheck();
  if (!quoteLinkBase().empty()) return {};
  if (std::string link = platform::loginLink(r.both); !link.empty())
    return {"Your Tailscale network has to allow Funnel first. Open the link, click Enable, then click Turn on again.",
            link};
  if (r.err.empty() && r.both.empty()) return {"Tailscale didn't turn Funnel on.", ""};
  return {"Tailscale said: " + platform::firstLine(r.both, r.err), ""};
}

void funnelOff() {
  // The off command needs the https port, so that is looked up first. If no entry leads to the
  // quote page, or the check failed, nothing is turned off.
  funnelCheck();
  std::string httpsPort = qlState().funnelPort;
  if (httpsPort.empty()) return;
  (void)tsRun(kCheckLimit, {"funnel", "--https=" + httpsPort, "off"});
  funnelCheck();
}

// Only checks while Funnel is in use and never turns it on. With an own address it closes the
// Funnel, even if links are off. With links off and no own address it does nothing.
void funnelTaskOnce() {
  quoteLinkCfg c = quoteLinkConf();
  bool own = !text::trimSpace(c.url).empty();
  if (c.on && !own) return funnelCheck();
  if (own) funnelOff();
}

void handleAdminQuoteLinks(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value body = bodyObject(r, kAdminBodyMax);
  const std::string action = body.memberText("action");
  if (action == "on") {
    std::string url(text::trimSpace(body.memberText("url")));
    if (!ownURLOK(url)) return writeError(w, 400, "The public address has to start with https://");
    Status saved = saveLinks({{"on", json::Value(true)}, {"url", json::Value(url)}});
    if (!saved) return writeError(w, 500, saved.error().message());
    if (!url.empty()) {
      funnelOff();
      return answer(w);
    }
    FunnelOnAnswer a = funnelOn();
    return answer(w, a.msg, a.enableLink);
  }
  if (action == "off") {
    Status saved = saveLinks({{"on", json::Value(false)}});
    // Runs even if saving failed, so the Funnel is closed before the error is reported. The own
    // address stays saved for the next time.
    funnelOff();
    if (!saved) return writeError(w, 500, saved.error().message());
    return answer(w);
  }
  if (action == "test") return testLink(w);
  if (action == "check") {
    funnelCheck();
    return answer(w);
  }
  if (action == "notify") {
    // Stored the other way round, so a missing member means notices are on: notify true gives
    // noNotify false, which saveLinks erases. A request without notify turns them off.
    Status saved = saveLinks({{"noNotify", json::Value(!body.memberBool("notify"))}});
    if (!saved) return writeError(w, 500, saved.error().message());
    return answer(w);
  }
  writeError(w, 400, "unknown action");
}

web::Handler quotePublicHandler() {
  return [](web::ResponseWriter& w, web::Request& r) {
    // Set before any branch, so that error and 404 answers carry them too.
    web::Headers& h = w.header();
    h.set("X-Frame-Options", "DENY");
    h.set("X-Content-Type-Options", "nosniff");
    h.set("Referrer-Policy", "no-referrer");
    h.set("X-Robots-Tag", "noindex, nofollow");
    h.set("Cache-Control", "no-store");
    // Allows no scripts at all. Styles have to be inline, images have to be data: URLs, and forms
    // can post only to this same address; a page that needs more won't work until this is widened.
    h.set("Content-Security-Policy",
          "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'self'; "
          "frame-ancestors 'none'; base-uri 'none'");
    if (r.method != "GET" && r.method != "HEAD" && r.method != "POST")
      return web::error(w, "method not allowed", 405);
    if (r.path == "/healthz") {
      h.set("Content-Type", "text/plain");
      w.writeHeader(200);
      if (r.method != "HEAD") (void)w.write("ok wrv-quotes");
      return;
    }
    if (r.path == "/robots.txt") {
      h.set("Content-Type", "text/plain");
      w.writeHeader(200);
      if (r.method != "HEAD") (void)w.write("User-agent: *\nDisallow: /\n");
      return;
    }
    if (r.path.starts_with("/q/")) return handleQuotePublic(w, r);
    qpPage(w, 404, "Page not found",
           "<p>This address is only for answering quotes. Use the link in the email you received, or call us.</p>");
  };
}

void startQuotePublic() {
  web::ServerOptions o;
  o.readHeaderTimeout = 10s;
  o.readTimeout = 20s;
  o.writeTimeout = 60s;
  o.maxHeaderBytes = 32768;
  // A customer's answer to a quote now and then: one I/O thread is plenty (the handlers run on
  // the server's pool), and each more would keep a stack resident for the program's life.
  o.ioThreads = 1;
  // Served for the program's life; a failing handler ends in 500 and a crash-log line (the
  // server's failure reporter), the connection limit stays.
  static web::Server* server = new web::Server(quotePublicHandler(), o);
  // Listens on the loopback address only, so other machines reach the page only through something
  // on this one that forwards to it.
  std::string address = "127.0.0.1:" + std::to_string(quotePagePort());
  auto id = server->listen(address);
  if (id && server->serve(*id)) {
    std::lock_guard held(gQlMu);
    gQl.listening = true;
  } else {
    char line[120];
    std::snprintf(line, sizeof line, "Port %d is in use by another program, so the quote page can't start.",
                  quotePagePort());
    std::lock_guard held(gQlMu);
    gQl.listenErr = line;
  }
  // Started even if the port couldn't be opened; quoteLinkBase then still gives no Funnel address.
  // The first check runs at once, as the Funnel address isn't kept between runs.
  std::thread([] {
    while (true) {
      funnelTaskOnce();
      std::this_thread::sleep_for(kTaskEvery);
    }
  }).detach();
}

}  // namespace tessary::field
