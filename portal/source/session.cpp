/*
 * Registers phones, resolves each request's cookie to a device and account, and signs phones out.
 * handleRegister trades an invite key and PIN for a random token, keeps only its hash in a device
 * file and sends the token in the cookie. session splits that cookie, gets the device through
 * found, which answers from memory or falls back to the files by lookUp, and then compares hashes.
 * The memory tables are shared by all requests, each under its own mutex, and no file is read or
 * written while one of these is held.
 */
#include "portal/source/session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "portal/source/appstate.h"
#include "shared/core/crypto.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/store/keptfile.h"
#include "shared/store/listing.h"
#include "shared/store/watch.h"

namespace tessary::portal {
namespace {

constexpr auto kTryWindow = std::chrono::minutes(15);
constexpr int kTryLimit = 5;
// A device's last-seen time is written at most this often, so ordinary requests don't each cost a
// file write.
constexpr auto kSeenEvery = std::chrono::minutes(10);
constexpr int64_t kCookieAge = 94608000;  // 1095 days
constexpr int64_t kRegisterBody = 16384;
// Bounds both the kept device files in lookUp and the sessions in gFound.
constexpr size_t kMaxKeptDevices = 20000;

// Shared, because nearly every request only reads the table; the exclusive lock is taken just to
// record a new time.
std::shared_mutex gSeenMu;
std::unordered_map<std::string, TimePoint> gLastSeen;

// The sessions found, by device id, with their data folder and the stamps of the devices folder
// and the portal folder (where the accounts file is) taken before they were found: while neither
// folder changed, a phone's next request needs no look at its files.
struct Found {
  // Compared on a hit, so a session found under one data folder never answers for another.
  std::string dataDir;
  std::vector<uint64_t> stamps;
  Session s;
};
std::mutex gFoundMu;
// Entries are const and reference counted: a request can go on using one after the lock is
// released, even if the table is cleared meanwhile.
std::unordered_map<std::string, std::shared_ptr<const Found>> gFound;

const char* kBadLink = "This link isn't right - open the link you were sent again.";
const char* kTooMany = "Too many tries. Wait 15 minutes, or call the office for help.";
const char* kBadPin = "That PIN isn't right. Check the PIN you were given.";
const char* kNoName = "Type your name, so the office knows who is sending.";
const char* kNoOffice = "The office can't be reached right now. Try again in a little while.";

// The registration body: its four members by name in any letter case, each text or absent.
struct Registration {
  std::string key, pin, name, phone;
};

// None when the body isn't an object or a member has the wrong type, so a PIN sent as a number
// fails here and isn't converted.
std::optional<Registration> readRegistration(const Result<std::string>& body) {
  auto v = bodyObject(body);
  Registration out;
  if (!v || !readTexts(*v, {{"key", &out.key}, {"pin", &out.pin}, {"name", &out.name}, {"phone", &out.phone}}))
    return std::nullopt;
  return out;
}

}  // namespace

std::string hashTok(std::string_view token) { return crypto::sha256Hex(token); }

std::string clientIP(const web::Request& r) {
  if (r.headers.has("X-Forwarded-For")) {
    // Several header lines read as one list, in order.
    std::string xff;
    for (const auto& v : r.headers.values("X-Forwarded-For")) xff += (xff.empty() ? "" : ",") + v;
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
      auto comma = xff.find(',', start);
      parts.emplace_back(text::trimAscii(std::string_view(xff).substr(
          start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      if (!it->empty()) return *it;
    }
  }
  if (r.peer) return r.peer->str();
  return "";
}

// The first match wins, so the order matters: text naming both iPad and iPhone is labelled iPhone.
std::string uaLabel(std::string_view ua) {
  if (ua.find("iPhone") != std::string_view::npos) return "iPhone";
  if (ua.find("iPad") != std::string_view::npos) return "iPad";
  if (ua.find("Android") != std::string_view::npos) return "Android phone";
  if (ua.find("Windows") != std::string_view::npos) return "Windows computer";
  if (ua.find("Macintosh") != std::string_view::npos) return "Mac";
  return "Phone / computer";
}

// The two rules match by position the pair handleRegister passes: the invite key first, the client
// address second. With successClears false, a good registration doesn't wipe earlier failures.
attempts::Limiter& registerTries() {
  static attempts::Limiter lim({{.limit = kTryLimit, .window = kTryWindow, .successClears = false},
                                {.limit = kTryLimit, .window = kTryWindow, .successClears = false}},
                               kMaxTryKeys);
  return lim;
}

void resetSessionMemoryForTest() {
  registerTries().reset();
  {
    std::unique_lock lock(gSeenMu);
    gLastSeen.clear();
  }
  std::lock_guard g(gFoundMu);
  gFound.clear();
}

namespace {

// The device and account of a device id as the device file, its off marker and the accounts file
// give them; none when one of them doesn't hold.
std::optional<Session> lookUp(const std::string& dataDir, const std::string& id) {
  // Every request of a phone reads its device file: kept while the file is unchanged.
  static auto* devices = new store::KeptFile<std::optional<portalfolder::Device>>(kMaxKeptDevices);  // until the process ends
  auto kept = devices->get(portalfolder::devicePath(dataDir, id), portalfolder::decodeDevice);
  // The id inside the file must equal the id asked for, so a device file copied under another name
  // gives no session.
  if (!kept || !*kept || (*kept)->id != id) return std::nullopt;
  if (portalfolder::deviceOff(dataDir, id)) return std::nullopt;
  auto acc = portalfolder::accountByID(dataDir, (*kept)->account);
  if (!acc) return std::nullopt;
  return Session{**kept, std::move(*acc)};
}

// Finds the session without checking the token; that is left to session(). Failed lookups aren't
// remembered, so an unknown id goes to the files each time.
std::shared_ptr<const Session> found(const std::string& dataDir, const std::string& id) {
  // The kernel's events read once for both folders.
  store::OneLook once;
  // Taken before the files are read: if one changes during lookUp, the kept stamps are already old
  // and the next request reads again. Taken afterwards, they could vouch for outdated data.
  auto stamps = store::FolderStamps({portalfolder::devicesDir(dataDir), portalfolder::dir(dataDir)});
  if (stamps) {
    std::shared_ptr<const Found> hit;
    {
      std::lock_guard g(gFoundMu);
      if (auto it = gFound.find(id); it != gFound.end()) hit = it->second;
    }
    // The returned pointer aims at the Session inside the Found and keeps the whole Found alive.
    if (hit && hit->stamps == *stamps && hit->dataDir == dataDir) return {hit, &hit->s};
  }
  auto s = lookUp(dataDir, id);
  if (!s) return nullptr;
  // Without stamps there is no way to notice a later change, so the session is used once and not
  // kept.
  if (!stamps) return std::make_shared<const Session>(std::move(*s));
  auto kept = std::make_shared<const Found>(Found{dataDir, *stamps, std::move(*s)});
  {
    std::lock_guard g(gFoundMu);
    // At the limit the whole table is dropped and fills again from the files; replacing an id
    // already in it doesn't trigger this.
    if (gFound.size() >= kMaxKeptDevices && !gFound.contains(id)) gFound.clear();
    gFound[id] = kept;
  }
  return {kept, &kept->s};
}

}  // namespace

// The cookie is the device id, a dot and the token. The form checks come before the id is used in
// a file path, and the token is compared only as its hash.
std::shared_ptr<const Session> session(const web::Request& r, const std::string& dataDir) {
  auto cookie = r.cookie("wcp");
  if (!cookie) return nullptr;
  auto dot = cookie->find('.');
  if (dot == std::string::npos || dot == 0) return nullptr;
  std::string id = cookie->substr(0, dot);
  std::string token = cookie->substr(dot + 1);
  if (!portalfolder::okID(id) || token.size() < 32 || token.size() > 128) return nullptr;
  auto s = found(dataDir, id);
  if (!s || !crypto::constantTimeEqual(hashTok(token), s->device.hash)) return nullptr;
  TimePoint now = tessary::now();
  {
    std::shared_lock lock(gSeenMu);
    auto it = gLastSeen.find(id);
    if (it != gLastSeen.end() && now - it->second <= kSeenEvery) return s;
  }
  {
    // Recorded before the file is written, so a write that fails isn't tried again by every
    // request in the next ten minutes.
    std::unique_lock lock(gSeenMu);
    gLastSeen[id] = now;
  }
  // Copied because the found session is const and may be in use by other requests.
  Session seen = *s;
  seen.device.last = portalfolder::stamp(now);
  (void)portalfolder::writeDevice(dataDir, seen.device, kTag);
  return std::make_shared<const Session>(std::move(seen));
}

void handleRegister(web::ResponseWriter& w, web::Request& r, const std::string& dataDir) {
  r.limitBody(kRegisterBody);
  auto v = readRegistration(r.readAll());
  std::string key = v ? v->key : "";
  // A malformed body or key is refused before a try is counted.
  if (!v || !portalfolder::okKey(key)) {
    jsonError(w, 400, kBadLink);
    return;
  }
  auto attempt = attempts::hold(registerTries(), {key, clientIP(r)});
  if (!attempt) {
    jsonError(w, 429, kTooMany);
    return;
  }
  std::optional<portalfolder::Account> taken;
  for (auto& a : portalfolder::loadAccounts(dataDir)) {
    // No break: when several active accounts share the key, the last one in the file is taken.
    if (!a.off && crypto::constantTimeEqual(a.key, key)) taken = a;
  }
  std::string pin(text::trimAscii(v->pin));
  // An account with an empty PIN can't be registered to at all. An unknown key, an account turned
  // off and a wrong PIN all end in the same 403.
  if (taken && !taken->pin.empty() && crypto::constantTimeEqual(taken->pin, pin)) {
    std::string name = clip(v->name, 80);
    // Reached only with the right PIN, so the missing name isn't reported to someone who got the
    // PIN wrong.
    if (name.empty()) {
      jsonError(w, 400, kNoName);
      return;
    }
    std::string token = crypto::randomHex(32);
    TimePoint now = tessary::now();
    portalfolder::Device d{.id = "d" + portalfolder::localID12(now) + crypto::randomHex(3),
                           .account = taken->id,
                           .hash = hashTok(token),
                           .name = name,
                           .phone = clip(v->phone, 40),
                           .label = clip(uaLabel(r.headers.get("User-Agent")), 80),
                           .created = portalfolder::stamp(now),
                           .last = portalfolder::stamp(now)};
    // Settled before the file is written: if the office folder then fails, the customer's right
    // PIN doesn't count as a failure.
    attempt->done(attempts::Limiter::Outcome::Right);
    if (!portalfolder::writeDevice(dataDir, d, kTag)) {
      jsonError(w, 503, kNoOffice);
      return;
    }
    // Sent only once the device file exists, since without it the cookie would resolve to nothing.
    // Browsers don't keep a Secure cookie that arrives over plain HTTP, so the flag is set only
    // for forwarded or TLS requests.
    web::setCookie(w, {.name = "wcp",
                       .value = d.id + "." + token,
                       .path = "/",
                       .maxAge = kCookieAge,
                       .secure = r.headers.has("X-Forwarded-For") || r.tls,
                       .httpOnly = true,
                       .sameSite = "Lax"});
    auto okv = json::Value::newObject();
    okv.set("ok", true);
    jsonOut(w, 200, okv);
    return;
  }
  attempt->done(attempts::Limiter::Outcome::Wrong);
  jsonError(w, 403, kBadPin);
}

// The off marker makes lookUp refuse the device, so a saved copy of the cookie is of no use
// afterwards.
void handleSignout(web::ResponseWriter& w, web::Request& r, const std::string& dataDir, const Session& s) {
  (void)r;
  (void)portalfolder::turnOff(dataDir, s.device.id, portalfolder::stampNow() + " signed out on the phone");
  // A browser replaces a cookie only when name and path match the stored one; a Max-Age of 0 then
  // removes it.
  web::setCookie(w,
                 {.name = "wcp", .value = "", .path = "/", .maxAge = 0, .httpOnly = true, .sameSite = "Lax"});
  auto okv = json::Value::newObject();
  okv.set("ok", true);
  jsonOut(w, 200, okv);
}

}  // namespace tessary::portal
