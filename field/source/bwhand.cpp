#include "field/source/bwhand.h"

#include <charconv>
#include <map>
#include <mutex>
#include <vector>

#include "field/source/config.h"
#include "field/source/opsync.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "field/source/unlocks.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/maps/points.h"
#include "shared/tailcert/tailcert.h"
#include "shared/web/baseports.h"
#include "shared/web/port.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNotRight = "That link isn't right.";
constexpr const char* kRunOut = "That link has run out.";
constexpr const char* kUsed = "That link was already used.";
constexpr const char* kNobody =
    "You can't be signed in from Bitwell Mobile right now (turned off in Zuriredu, or the office PC is "
    "still catching up).";
constexpr std::string_view kViews[] = {"tc", "quotes", "pos", "rcpts", "acct", ""};
constexpr auto kLinkLife = 300s;
constexpr auto kRemember = 600s;

std::mutex& bwUsedMu() {
  static std::mutex mu;
  return mu;
}
std::map<std::string, TimePoint>& bwUsed() {
  static auto* used = new std::map<std::string, TimePoint>;
  return *used;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

void refusePage(web::ResponseWriter& w, std::string_view message) {
  w.header().set("Content-Type", "text/html; charset=utf-8");
  w.header().set("Cache-Control", "no-store");
  w.writeHeader(403);
  (void)w.write(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Tessary Rovarin</title></head>"
      "<body style=\"font-family:-apple-system,system-ui,'Segoe UI',Roboto,sans-serif;padding:24px\">"
      "<h1>Tessary Rovarin</h1><p>" +
      text::escapeHtml(message) +
      "</p><p><a href=\"/\">Sign in here</a> with your name and key shop PIN, or go back to Bitwell Mobile "
      "and tap the button again.</p></body></html>\n");
}

// The signature is remembered before it is checked, so a wrong one is used up as well.
bool firstUse(const std::string& sig, TimePoint now) {
  std::lock_guard held(bwUsedMu());
  auto& used = bwUsed();
  std::erase_if(used, [&](const auto& e) { return now - e.second > kRemember; });
  return used.emplace(sig, now).second;
}

// The host of an http(s) address ("" when it has none or names a user).
std::string hostOf(std::string_view url, int& port) {
  const bool tls = url.starts_with("https://");
  url.remove_prefix(tls ? 8 : 7);
  std::string_view auth = url.substr(0, url.find_first_of("/?#"));
  port = tls ? 443 : 80;
  if (auth.find('@') != std::string_view::npos || auth.find('\\') != std::string_view::npos) return "";
  std::string_view host = auth;
  if (auth.starts_with('[')) {
    size_t close = auth.find(']');
    if (close == std::string_view::npos) return "";
    host = auth.substr(1, close - 1);
    auth.remove_prefix(close + 1);
    if (!auth.empty() && auth.front() != ':') return "";
    auth = auth.empty() ? auth : auth.substr(1);
  } else {
    size_t colon = auth.find(':');
    host = auth.substr(0, colon);
    auth = colon == std::string_view::npos ? std::string_view() : auth.substr(colon + 1);
  }
  if (!auth.empty()) {
    int p = 0;
    auto [end, ec] = std::from_chars(auth.data(), auth.data() + auth.size(), p);
    if (ec != std::errc() || end != auth.data() + auth.size() || p <= 0 || p > 65535) return "";
    port = p;
  }
  return std::string(host);
}

std::string requestHost(std::string_view host) {
  if (host.starts_with('[')) return std::string(host.substr(1, host.find(']') - 1));
  return std::string(host.substr(0, host.rfind(':') == std::string_view::npos ? host.size() : host.rfind(':')));
}

}  // namespace

std::string keptBack(std::string_view back, const web::Request& r) {
  if (!(back.starts_with("https://") || back.starts_with("http://")) || back.size() > 200 ||
      back.find_first_of("\"'<> ") != std::string_view::npos)
    return "";
  int backPort = 0;
  std::string host = hostOf(back, backPort);
  if (host.empty()) return "";
  if (web::equalFold(host, requestHost(r.host))) return std::string(back);
  if (auto ip = web::IPAddr::parse(host)) {
    if (ip->loopback()) {
      return *ip == *web::IPAddr::parse("127.0.0.1") && backPort == web::port(web::baseport::kKeyShopMobile)
                 ? std::string(back)
                 : "";
    }
    return shopNetwork(*ip) ? std::string(back) : "";
  }
  return tailcert::isMagicDNSName(host) ? std::string(back) : "";
}

void forgetUsedLinks() {
  std::lock_guard held(bwUsedMu());
  bwUsed().clear();
}

void handleBWHand(web::ResponseWriter& w, web::Request& r) {
  rvOpsSync();  // a key shop PIN set at the office a moment ago counts
  const std::string token = r.query("t");
  const auto parts = split(token, '.');
  if (parts.size() != 4) return refusePage(w, kNotRight);
  const std::string_view opId = parts[0], expText = parts[1], view = parts[2], sig = parts[3];
  if (std::find(std::begin(kViews), std::end(kViews), view) == std::end(kViews)) return refusePage(w, kNotRight);
  const TimePoint now = tessary::now();
  const int64_t nowSec = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  int64_t exp = 0;
  auto [end, ec] = std::from_chars(expText.data(), expText.data() + expText.size(), exp);
  if (expText.empty() || ec != std::errc() || end != expText.data() + expText.size() || exp < nowSec ||
      exp > nowSec + kLinkLife.count())
    return refusePage(w, kRunOut);
  if (!firstUse(std::string(sig), now)) return refusePage(w, kUsed);

  const std::string signedText = std::string(opId) + "|" + std::string(expText) + "|" + std::string(view);
  const std::string session = randHex(32);
  {
    std::lock_guard held(cfgMu());
    const std::string* who = nullptr;
    for (const auto& [name, t] : cfg().techs) {
      if (t.opId != opId || t.bwHash.empty() || t.off) continue;
      if (crypto::constantTimeEqual(crypto::hmacSha256Hex(t.bwHash, signedText), sig)) who = &name;
      break;
    }
    if (who == nullptr) return refusePage(w, kNobody);
    const std::string key = tokenKey(session);
    setUnlocked(key);
    const std::string stamp = timefmt::formatRfc3339(now, timefmt::Zone::local());
    cfg().sessions[key] = Device{.tech = *who,
                                 .name = deviceName(r.headers.get("User-Agent")) + " (from Bitwell Mobile)",
                                 .created = stamp,
                                 .lastSeen = stamp};
    if (auto st = saveConfigLocked(); !st)
      webguard::logCrash("field.json could not be saved: " + st.error().message());
  }
  web::Cookie c{.name = kSessionCookie,
                .value = session,
                .path = "/",
                .maxAge = kSessionMaxAge,
                .secure = r.tls,
                .httpOnly = true,
                .sameSite = "Lax"};
  web::setCookie(w, c);
  w.header().set("Cache-Control", "no-store");
  web::redirect(w, r, "/?bwfresh=1&bwback=" + maps::queryEscape(keptBack(r.query("back"), r)) + "#/" +
                          std::string(view), 302);
}

}  // namespace tessary::field
