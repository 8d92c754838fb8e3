// The three routes of the address look-up and the Photon address cache.

#include "shared/addr/addr.h"

#include <map>
#include <mutex>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/maps/mapsprov.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/web/jsonio.h"

namespace tessary::addr {
namespace {

// Checked before each insert, so the cache can reach 2001 entries before it is emptied.
constexpr std::size_t kCacheMax = 2000;
constexpr std::size_t kSettingsBody = 4096;

std::mutex addrMu;
std::map<std::string, addrOut> addrOSMCache;  // "o:" id to address, under addrMu

constexpr web::JsonForm kForm{.escapeHtml = true};

void answer(web::ResponseWriter& w, int status, const json::Value& v) { web::writeJson(w, status, v, kForm); }
void refuse(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kForm); }

// addr2 and formatted are left out when empty; the other four members are there even when empty,
// so a form can fill its boxes without checking for them.
json::Value outValue(const addrOut& a) {
  json::Value v = json::Value::newObject();
  v.set("addr1", a.addr1);
  if (!a.addr2.empty()) v.set("addr2", a.addr2);
  v.set("city", a.city);
  v.set("state", a.state);
  v.set("zip", a.zip);
  if (!a.formatted.empty()) v.set("formatted", a.formatted);
  return v;
}

json::Value sugValue(const addrSug& s) {
  json::Value v = json::Value::newObject();
  v.set("id", s.id);
  v.set("main", s.main);
  v.set("sub", s.sub);
  if (s.addr) v.set("addr", outValue(*s.addr));
  return v;
}

// A token of the wrong shape counts as none instead of failing the request: the look-up works
// without one.
std::string tokenOf(web::Request& r) {
  std::string s = r.query("s");
  return addrSessOK(s) ? s : "";
}

void handleSuggest(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  w.header().set("Cache-Control", "no-store");
  const std::string q(text::trimSpace(r.query("q")));
  const std::string token = tokenOf(r);
  // The lower limit counts characters, the upper one bytes: three two-byte letters are enough, 201
  // plain ones are too many. The answer is an empty list, not an error, since this happens while
  // someone is still typing.
  if (text::runeCount(q) < 3 || q.size() > 200) {
    json::Value empty = json::Value::newObject();
    empty.set("list", json::Value::newArray());
    return answer(w, 200, empty);
  }
  // The saved key alone picks the provider. A failing Google look-up is answered as an error and
  // doesn't fall back to Photon.
  const std::string key = maps::addrKey(host.dir(r));
  const std::string provider = key.empty() ? "osm" : "google";
  auto list = key.empty() ? addrPhotonSuggest(q) : addrGoogleSuggest(key, q, token);
  if (!list) {
    json::Value e = json::Value::newObject();
    e.set("error", list.error().message());
    e.set("provider", provider);
    return answer(w, 502, e);
  }
  // Photon sends the whole address with the suggestion, so it is kept here for handlePlace to
  // answer from. A Google suggestion is looked up by its place id when picked.
  if (key.empty()) {
    std::lock_guard lock(addrMu);
    for (const auto& s : *list) {
      // The whole cache is dropped rather than its oldest entries; picking an id lost this way
      // gets the 404 of handlePlace.
      if (addrOSMCache.size() > kCacheMax) addrOSMCache.clear();
      if (s.addr) addrOSMCache[s.id] = *s.addr;
    }
  }
  json::Value out = json::Value::newObject();
  out.set("provider", provider);
  json::Value items = json::Value::newArray();
  for (const auto& s : *list) items.push(sugValue(s));
  out.set("list", std::move(items));
  answer(w, 200, out);
}

void handlePlace(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  w.header().set("Cache-Control", "no-store");
  const std::string id = r.query("id");
  // The size includes "g:", so a place id has at most 297 bytes. A longer one falls through to
  // "bad id".
  if (id.starts_with("g:") && id.size() < 300) {
    const std::string key = maps::addrKey(host.dir(r));
    if (key.empty()) return refuse(w, 400, "Google address look-up is turned off.");
    auto a = addrGooglePlace(key, id.substr(2), tokenOf(r));
    if (!a) return refuse(w, 502, a.error().message());
    return answer(w, 200, outValue(*a));
  }
  if (id.starts_with("o:")) {
    std::optional<addrOut> found;
    {
      // The address is copied out under the lock, so the answer is written without holding it.
      std::lock_guard lock(addrMu);
      if (auto it = addrOSMCache.find(id); it != addrOSMCache.end()) found = it->second;
    }
    if (!found) return refuse(w, 404, "Pick the address again.");
    return answer(w, 200, outValue(*found));
  }
  refuse(w, 400, "bad id");
}

json::Value state(const std::string& dir) {
  const bool google = !maps::addrKey(dir).empty();
  json::Value v = json::Value::newObject();
  v.set("google", google);
  v.set("provider", google ? "google" : "osm");
  return v;
}

// Expects a trimmed key, so a blank found here is inside it. 200 bytes pass, 201 don't; an empty
// key passes too, as it turns Google off.
bool keyLooksWrong(std::string_view k) {
  return k.size() > 200 || k.find_first_of(" \t\r\n\"") != std::string_view::npos;
}

void handleSettings(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  // Every method but POST only reads the state and needs no "settings.edit".
  if (r.method != "POST") return answer(w, 200, state(host.dir(r)));
  if (!host.allows(r, "settings.edit")) return refuse(w, 403, "Only an admin can change the address look-up.");
  // A body that doesn't decode changes nothing: read as an empty key it would switch Google off.
  auto raw = web::readUpTo(r, kSettingsBody);
  std::optional<json::Value> body;
  // Text that isn't JSON becomes a Value that is no object, so it ends in the same 400 as a body
  // that couldn't be read.
  if (raw) body = json::parse(*raw).value_or(json::Value());
  if (!body || !body->isObject()) return refuse(w, 400, "bad request");
  auto given = json::optString(*body, "googleKey");
  if (!given) return refuse(w, 400, "bad request");
  const std::string key(text::trimSpace(given->value_or("")));
  if (keyLooksWrong(key)) return refuse(w, 400, "That doesn't look like a Google Maps API key.");

  // Comes before MkdirAll, which could otherwise create a missing data folder and save the key in
  // the wrong place.
  const std::string dir = host.dir(r);
  auto info = dir.empty() ? Result<store::FileInfo>(failMsg("no folder")) : store::Stat(dir);
  if (!info || !info->isDir) return refuse(w, 503, "The data folder can't be reached right now.");
  if (!key.empty()) {
    // The key is tried with a real look-up before anything is written, so a refused key leaves the
    // saved one in force. An empty list of suggestions counts as accepted.
    if (auto tried = addrGoogleSuggest(key, "100 Main St", ""); !tried) {
      std::string msg = tried.error().message();
      // Cuts the 8 characters of "Google: ", as the sentence below already names Google.
      if (msg.starts_with("Google: ")) msg.erase(0, 8);
      return refuse(w, 400, "Google didn't accept that key: " + msg);
    }
  }
  // The file is written anew with just these two members; nothing is carried over from the old
  // one.
  json::Writer doc({.indent = 2, .escapeHtml = false});
  doc.beginObject()
      .member("googleKey", key)
      .member("updated", timefmt::formatRfc3339(tessary::now(), timefmt::Zone::local()))
      .endObject();
  if (auto st = store::MkdirAll(dir + "/zuriredu"); !st) return refuse(w, 500, st.error().message());
  if (auto st = store::WriteAtomic(dir + "/zuriredu/maps.json", doc.take(), "addr"); !st)
    return refuse(w, 500, st.error().message());
  answer(w, 200, state(dir));
}

}  // namespace

void addrRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/addr/suggest", "addr", handleSuggest);
  host.add(router, "/api/addr/place", "addr", handlePlace);
  host.add(router, "/api/addr/settings", "addr", handleSettings);
}

void addrResetCache() {
  std::lock_guard lock(addrMu);
  addrOSMCache.clear();
}

}  // namespace tessary::addr
