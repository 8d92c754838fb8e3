/*
 * Lets other devices on the office network or on Tailscale open the program. setRemote opens a TLS
 * listener for the program itself and a plain HTTP one for the page where a device fetches the
 * office certificate; handleRemote switches this over HTTP and remoteStatus reports it. Listener
 * state and Tailscale certificate state live in two process-wide objects, each with its own mutex.
 * Whoever changes a certificate calls updateCerts afterwards, which fills the store the TLS
 * listener uses. A background thread renews both certificates, and the request checks decide which
 * peers and host names are accepted.
 */
#include "zuriredu/source/remote.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "shared/json/json.h"
#include "shared/platform/runvalue.h"
#include "shared/web/cert_store.h"
#include "shared/web/headers.h"
#include "shared/web/port.h"
#include "shared/web/server.h"
#include "shared/webguard/webguard.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "shared/core/text.h"
#include "shared/officeca/officeca.h"
#include "shared/tailcert/tailcert.h"
#include "zuriredu/source/qrcode.h"
#include "zuriredu/source/service.h"
#include "zuriredu/source/settings.h"
#include "shared/web/baseports.h"

namespace tessary::zuriredu {
namespace {

using namespace officeca;

using namespace std::chrono_literals;

constexpr int kTLSPort = web::baseport::kDispatchRemote;
constexpr int kSetupPort = web::baseport::kDispatchDeviceSetup;

// mu guards the switch, the listener ids and the error text. lnTLS is set exactly while on is
// true; lnSetup may be empty even then, when its port couldn't be opened. The servers are made at
// the first switch-on and kept after a switch-off, so a set listener id implies that its server
// exists.
struct Remote {
  std::mutex mu;
  bool on = false;
  std::optional<web::Server::ListenerId> lnTLS;
  std::optional<web::Server::ListenerId> lnSetup;
  std::string listenErr;
  std::shared_ptr<web::Handler> handler = std::make_shared<web::Handler>();
  std::unique_ptr<web::Server> tlsServer;
  std::unique_ptr<web::Server> setupServer;
  std::shared_ptr<web::CertStore> certs = std::make_shared<web::CertStore>();
};

// cert and domain are set together, so a domain is known only once a certificate has loaded.
// status is the text for the settings screen; it can report a failed renewal while an earlier
// certificate stays in use.
struct TsHTTPS {
  std::mutex mu;
  std::string domain;
  std::string status;
  std::optional<web::CertKey> cert;
};

// Never deleted, so the detached threads below can still use it while the process exits. The same
// goes for ts().
Remote& remote() {
  static Remote* r = new Remote;
  return *r;
}

TsHTTPS& ts() {
  static TsHTTPS* t = new TsHTTPS;
  return *t;
}

// Guards tsLast alone. It is a separate lock from the one in TsHTTPS, and the code never holds
// both at once.
std::mutex tsMu;
std::chrono::steady_clock::time_point tsLast{};  // zero: never

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can have for bytes above 127.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A relay in front of the request (rule of the suite: a relayed request is never local).
bool relayed(const web::Request& r) {
  for (const char* h : {"X-BW-Client", "X-Forwarded-For", "Forwarded", "Via"}) {
    if (!r.headers.get(h).empty()) return true;
  }
  return false;
}

bool privateIP(const web::IPAddr& ip) {
  if (ip.v4()) {
    // IPv4 ranges are decided by privateV4; only the IPv6 range is tested here.
    IPv4 a{ip.bytes[0], ip.bytes[1], ip.bytes[2], ip.bytes[3]};
    return privateV4(a);
  }
  // The mask drops the lowest bit, so first bytes 0xfc and 0xfd both match.
  return (ip.bytes[0] & 0xfe) == 0xfc;  // fc00::/7
}

bool linkLocal(const web::IPAddr& ip) {
  if (ip.v4()) return ip.bytes[0] == 169 && ip.bytes[1] == 254;
  return ip.bytes[0] == 0xfe && (ip.bytes[1] & 0xc0) == 0x80;
}

bool cgnat(const web::IPAddr& ip) {
  return ip.v4() && inCGNAT(IPv4{ip.bytes[0], ip.bytes[1], ip.bytes[2], ip.bytes[3]});
}

// The host part of a Host header; the whole header when it has no port.
std::string hostPart(std::string_view host) {
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close != std::string_view::npos && (close + 1 == host.size() || host[close + 1] == ':')) {
      if (close + 1 < host.size()) return std::string(host.substr(1, close - 1));
    }
    return std::string(host);
  }
  auto colon = host.find(':');
  if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
    return std::string(host.substr(0, colon));
  }
  return std::string(host);
}

// The TLS certificates: the Tailscale one for its own name, the office leaf for every other
// name, else whichever there is. Called whenever either certificate changes.
void updateCerts() {
  std::optional<web::CertKey> tsCert;
  {
    std::lock_guard lock(ts().mu);
    tsCert = ts().cert;
  }
  (void)tailcert::serveCerts(*remote().certs, localLeaf(), std::move(tsCert));
}

web::ServerOptions serverOptions(std::chrono::milliseconds headerTime) {
  web::ServerOptions o;
  o.readHeaderTimeout = headerTime;
  webguard::Timeouts(o);
  return o;
}

}  // namespace

bool remoteOn() {
  std::lock_guard lock(remote().mu);
  return remote().on;
}

// A request counts as local only when it comes from a loopback peer, without TLS and without relay
// headers. So this computer's own browser counts as remote when it uses the https address, and a
// request with an unknown peer does too.
bool isRemote(const web::Request& r) {
  if (r.tls || relayed(r)) return true;
  return !r.peer || !r.peer->loopback();
}

// Looks at the address of the connection, not at any header. An unknown peer is refused.
bool remoteClientOK(const web::Request& r) {
  if (!r.peer) return false;
  const web::IPAddr& ip = *r.peer;
  return ip.loopback() || privateIP(ip) || linkLocal(ip) || cgnat(ip);
}

// Asks the system for its addresses on each call, so an address that changed while the program
// runs is seen. If the list can't be read the answer is false, and remoteHostOK then doesn't
// accept the address this way.
bool isOwnIP(const web::IPAddr& ip) {
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (auto* i = list; i != nullptr && !found; i = i->ifa_next) {
    // Entries may come without an address or a netmask; they are passed over, since reading the
    // family through a null pointer would crash.
    if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr) continue;
    web::IPAddr a;
    if (i->ifa_addr->sa_family == AF_INET) {
      a.len = 4;
      std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, 4);
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      const auto* s6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
      // An IPv4 address written as ::ffff:a.b.c.d is reduced to its last 4 bytes, so that it
      // compares equal to the plain IPv4 form.
      if (IN6_IS_ADDR_V4MAPPED(&s6->sin6_addr)) {
        a.len = 4;
        std::memcpy(a.bytes.data(), s6->sin6_addr.s6_addr + 12, 4);
      } else {
        a.len = 16;
        std::memcpy(a.bytes.data(), s6->sin6_addr.s6_addr, 16);
      }
    } else {
      continue;
    }
    found = a == ip;
  }
  ::freeifaddrs(list);
  return found;
}

// Checks the name the client asked for, while remoteClientOK checks where it connects from. The
// port, one trailing dot and letter case are taken off first: "Office-PC.local.:8443" is compared
// as "office-pc.local". An IP address that isn't among the office names passes only if it is in a
// private or carrier-grade NAT range and belongs to this computer at this moment.
bool remoteHostOK(const web::Request& r) {
  std::string host = hostPart(r.host);
  if (host.ends_with('.')) host.pop_back();
  host = lower(host);
  if (host == "localhost" || host == "127.0.0.1") return true;
  {
    std::lock_guard lock(ts().mu);
    // The empty test comes first because the domain stays empty until a certificate has loaded.
    if (!ts().domain.empty() && host == lower(ts().domain)) return true;
  }
  if (tailcert::isMagicDNSName(host)) return true;
  OfficeNames names = officeNames();
  if (std::find(names.names.begin(), names.names.end(), host) != names.names.end()) return true;
  for (const auto& a : names.addrs) {
    if (ipText(a) == host) return true;
  }
  if (auto ip = web::IPAddr::parse(host)) {
    if ((cgnat(*ip) || privateIP(*ip)) && isOwnIP(*ip)) return true;
  }
  return false;
}

// Holds mu from start to end, so two switches can't overlap, and code called from here must not
// take it again. Switching to the state already in force succeeds and opens or closes nothing
// further.
Status setRemote(bool on, std::optional<web::Handler> handler) {
  Remote& s = remote();
  std::lock_guard lock(s.mu);
  // Happens before the on/off decision, so a new handler takes effect even if remote access is
  // already on. The server's lambda shares this object, so its content is replaced and the pointer
  // stays.
  if (handler) *s.handler = std::move(*handler);
  if (!on) {
    s.on = false;
    // Only the listeners are closed. The server objects stay and are used again at the next
    // switch-on.
    if (s.lnTLS) (void)s.tlsServer->closeListener(*s.lnTLS);
    if (s.lnSetup) (void)s.setupServer->closeListener(*s.lnSetup);
    s.lnTLS.reset();
    s.lnSetup.reset();
    s.listenErr.clear();
    return ok();
  }
  if (s.on) return ok();
  (void)refreshLocalCert();  // a failure shows as certError; Tailscale may still serve
  // Fills the store before the TLS listener opens, so that the first connection can already find a
  // certificate.
  updateCerts();
  if (!s.tlsServer) {
    auto h = s.handler;
    // The lambda keeps its own shared pointer to the handler and looks through it at each request,
    // which is how a handler passed in later reaches a server made earlier.
    s.tlsServer = std::make_unique<web::Server>([h](web::ResponseWriter& w, web::Request& r) { (*h)(w, r); },
                                                serverOptions(15s));
    s.setupServer = std::make_unique<web::Server>(webguard::Wrap(handleSetupPage, webguard::kBodyLimit),
                                                  serverOptions(10s));
  }
  int tlsPort = web::port(kTLSPort);
  auto ln = s.tlsServer->listenTls(":" + std::to_string(tlsPort), s.certs);
  if (!ln) {
    // A failure here leaves on false, so a later call tries the port again. The text is also kept
    // in listenErr for remoteStatus.
    s.listenErr = "Port " + std::to_string(tlsPort) +
                  " is in use by another program, so other devices can't open Zuriredu.";
    return failMsg(s.listenErr);
  }
  s.lnTLS = *ln;
  s.on = true;
  s.listenErr.clear();
  (void)s.tlsServer->serve(*ln);
  // The setup page is optional: if its port can't be opened, remote access still counts as on and
  // lnSetup stays empty. It is plain HTTP because a new device doesn't trust the office
  // certificate yet.
  if (auto setup = s.setupServer->listen(":" + std::to_string(web::port(kSetupPort)))) {
    s.lnSetup = *setup;
    (void)s.setupServer->serve(*setup);
  }
  // Runs on its own thread so that neither the caller nor mu, still held here, waits for
  // Tailscale.
  std::thread(tsRefreshOnce).detach();
  return ok();
}

// Fetches the Tailscale certificate once and records either the certificate or a text that says
// why there is none. The failure cases return early and leave an earlier certificate and its
// domain in place.
void tsRefreshOnce() {
  {
    std::lock_guard lock(tsMu);
    // Stamped before the fetch, so a failed attempt counts as well and the 12 hours run from the
    // last try.
    tsLast = std::chrono::steady_clock::now();
  }
  auto setStatus = [](std::string text) {
    std::lock_guard lock(ts().mu);
    ts().status = std::move(text);
  };
  tailcert::Fetch f = tailcert::fetchCert(localDir());
  switch (f.outcome) {
    case tailcert::Outcome::NotInstalled:
      return setStatus(
          "Tailscale isn't installed on this PC (only needed to open Zuriredu away from the office).");
    case tailcert::Outcome::StatusFailed:
      return setStatus("Tailscale isn't running or isn't signed in on this PC.");
    case tailcert::Outcome::NoDomains:
      return setStatus(
          "HTTPS certificates are turned off for your Tailscale network. Turn on MagicDNS and HTTPS "
          "Certificates on the DNS page of the Tailscale admin console (https://" +
          std::string(tailcert::kAdminConsoleHost) + "/admin/dns), then try again.");
    case tailcert::Outcome::NotLoaded:
    case tailcert::Outcome::Loaded:
      break;
  }
  // This doesn't return yet: files from an earlier issue may still have loaded. If they did, the
  // block below clears this text again.
  if (!f.certFailure.empty())
    setStatus("Tailscale couldn't issue the certificate for " + f.domain + ": " + f.certFailure);
  if (!f.cert) return;  // files that don't load: an earlier certificate stays
  {
    // The block ends before updateCerts, which takes the same mutex; calling it inside would
    // deadlock.
    std::lock_guard lock(ts().mu);
    ts().cert = std::move(f.cert);
    ts().domain = f.domain;
    ts().status.clear();
  }
  updateCerts();
}

// Wakes every 10 minutes, the first time 10 minutes after the start. The office certificate is
// refreshed only while remote access is on; the Tailscale fetch doesn't depend on that. Call it
// once, since each call starts another endless thread.
void startRemoteUpkeep() {
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(600s);
      if (remoteOn()) {
        (void)refreshLocalCert();
        updateCerts();
      }
      bool due;
      {
        std::lock_guard lock(tsMu);
        // The zero value has its own test because the steady clock may start near zero at boot,
        // and the difference alone might then stay under 12 hours.
        due = tsLast == std::chrono::steady_clock::time_point{} ||
              std::chrono::steady_clock::now() - tsLast > 12h;
      }
      {
        std::lock_guard lock(ts().mu);
        // Without a certificate the fetch is tried at every wake-up, so turning on HTTPS in
        // Tailscale is noticed within about 10 minutes. With one, it is tried once more than 12
        // hours have passed.
        due = due || !ts().cert;
      }
      if (due) tsRefreshOnce();
    }
  }).detach();
}

// Copies each group of state under its own lock, one after the other, and builds the answer with
// no lock held. The caller must hold neither mutex.
std::string remoteStatus(const web::Request& r) {
  bool on;
  std::string listenErr;
  {
    std::lock_guard lock(remote().mu);
    on = remote().on;
    listenErr = remote().listenErr;
  }
  std::string tsURL, tsStatus;
  {
    std::lock_guard lock(ts().mu);
    // The address is offered only with a loaded certificate; otherwise "tailscale" is an empty
    // string and its status text explains why.
    if (ts().cert && !ts().domain.empty())
      tsURL = "https://" + ts().domain + ":" + std::to_string(web::port(kTLSPort)) + "/";
    tsStatus = ts().status;
  }
  std::string certError = caError();
  std::vector<std::string> office = officeHTTPSURLs(web::port(kTLSPort));
  std::vector<std::string> setup = officeCAURLs(web::port(kSetupPort));
  json::Writer out;
  out.beginObject().member("on", on).member("error", listenErr).member("certError", certError);
  out.key("office").beginArray();
  for (const auto& u : office) out.value(u);
  out.endArray();
  out.member("tailscale", tsURL).member("tailscaleStatus", tsStatus);
  out.key("setup").beginArray();
  for (const auto& u : setup) out.value(u);
  out.endArray();
  out.member("fingerprint", caFingerprint())
      .member("here", !isRemote(r))
      .member("autostart", platform::autostartEnabled(runSpec()))
      .member("autostartOK", true)
      .member("service", runningAsService());
  // The QR codes are left out while remote access is off, since the addresses wouldn't answer.
  // Only the first setup address gets one, while each office address does.
  if (on) {
    if (!setup.empty()) out.member("setupQR", qrData(setup.front()));
    if (!tsURL.empty()) out.member("tailscaleQR", qrData(tsURL));
    out.key("officeQR").beginArray();
    for (const auto& u : office) out.value(qrData(u));
    out.endArray();
  }
  out.endObject();
  return out.str();
}

// GET and HEAD report the state, POST changes it and answers with the new state. The switch is
// handled before autostart, and an error in the first ends the request before the second.
void handleRemote(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "GET" || r.method == "HEAD") return jsonOutText(w, 200, remoteStatus(r));
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string body;
  if (!readBodyOrRefuse(w, r, 4096, body)) return;
  auto v = json::parse(body);
  std::optional<bool> on, autostart;
  bool good = v && v->isObject();
  if (good) {
    auto o = json::optBool(*v, "on");
    auto a = json::optBool(*v, "autostart");
    // Nothing is changed until both members have been read, so a bad "autostart" can't leave a
    // request half done.
    good = o && a;
    if (good) {
      on = *o;
      autostart = *a;
    }
  }
  if (!good) return jsonError(w, 400, "bad request");
  if (on) {
    // The switch comes before the saved setting, so a port that is in use answers 409 and the old
    // setting stays on disk.
    if (auto st = setRemote(*on); !st) return jsonError(w, 409, st.error().message());
    LocalSettings s = loadSettings();
    s.remote = *on;
    // The state changed either way; a setting that didn't save is said, not hidden.
    if (auto st = saveSettings(s); !st) {
      return jsonError(w, 500,
                       "Remote access was changed, but the setting couldn't be saved, so it won't last "
                       "past a restart: " +
                           st.error().message());
    }
    // Switching remote access off also ends autostart. An explicit autostart value is applied
    // after this and wins: {"on":false,"autostart":true} leaves autostart on.
    if (!*on && platform::autostartEnabled(runSpec())) (void)platform::setAutostart(runSpec(), false);
  }
  if (autostart) {
    auto exe = platform::exePath();
    // Only turning autostart on is refused for a program run from inside a zip; turning it off
    // still works. If the program's path can't be found, this test is skipped.
    if (*autostart && exe && platform::runningFromZip(*exe)) return jsonError(w, 409, runSpec().zipRefusal);
    if (auto st = platform::setAutostart(runSpec(), *autostart); !st)
      return jsonError(w, 409, st.error().message());
  }
  jsonOutText(w, 200, remoteStatus(r));
}

// Pads with zeros on the right or cuts to 32 characters, then groups them 8-4-4-4-12. "0A1B"
// becomes "0A1B0000-0000-0000-0000-000000000000". The same input gives the same id, so a profile
// for the same certificate keeps its ids from one download to the next.
std::string uuidFrom(std::string t) {
  while (t.size() < 32) t += '0';
  t.resize(32);
  return t.substr(0, 8) + "-" + t.substr(8, 4) + "-" + t.substr(12, 4) + "-" + t.substr(16, 4) + "-" +
         t.substr(20);
}

// Builds an Apple configuration profile with the office certificate inside. Without a certificate
// it answers 404.
void handleOfficeCAProfile(web::ResponseWriter& w, web::Request&) {
  std::string der = caDER();
  if (der.empty()) return web::error(w, "404 page not found", 404);
  char buf[256] = {};
  // One byte less than the buffer is offered and the buffer starts zeroed, so the name ends with a
  // zero byte even if it was cut. If the call fails the name is empty.
  std::string host = ::gethostname(buf, sizeof buf - 1) == 0 ? buf : "";
  std::string id;
  // Anything but letters and digits becomes a dash, so "Front-PC.local" gives "front-pc-local" and
  // the id needs no escaping in the XML below.
  for (char c : host)
    id += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
  std::string hex = caSerialHex();
  static const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around to a huge number for fewer than 2
  // bytes. The uint8_t casts matter as well: a negative char would set the high bits of v.
  for (; i + 2 < der.size(); i += 3) {
    uint32_t v = (uint8_t(der[i]) << 16) | (uint8_t(der[i + 1]) << 8) | uint8_t(der[i + 2]);
    for (int s = 18; s >= 0; s -= 6) b64 += kB64[(v >> s) & 63];
  }
  // One or two bytes are left over. A single byte 0x4D gives 19 and 16, so "TQ" and then two "=";
  // with two bytes the third character carries data and only one "=" follows.
  if (i < der.size()) {
    uint32_t v = uint8_t(der[i]) << 16;
    if (i + 1 < der.size()) v |= uint8_t(der[i + 1]) << 8;
    b64 += kB64[(v >> 18) & 63];
    b64 += kB64[(v >> 12) & 63];
    b64 += i + 1 < der.size() ? kB64[(v >> 6) & 63] : '=';
    b64 += '=';
  }
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n"
      "<key>PayloadContent</key>\n<array>\n<dict>\n"
      "<key>PayloadCertificateFileName</key>\n<string>Tessary-office-certificate.cer</string>\n"
      "<key>PayloadContent</key>\n<data>" +
      b64 +
      "</data>\n"
      "<key>PayloadDisplayName</key>\n<string>Tessary office certificate</string>\n"
      "<key>PayloadIdentifier</key>\n<string>com.tessary.officeca." +
      id +
      ".cert</string>\n"
      "<key>PayloadType</key>\n<string>com.apple.security.root</string>\n"
      "<key>PayloadUUID</key>\n<string>" +
      uuidFrom(hex) +
      "</string>\n"
      "<key>PayloadVersion</key>\n<integer>1</integer>\n"
      "</dict>\n</array>\n"
      "<key>PayloadDisplayName</key>\n<string>Tessary office certificate (" +
      text::escapeHtml(host) +
      ")</string>\n"
      "<key>PayloadDescription</key>\n<string>Lets this device open Tessary Zuriredu and Tessary Rovarin "
      "securely on "
      "the office network.</string>\n"
      "<key>PayloadIdentifier</key>\n<string>com.tessary.officeca." +
      id +
      "</string>\n"
      "<key>PayloadRemovalDisallowed</key>\n<false/>\n"
      "<key>PayloadType</key>\n<string>Configuration</string>\n"
      "<key>PayloadUUID</key>\n<string>" +
      uuidFrom("FF" + hex) +
      "</string>\n"
      "<key>PayloadVersion</key>\n<integer>1</integer>\n"
      "</dict>\n</plist>\n";
  w.header().set("Content-Type", "application/x-apple-aspen-config");
  w.header().set("Content-Disposition", "attachment; filename=\"Tessary-office-certificate.mobileconfig\"");
  w.writeHeader(200);
  (void)w.write(body);
}

// Served without sign-in to nearby devices: a peer outside the accepted ranges, or a request that
// came through a relay, gets 403 before any path is looked at.
void handleSetupPage(web::ResponseWriter& w, web::Request& r) {
  if (!remoteClientOK(r) || relayed(r)) return web::error(w, "forbidden", 403);
  // Set before the branches, so it is already in place when the two download handlers run.
  w.header().set("Cache-Control", "no-store");
  if (r.path == "/office-ca.crt") return handleOfficeCA(w, r);
  if (r.path == "/office-ca.mobileconfig") return handleOfficeCAProfile(w, r);
  if (r.path != "/") return web::error(w, "404 page not found", 404);
  std::string fp = caFingerprint();
  // The last 8 bytes ("AB:" each, less the last colon): a forged certificate can be made to match 4.
  std::string tail = fp.size() < 24 ? fp : fp.substr(fp.size() - 23);
  std::string host = hostPart(r.host);
  // hostPart takes the brackets off "[fd00::1]:8080", and a URL needs them around an IPv6 address.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  // Keeps the host the device has just reached this page with and changes only the scheme and the
  // port. It comes from the request, so it is escaped wherever the page uses it.
  std::string open = "https://" + host + ":" + std::to_string(web::port(kTLSPort)) + "/";
  std::string domain;
  {
    std::lock_guard lock(ts().mu);
    domain = ts().domain;
  }
  std::string page =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n"
      "<title>Tessary Zuriredu - set up this device</title>\n<style>\n"
      "body{font:17px/1.45 -apple-system,system-ui,sans-serif;margin:0 auto;max-width:40em;padding:1em;"
      "background:#f6f7f9;color:#13233a}\n"
      "section{background:#fff;border-radius:12px;padding:1em 1.2em;margin:1em 0;box-shadow:0 1px 3px "
      "#0002}\n"
      "a.btn{display:block;text-align:center;background:#1f6feb;color:#fff;text-decoration:none;border-"
      "radius:10px;"
      "padding:.8em;margin:.6em 0;font-weight:600}\n"
      "code{font-family:ui-monospace,monospace;word-break:break-all}\n"
      "@media (prefers-color-scheme: "
      "dark){body{background:#0d1117;color:#e6edf3}section{background:#161b22}}\n"
      "</style>\n</head>\n<body>\n<h1>Set up this device for Tessary Zuriredu</h1>\n"
      "<section>\n<h2>1 · Install the office certificate (once per device)</h2>\n"
      "<a class=\"btn\" href=\"/office-ca.mobileconfig\">iPad / iPhone: install the office certificate</a>\n"
      "<ol><li>Open this page in Safari and tap the button; allow the download.</li>"
      "<li>Open the Settings app, tap \"Profile Downloaded\" and install it.</li>"
      "<li>In Settings &gt; General &gt; About &gt; Certificate Trust Settings, turn on full trust for "
      "\"Tessary office certificate\".</li></ol>\n"
      "<a class=\"btn\" href=\"/office-ca.crt\">Mac: download the office certificate</a>\n"
      "<ol><li>Open the downloaded file; Keychain Access adds it to the System keychain.</li>"
      "<li>Double-click \"Tessary office certificate\", open Trust and set it to Always Trust.</li></ol>\n"
      "<p>Firefox keeps its own certificates: import the file under Settings &gt; Privacy &amp; Security "
      "&gt; "
      "Certificates.</p>\n"
      "<p>Fingerprint (SHA-256) ends in <code>" +
      text::escapeHtml(tail) +
      "</code> - it matches the one on the office PC's Settings screen.</p>\n</section>\n"
      "<section>\n<h2>2 · Open Zuriredu</h2>\n"
      "<a class=\"btn\" href=\"" +
      text::escapeHtml(open) + "\">Open Tessary Zuriredu</a>\n<p><code>" + text::escapeHtml(open) +
      "</code></p>\n"
      "<p>Sign in with your own username and password. To keep it handy, add the page to the Home Screen "
      "(Share &gt; "
      "Add to Home Screen) or to the Dock (File &gt; Add to Dock).</p>\n";
  // The domain is set only when a Tailscale certificate has loaded, so this link doesn't appear
  // before that address has one.
  if (!domain.empty()) {
    std::string tsURL = "https://" + domain + ":" + std::to_string(web::port(kTLSPort)) + "/";
    page += "<p>Have Tailscale on this device? Use <a href=\"" + text::escapeHtml(tsURL) +
            "\">the Tailscale address</a> instead: nothing to install, and it works away from the office "
            "too.</p>\n";
  }
  page += "</section>\n</body>\n</html>\n";
  w.header().set("Content-Type", "text/html; charset=utf-8");
  w.writeHeader(200);
  (void)w.write(page);
}

}  // namespace tessary::zuriredu
