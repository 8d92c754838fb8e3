/*
 * Finds, switches and guards the data folder, and saves the dispatch settings document in it. A
 * folder switch holds the data lock for its whole request, while a settings save goes through
 * lockForChange, which takes the file's store lock first and the data lock second. That order, and
 * the second look at dataDir() once both are held, keep a save from landing in a folder that was
 * switched away meanwhile.
 */
#include "zuriredu/source/datadir.h"

#include <mutex>
#include <optional>

#include "shared/core/text.h"
#include "shared/deskframe/datafolder.h"
#include "shared/json/json.h"
#include "shared/json/rawmember.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/pg/managed.h"
#include "shared/store/records.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/folders.h"
#include "zuriredu/source/settings.h"

namespace tessary::zuriredu {
namespace {

void answerDataDir(web::ResponseWriter& w, const std::string& dir) {
  json::Writer out;
  out.beginObject().member("dataDir", dir).endObject();
  jsonOutText(w, 200, out.str());
}

// Expects the caller to hold the data lock. Mode "shop" drops this computer's own choice; any
// other mode takes the typed path, and an empty path ends in the 400 for an incomplete one.
void switchDataDir(web::ResponseWriter& w, const std::string& path, const std::string& mode) {
  LocalSettings settings = loadSettings();
  if (mode == "shop") {
    settings.dataDir.clear();
    // Saved before the running folder changes, so a failed save leaves the program where it was.
    if (auto st = saveSettings(settings); !st) {
      return jsonError(w, 500, "Could not save the setting: " + st.error().message());
    }
    std::string dir = shopDataDir();
    setDataDir(dir);
    return answerDataDir(w, dir);
  }
  std::string dir(text::trimAscii(path));
  // The literal is two backslashes, the start of a network share. Such a path is kept as typed
  // apart from the trimming, and only paths starting with "/" go through cleanPath.
  bool share = dir.starts_with("\\\\");
  if (!dir.starts_with("/") && !share) {
    return jsonError(w, 400, "Enter a full folder path, e.g. \\\\SERVER\\Share\\Keying or S:\\Keying");
  }
  if (!share) dir = store::cleanPath(dir);
  if (!dirReachable(dir)) {
    return jsonError(w, 400,
                     "This computer cannot open that folder. Check the path and the network connection.");
  }
  // A reachable folder without key systems is refused, so a mistyped path can't quietly become the
  // data folder.
  if (store::Revs(dir, store::Systems).empty()) {
    return jsonError(w, 400,
                     "That folder has no key systems in it. Use the same folder the key shop set in Tessary "
                     "Bitwell (Settings tab > Data folder).");
  }
  // Tried while the old folder is still in use, so a read-only folder is turned down before
  // anything changes.
  if (auto st = deskframe::writeTest(dir); !st) {
    return jsonError(w, 400, "This computer cannot write to that folder: " + st.error().message());
  }
  setDataDir(dir);
  settings.dataDir = dir;
  if (auto st = saveSettings(settings); !st) {
    return jsonError(w, 500, "Could not save the setting: " + st.error().message());
  }
  answerDataDir(w, dir);
}

}  // namespace

// Each step that fails falls through to the program's own folder: no settings file, text that
// isn't a JSON object, or a blank dataDir, as in {"dataDir":"  "}.
std::string shopDataDir() {
  std::string own = keyShopDir();
  if (auto text = store::Read(own + "/settings.json"); text) {
    if (auto v = json::parse(*text); v && v->isObject()) {
      if (auto d = json::optString(*v, "dataDir"); d && *d && !text::trimAscii(**d).empty()) return **d;
    }
  }
  return own;
}

std::string chooseDataDir() {
  // The candidates stand in order of preference, this computer's saved choice before the key
  // shop's folder.
  return deskframe::chooseDataFolder({{[] { return deskframe::setFolder(loadSettings().dataDir); }, ""},
                                      {shopDataDir, ""}})
      .dir;
}

// Call it without holding storeMu(), which isn't recursive. Success doesn't mean the folder is
// there: an unreachable one comes back with both locks' struct filled but no store lock, so the
// caller must check reachable before writing.
Result<ChangeLocks> lockForChange(const std::function<Result<store::Unlock>(const std::string& dir)>& lockIn,
                                  const std::function<bool(const std::string& dir)>& knownThere) {
  for (;;) {
    // Made anew in each round, so a round that can't return gives up its locks before the next. If
    // a save waits for a lock in folder A while a switch to B goes through, dataDir() no longer
    // equals A, and the next round locks in B.
    ChangeLocks c;
    c.dir = dataDir();
    // A missing folder is never locked: the lock would make it again.
    bool reachable = (knownThere && knownThere(c.dir)) || dirReachable(c.dir);
    if (reachable) {
      auto held = lockIn(c.dir);
      if (!held) return fail(held.error());
      c.held = std::move(*held);
    }
    // Trying first shows whether this thread had to wait, which decides if the folder is tested
    // again below.
    c.data = std::unique_lock(storeMu(), std::try_to_lock);
    bool waited = !c.data.owns_lock();
    if (waited) c.data.lock();
    // Looked at again only after a wait: else the folder was there a moment ago, and the record's
    // lock was just taken in it.
    c.reachable = reachable && !waited ? true : dirReachable(c.dir);
    // Same folder, and not one that came back during the wait without its store lock.
    if (dataDir() == c.dir && (reachable || !c.reachable)) return c;
  }
}

std::string dsettingsFile(const std::string& dataDir) { return dataDir + "/zuriredu/settings.json"; }

// True means the answer has already been written, so the caller must return without writing
// another.
bool refuseIfManaged(web::ResponseWriter& w) {
  if (managedDir().empty()) return false;
  jsonError(w, 400, store::pg::ManagedNote() + " There's no data folder to change.");
  return true;
}

std::string unreachableText(const std::string& dir) {
  return store::unreachableText(dir, "data folder not reachable");
}

void answerUnreachable(web::ResponseWriter& w) { jsonError(w, 503, unreachableText(dataDir())); }

void answerUnreadableSettings(web::ResponseWriter& w, const std::string& rev) {
  answerUnreadable(w, 409, rev, kUnreadableSettings);
}

void handleDataDir(web::ResponseWriter& w, web::Request& r) {
  // Held alone until the end, so no switch can fall between the folder check in lockForChange and
  // the write its caller makes under the same lock.
  std::unique_lock lock(storeMu());
  if (r.method == "GET") {
    json::Writer out;
    out.beginObject()
        .member("dataDir", dataDir())
        .member("shopDir", shopDataDir())
        .member("custom", !loadSettings().dataDir.empty())
        .member("database", managedNote())
        .endObject();
    return jsonOutText(w, 200, out.str());
  }
  // Comes after the GET branch, so a managed folder can still be shown, just not changed.
  if (refuseIfManaged(w)) return;
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string body;
  if (!readBodyOrRefuse(w, r, 64 << 10, body)) return;
  auto v = json::parse(body);
  if (!v || !(v->isObject() || v->isNull())) return web::error(w, "bad request", 400);
  auto path = json::optString(*v, "path");
  auto mode = json::optString(*v, "mode");
  // There are two layers here: a missing outer value is refused, while an empty inner one counts
  // as "".
  if (!path || !mode) return web::error(w, "bad request", 400);
  switchDataDir(w, path->value_or(""), mode->value_or(""));
}

void handleDSettings(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "PUT") return web::error(w, "method not allowed", 405);
  std::string body;
  if (!readBodyOrRefuse(w, r, 1 << 20, body)) return;
  auto v = json::parse(body);
  if (!v || !v->isObject()) return web::error(w, "invalid data", 400);
  auto rev = json::optString(*v, "rev");
  auto data = json::rawMember(body, *v, "data");
  if (!rev || !data) return web::error(w, "invalid data", 400);

  // The compare and the write happen under the file's lock, so a second computer's save in
  // between is never overwritten.
  auto locks = lockForChange([](const std::string& d) { return store::LockPath(dsettingsFile(d)); });
  if (!locks) return answerLockFailure(w, locks.error());
  // A folder that is gone is reported, never made again empty under the same name.
  if (!locks->reachable) return answerUnreachable(w);
  const std::string& dir = locks->dir;
  std::string file = dsettingsFile(dir);
  std::string current = store::Rev(file);
  std::optional<std::string> stored;
  if (auto got = store::Read(file)) {
    stored = std::move(*got);
  } else if (!got.error().is(ErrNotFound)) {
    return answerUnreadableSettings(w, current);
  }
  // A file that is there but isn't JSON is kept: a save over it would lose every name in it.
  if (stored && !json::valid(*stored)) return answerUnreadableSettings(w, current);
  // Two computers load revision r1 and the first save makes it r2. The second still sends r1, so
  // it gets 409 with the stored document and r2, and nothing is written.
  if (current != rev->value_or(""))
    return jsonOutText(w, 409, dataRevJSON(stored ? &*stored : nullptr, current));
  if (auto st = store::MkdirAll(dir + "/zuriredu"); !st) return web::error(w, st.error().message(), 500);
  // Has to run before the write, which replaces the contents it is meant to keep.
  store::Backup(dir, file, 30);
  if (auto st = store::WriteAtomic(file, *data, ""); !st) return web::error(w, st.error().message(), 500);
  json::Writer out;
  // The revision is read again after the write and while the locks are held, so the client can
  // base its next save on it.
  out.beginObject().member("rev", store::Rev(file)).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu
