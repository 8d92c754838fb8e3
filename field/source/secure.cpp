/*
 * Moves phones from plain HTTP to HTTPS once HTTPS can be served. A request enters at secureGate,
 * which lets TLS, loopback and the certificate download through, asks httpBlocked about the rest,
 * and leaves the answer to refuse, with the address chosen by secureURLFor. The switch behind it
 * is cfg().allowHttp, read and written under cfgMu; handleAdminSecure sets it and answers with
 * secureStatus, worked out after the change.
 */
#include "field/source/secure.h"

#include <mutex>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/movepage.h"
#include "field/source/requestguard.h"
#include "field/source/tailscale.h"
#include "shared/officeca/officeca.h"
#include "shared/qrcode/qrcode.h"
#include "shared/tailcert/tailcert.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr std::size_t kSwitchBody = 4096;

// The Host header without its port; brackets of an IPv6 address are kept.
std::string hostOnly(std::string_view host) {
  if (host.starts_with('[')) {
    auto close = host.find(']');
    return std::string(close == std::string_view::npos ? host : host.substr(0, close + 1));
  }
  auto colon = host.find(':');
  if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos)
    return std::string(host.substr(0, colon));
  return std::string(host);
}

bool cgnatHost(std::string host) {
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  auto ip = web::IPAddr::parse(host);
  return ip && inCGNAT(*ip);
}

std::string tailscaleURL() { return tsHTTPSInfo()["url"].str(); }

void refuse(web::ResponseWriter& w, web::Request& r) {
  SecureURL to = secureURLFor(r);
  // Without no-store a browser could go on showing a kept move page after the switch is turned
  // off.
  w.header().set("Cache-Control", "no-store");
  if (r.path.starts_with("/api/")) {
    json::Value out = json::Value::newObject();
    out.set("error", "This app now only works on the secure address: " + to.url);
    out.set("httpsUrl", to.url);
    out.set("secureOnly", true);
    return jsonOut(w, 403, out);
  }
  if (r.method == "GET" || r.method == "HEAD") {
    w.header().set("Content-Type", "text/html; charset=utf-8");
    w.writeHeader(200);
    if (r.method == "GET") w.write(movePage(to.url, to.office, tailscaleURL()));
    return;
  }
  web::error(w, "Use the secure address: " + to.url, 403);
}

json::Value textList(const std::vector<std::string>& list) {
  json::Value out = json::Value::newArray();
  for (const auto& s : list) out.push(s);
  return out;
}

}  // namespace

bool secureOnlyWanted() {
  std::lock_guard held(cfgMu());
  return !cfg().allowHttp;
}

bool httpsActive() {
  if (!tsListening()) return false;
  return tsHaveCert() || officeca::localLeaf().has_value();
}

bool httpBlocked() { return secureOnlyWanted() && httpsActive(); }

SecureURL secureURLFor(const web::Request& r) {
  std::string ts = tailscaleURL();
  std::string host = hostOnly(r.host);
  auto peer = clientIP(r);
  bool overTailscale = (peer && inCGNAT(*peer)) || cgnatHost(host) || tailcert::isMagicDNSName(host);
  if ((overTailscale && !ts.empty()) || host.empty() || !officeca::localLeaf()) return {ts, false};
  return {"https://" + host + ":" + std::to_string(securePort()) + "/", true};
}

bool secureGate(web::ResponseWriter& w, web::Request& r) {
  if (r.tls) {
    // Sent only over TLS, since browsers ignore this header on plain HTTP.
    w.header().set("Strict-Transport-Security", "max-age=31536000");
    return false;
  }
  auto peer = clientIP(r);
  if (peer && peer->loopback()) return false;
  // A phone needs this certificate before it can trust the office address, so the download has to
  // work on the plain one.
  if (r.path == "/office-ca.crt") return false;
  if (!httpBlocked()) return false;
  refuse(w, r);
  return true;
}

std::vector<std::string> officeHTTPSURLs() { return officeca::officeHTTPSURLs(securePort()); }
std::vector<std::string> officeCAURLs() { return officeca::officeCAURLs(port()); }

json::Value secureStatus() {
  bool wanted = secureOnlyWanted();
  bool active = httpsActive();
  json::Value info = tsHTTPSInfo();
  std::string status = tsListenErr();
  // The first text that isn't empty wins: the listener's error, then the certificate authority's,
  // then Tailscale's own status.
  if (status.empty()) status = officeca::caError();
  if (status.empty()) status = info["status"].str();
  std::vector<std::string> ca = officeCAURLs();
  json::Value out = json::Value::newObject();
  out.set("wanted", wanted);
  out.set("active", active);
  // Worked out from the two values above, so the three members agree within one answer.
  out.set("blocked", wanted && active);
  out.set("url", info["url"].str());
  out.set("status", status);
  out.set("office", textList(officeHTTPSURLs()));
  out.set("ca", textList(ca));
  out.set("caQR", ca.empty() ? std::string() : qrcode::pngDataURL(ca.front(), 200));
  out.set("fingerprint", officeca::caFingerprint());
  return out;
}

std::string jsString(std::string_view text) {
  return json::encode(json::Value(std::string(text)), {.escapeHtml = true});
}

void handleAdminSecure(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  // Like the other switches: a body that is missing or doesn't decode turns secure-only on.
  bool allow = false;
  if (auto body = web::readUpTo(r, kSwitchBody)) {
    if (auto v = json::parse(*body); v && v->isObject()) {
      // Only a JSON boolean counts; the string "true" leaves allow false.
      if (const json::Value* a = v->find("allowHttp"); a && a->isBool()) allow = a->asBool();
    }
  }
  {
    // The block releases cfgMu before secureStatus, which takes it again through secureOnlyWanted.
    std::lock_guard held(cfgMu());
    cfg().allowHttp = allow;
    if (auto st = saveConfigLocked(); !st) {
      json::Value e = json::Value::newObject();
      e.set("error", st.error().message());
      return jsonOut(w, 500, e);
    }
  }
  jsonOut(w, 200, secureStatus());
}

}  // namespace tessary::field
