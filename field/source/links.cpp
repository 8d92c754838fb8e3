/*
 * Makes and checks file addresses that carry their own expiry and signature. handleLink signs the
 * kind, id, lower-cased ext and expiry; requireAuthOrLink takes the kind from the route's path,
 * and linkOK builds the signature again from the query. Both sides must form the signed text alike
 * or good links fail. A changed settings secret ends the links already given out.
 */
#include "field/source/links.h"

#include <charconv>
#include <chrono>
#include <mutex>

#include "field/source/applock.h"
#include "field/source/config.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/maps/points.h"

namespace tessary::field {
namespace {

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(tessary::now().time_since_epoch()).count();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool linkKind(std::string_view kind) { return kind == "doc" || kind == "image"; }

}  // namespace

std::string linkSig(std::string_view kind, std::string_view id, std::string_view ext, int64_t exp) {
  std::string secret;
  {
    // The secret is copied under the lock, so the HMAC runs without holding it.
    std::lock_guard held(cfgMu());
    secret = cfg().secret;
  }
  std::string text;
  text.append(kind).append("|").append(id).append("|").append(ext).append("|").append(std::to_string(exp));
  return codec::base64Encode(crypto::hmacSha256(secret, text), codec::Base64::RawUrl);
}

bool linkOK(const web::Request& r, std::string_view kind) {
  std::string expText = r.query("exp");
  int64_t exp = 0;
  auto [end, ec] = std::from_chars(expText.data(), expText.data() + expText.size(), exp, 10);
  // from_chars stops at the first non-digit without an error, so "1780000600x" would pass but for
  // the test on end.
  if (expText.empty() || ec != std::errc() || end != expText.data() + expText.size()) return false;
  if (exp < unixNow()) return false;
  std::string want = linkSig(kind, r.query("id"), lower(r.query("ext")), exp);
  return crypto::constantTimeEqual(want, r.query("sig"));
}

void handleLink(web::ResponseWriter& w, web::Request& r) {
  std::string kind = r.query("kind");
  if (!linkKind(kind)) return web::error(w, "bad kind", 400);
  std::string id = r.query("id");
  std::string ext = lower(r.query("ext"));
  int64_t exp = unixNow() + kLinkLife;
  std::string url = "/api/" + kind + "?id=" + maps::queryEscape(id) + "&ext=" + maps::queryEscape(ext) +
                    "&exp=" + std::to_string(exp) + "&sig=" + linkSig(kind, id, ext, exp);
  // name and download stay outside the signature; changing them doesn't spoil a link.
  if (std::string name = r.query("name"); !name.empty()) url += "&name=" + maps::queryEscape(name);
  if (r.query("download") == "1") url += "&download=1";
  json::Value out = json::Value::newObject();
  out.set("url", url);
  jsonOut(w, 200, out);
}

web::Handler requireAuthOrLink(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    // "/api/doc" becomes "doc", so a doc link fails on the image route.
    std::string_view kind = r.path;
    if (kind.starts_with("/api/")) kind.remove_prefix(5);
    if ((sessionOf(r) && isUnlocked(r)) || linkOK(r, kind)) return h(w, r);
    web::error(w, "Sign in again in the app, then reopen this file.", 401);
  };
}

}  // namespace tessary::field
