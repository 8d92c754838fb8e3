/*
 * Decides who may sign in at the desk from the operators file in the data folder. bwRead keeps the
 * decoded people in one cache behind bwMu and returns a copy, so the sign-in, session and on/off
 * questions work on it without the lock. A failed read leaves the last good people in force, and
 * the marker file answers bwOn when such a read leaves nobody listed. After a data-folder switch
 * bwForget must run, or people of the old folder may go on answering.
 */
#include "masterkey/source/bwdesk.h"

#include <filesystem>
#include <mutex>

#include "masterkey/source/appstate.h"
#include "shared/core/crypto.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/store/files.h"

namespace tessary::masterkey {
namespace {

struct DeskFeature {
  std::string_view key;
  bool def;
};
constexpr DeskFeature kDeskFeatures[] = {{"accounting", false}};

constexpr auto kCacheFor = std::chrono::seconds(3);

struct Cache {
  std::optional<std::vector<bwUser>> list;
  std::string mtime;
  std::optional<TimePoint> tried;
  bool ok = false;
};

std::mutex bwMu;
Cache cache;

std::string markerPath() { return localDir() + "/" + kSigninMarker; }

// The modification time part of the store's revision "<mtime ns>-<size>".
std::string mtimeOf(const std::string& path) {
  std::string rev = store::Rev(path);
  return rev.substr(0, rev.find('-'));
}

std::vector<bwUser> deskPeople(const operators::OpFile& f) {
  std::vector<bwUser> out;
  for (const auto& op : f.users) {
    // A person who is off stays in the list: bwCheck and bwStill refuse them, yet they still keep
    // desk sign-in on.
    if (!op.bw || !op.bw->on || op.bw->hash.empty()) continue;
    std::string name(text::trimSpace(op.name));
    if (name.empty()) continue;
    bwUser u;
    u.ID = op.id;
    u.Name = std::move(name);
    u.Email = std::string(text::trimSpace(op.email));
    u.Salt = op.bw->salt;
    u.Hash = op.bw->hash;
    u.Off = op.bw->off;
    u.SignOut = op.bw->signOut;
    for (const auto& [k, v] : op.bw->feat) u.Feat.emplace(k, v);
    u.Perm = op.bw->perm;
    u.Admin = op.bw->admin || op.admin;
    out.push_back(std::move(u));
  }
  return out;
}

std::pair<std::vector<bwUser>, bool> failed() {
  cache.ok = false;
  // An empty list lets the three-second shortcut in bwRead cover a failed first read too. The
  // stored mtime stays, but with ok false the next read opens the file even if its time is the
  // same.
  if (!cache.list) cache.list.emplace();
  return {*cache.list, false};
}

}  // namespace

std::pair<std::vector<bwUser>, bool> bwRead() {
  std::lock_guard lock(bwMu);
  TimePoint t = now();
  // A clock set back makes the age negative; the last test then forces a fresh look instead of
  // keeping the old list until the clock catches up.
  if (cache.list && cache.tried && t - *cache.tried < kCacheFor && t >= *cache.tried) {
    return {*cache.list, cache.ok};
  }
  cache.tried = t;
  std::string path = dataDir() + "/zuriredu/operators.json";
  std::string mtime = mtimeOf(path);
  if (mtime.empty()) return failed();
  if (mtime == cache.mtime && cache.list && cache.ok) return {*cache.list, true};
  auto bytes = store::Read(path);
  if (!bytes) return failed();
  auto file = operators::decodeFile(*bytes);
  if (!file) return failed();
  cache.list = deskPeople(*file);
  cache.mtime = mtime;
  cache.ok = true;
  std::error_code ec;
  // Reached only when the file was decoded anew, so a missing or broken file never changes the
  // marker.
  if (!cache.list->empty()) {
    (void)store::WriteAtomic(markerPath(), timefmt::formatUtc(t), "signin");
  } else {
    std::filesystem::remove(markerPath(), ec);
  }
  return {*cache.list, true};
}

bool bwOn() {
  auto [list, ok] = bwRead();
  if (!list.empty()) return true;
  // A good read with nobody in it means off; only a failed one asks the marker.
  if (ok) return false;
  std::error_code ec;
  return std::filesystem::exists(markerPath(), ec);
}

std::string bwPinHash(std::string_view pin, std::string_view salt) {
  return crypto::hashSecretWithSalt(pin, salt);
}

bool bwSame(std::string_view a, std::string_view b) { return operators::opSame(a, b); }

namespace {

// The people a typed name may mean: the one whose whole name it is, else everyone whose first
// name it is.
std::vector<const bwUser*> bwMatches(const std::vector<bwUser>& list, std::string_view name) {
  std::vector<const bwUser*> found;
  for (const auto& u : list) {
    if (bwSame(u.Name, name)) {
      // A whole name drops the first-name matches found so far: with Ann Lee listed before Ann,
      // typing ann means Ann alone. The pointers lead into list, which must outlive them.
      found.assign(1, &u);
      break;
    }
    std::string_view first = u.Name;
    first = first.substr(0, first.find_first_of(" \t\r\n\f\v"));
    if (bwSame(first, name)) found.push_back(&u);
  }
  return found;
}

}  // namespace

std::string bwWhoKey(std::string_view name) {
  auto [list, ok] = bwRead();
  auto found = bwMatches(list, name);
  if (found.size() == 1) return "id:" + found[0]->ID;
  // Two people called Bob make bob ambiguous, so its count goes to name:bob; the prefixes keep a
  // typed name from matching an id.
  return "name:" + text::simpleLower(text::trimSpace(name));
}

std::optional<bwUser> bwCheck(std::string_view name, std::string_view pin) {
  auto [list, ok] = bwRead();
  auto found = bwMatches(list, name);
  if (found.size() == 1 && !found[0]->Off && !pin.empty()) {
    if (crypto::constantTimeEqual(bwPinHash(pin, found[0]->Salt), found[0]->Hash)) return *found[0];
    return std::nullopt;
  }
  // The same work as a real check, so a wrong name takes as long as a wrong PIN.
  (void)bwPinHash(pin, "x");
  return std::nullopt;
}

std::optional<bwUser> bwStill(std::string_view id, TimePoint created) {
  auto [list, ok] = bwRead();
  for (const auto& u : list) {
    if (u.ID != id) continue;
    if (u.Off) return std::nullopt;
    // The sign-out is written to the second: a session of that second began at or before it as
    // far as anyone can tell, so it ends too.
    if (auto out = timefmt::parseRfc3339(u.SignOut);
        out && std::chrono::floor<std::chrono::seconds>(created) <= *out)
      return std::nullopt;
    return u;
  }
  return std::nullopt;
}

bool bwFeature(const bwUser& u, std::string_view key) {
  if (auto it = u.Feat.find(key); it != u.Feat.end()) return it->second;
  for (const auto& f : kDeskFeatures)
    if (f.key == key) return f.def;
  return false;
}

std::vector<std::string_view> bwFeatureKeys() {
  std::vector<std::string_view> out;
  for (const auto& f : kDeskFeatures) out.push_back(f.key);
  return out;
}

void bwForget() {
  std::lock_guard lock(bwMu);
  cache = Cache{};
}

}  // namespace tessary::masterkey
