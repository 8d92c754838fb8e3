/*
 * Picks the data folder at start, switches to another on request, and breaks an old data.json up
 * into single records. A valid POST reaches switchDataDir, which first proves the folder writable,
 * splits old data found there and copies if asked, and only then points the program and its
 * settings to it. splitLegacy remembers its last failure under its own lock so that the GET answer
 * can show it. copyTree and a resumed split both leave in place what the target already holds.
 */
#include "masterkey/source/datadir.h"

#include <mutex>
#include <string_view>
#include <vector>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/settings.h"
#include "shared/core/text.h"
#include "shared/deskframe/datafolder.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/pg/managed.h"
#include "shared/store/records.h"
#include "shared/webguard/webguard.h"

namespace tessary::masterkey {
namespace {

// Relative to the data folder. copyTree takes only the files directly inside each one, so a nested
// folder needs an entry of its own.
constexpr const char* kCopied[] = {"systems", "images", "documents", "zuriredu/orders"};

bool isLocal(const std::string& dir) { return dir == localDir(); }

// The elements of a valid JSON array text, each as the bytes it was written with.
std::vector<std::string_view> arrayElements(std::string_view a) {
  // The elements are views into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  size_t open = a.find('[');
  if (open == std::string_view::npos) return out;
  int depth = 0;
  bool inString = false;
  size_t start = open + 1;
  // Blank stretches are dropped, so "[]" gives no elements.
  auto push = [&](size_t end) {
    std::string_view e = text::trimAscii(a.substr(start, end - start));
    if (!e.empty()) out.push_back(e);
  };
  for (size_t i = open + 1; i < a.size(); ++i) {
    char c = a[i];
    if (inString) {
      // Skips the escaped character, so \" doesn't end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && depth > 0) {
      // Only brackets opened inside an element are counted down; at depth 0 a "]" falls through to
      // the next branch and ends the array.
      --depth;
    } else if (c == ']' || (c == ',' && depth == 0)) {
      // In [{"a":1},[2,3]] the comma between 2 and 3 sits at depth 1 and cuts nothing, so the
      // elements are {"a":1} and [2,3].
      push(i);
      start = i + 1;
      if (c == ']') break;
    }
  }
  return out;
}

// Refuses (400) a change on a computer whose data lives in the shop database.
bool refuseIfManaged(web::ResponseWriter& w) {
  if (managedDir().empty()) return false;
  jsonError(w, 400, store::pg::ManagedNote() + " There's no data folder to change.");
  return true;
}

void switchDataDir(web::ResponseWriter& w, const std::string& path, const std::string& mode) {
  std::string target(text::trimAscii(path));
  // A blank path means the local folder too, whatever the mode.
  if (mode == "local" || target.empty()) target = localDir();
  // The literal is two backslashes, the start of a network share. Such a path is used as typed,
  // without cleanPath.
  bool share = target.starts_with("\\\\");
  if (!share) target = store::cleanPath(target);
  if (!target.starts_with("/") && !share) {
    return jsonError(w, 400, "Enter a full folder path, e.g. \\\\SERVER\\Share\\Keying or S:\\Keying");
  }
  if (auto st = store::MkdirAll(target); !st) {
    return jsonError(w, 400, "Cannot open or create that folder: " + st.error().message());
  }
  if (auto st = deskframe::writeTest(target); !st) {
    return jsonError(w, 400, "This computer cannot write to that folder: " + st.error().message());
  }
  (void)splitLegacy(target);  // a failure is logged and shown in the data-folder answer
  // Counted after the split, so records that were still in an old data.json there count too: with
  // 12 of them split, a move is refused.
  size_t held = store::Revs(target, store::Systems).size();
  std::string current = dataDir();
  // Other modes copy nothing and just use what the folder holds. Moving to the folder already in
  // use has nothing to copy.
  if (mode == "move" && target != current) {
    if (held > 0) {
      return jsonError(
          w, 409,
          "That folder already holds " + std::to_string(held) +
              " key systems. Choose \"Use the data already there\" instead, or pick an empty folder.");
    }
    // Copied before the switch, so a failure leaves the program on its old folder. Files already
    // copied stay in the target.
    if (auto st = copyTree(current, target); !st)
      return jsonError(w, 500, "Copy failed: " + st.error().message());
  }
  setDataDir(target);
  // The local folder is saved as a blank, which makes chooseDataDir fall through to localDir() at
  // the next start.
  if (auto st = updateSettings([&](LocalSettings& s) { s.dataDir = isLocal(target) ? "" : target; }); !st) {
    return jsonError(w, 500, "Could not save the setting: " + st.error().message());
  }
  json::Writer out;
  out.beginObject().member("dataDir", target).member("shared", !isLocal(target)).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace

std::string chooseDataDir() {
  return deskframe::chooseDataFolder({{[] { return deskframe::setFolder(loadSettings().dataDir); }, ""},
                                      {[] { return localDir(); }, ""}})
      .dir;
}

void answerUnreachable(web::ResponseWriter& w) {
  jsonError(w, 503, store::unreachableText(dataDir(), "data folder not reachable"));
}

namespace {

// The last split's failure, under its lock (which also keeps two splits from running at once).
struct SplitState {
  std::mutex mu;
  std::string error;
};
SplitState& splitState() {
  static SplitState s;
  return s;
}

// The split itself; the first failure ends it with data.json kept.
Status splitOnce(const std::string& dir) {
  std::string file = dir + "/data.json";
  auto text = store::Read(file);
  if (!text) return ok();
  // Stands while a split is under way: a systems folder next to it is the split's own, cut short.
  std::string marker = file + ".splitting";
  bool resumed = store::Exists(marker);
  // A systems folder without the marker means the data was split before or never needed it, so
  // data.json is left alone.
  if (!resumed && store::Exists(store::FolderOf(dir, store::Systems))) return ok();
  // Tested before the marker is written, so a file that can't be split doesn't leave one behind.
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return ok();
  // The marker must exist before the first record does. Otherwise a split cut short would leave a
  // systems folder that looks finished, and the remaining records would never be written.
  if (!resumed) {
    if (auto st = store::WriteAtomic(marker, "{}", ""); !st) return fail(Error::wrap("data.json.splitting", st.error()));
  }
  const json::Value* systems = v->find("systems");
  auto rawSystems = json::rawMember(*text, *v, "systems");
  if (systems != nullptr && systems->isArray() && rawSystems) {
    // Each record is stored as the bytes it had in the file; one an earlier try wrote is kept.
    auto raw = arrayElements(*rawSystems);
    // Both lists run in step: the parsed one to check the record, the raw one for the bytes to
    // store.
    for (size_t i = 0; i < systems->array().size() && i < raw.size(); ++i) {
      const json::Value& sys = systems->array()[i];
      if (!sys.isObject()) continue;
      const json::Value* id = sys.find("id");
      // A record without a usable id is passed over; it survives only in the renamed file.
      if (id == nullptr || !id->isString() || !text::recordIDOK(id->str())) continue;
      if (resumed && store::Has(dir, store::Systems, id->str())) continue;
      if (auto st = store::Write(dir, store::Systems, id->str(), raw[i]); !st) {
        return fail(Error::wrap("key system " + id->str(), st.error()));
      }
    }
  }
  if (auto specs = json::rawMember(*text, *v, "specs"); specs && *specs != "null") {
    // A first split writes over a specs.json already there; a resumed one keeps it, since the
    // earlier try may have written it.
    if (!resumed || !store::Exists(dir + "/specs.json")) {
      if (auto st = store::WriteAtomic(dir + "/specs.json", *specs, ""); !st) {
        return fail(Error::wrap("specs.json", st.error()));
      }
    }
  }
  // Comes after every write, because this ends the retries: as long as data.json keeps its name,
  // the next call can pick up again.
  if (auto st = store::Rename(file, file + ".migrated"); !st) return fail(st.error());
  // Gone with data.json: a leftover marker alone never starts a split.
  (void)store::Remove(marker);
  return ok();
}

}  // namespace

Status splitLegacy(const std::string& dir) {
  SplitState& state = splitState();
  std::lock_guard held(state.mu);
  auto st = splitOnce(dir);
  std::string error;
  if (!st) {
    error = "The old data file (data.json in " + dir + ") couldn't be split into key systems: " +
            st.error().message() + ". It is kept as it is and the split is tried again at the next start.";
    // Said once per failure, not at every whole-data request that meets it again.
    if (error != state.error) webguard::logCrash(error);
  }
  // Set on success as well, which clears an earlier failure.
  state.error = error;
  return st;
}

// Waits for a split in progress, so the answer is never that of a half-done one.
std::string legacySplitError() {
  SplitState& state = splitState();
  std::lock_guard held(state.mu);
  return state.error;
}

// Goes on past files the target already has, which keep their content even when it differs. On a
// failure, what was copied so far stays.
Status copyTree(const std::string& from, const std::string& to) {
  for (const char* folder : kCopied) {
    std::string src = from + "/" + folder, dst = to + "/" + folder;
    auto entries = store::ReadDir(src);
    // A source folder that is empty or can't be listed is skipped without an error and isn't
    // created in the target.
    if (!entries || entries->empty()) continue;
    if (auto st = store::MkdirAll(dst); !st) return st;
    for (const auto& e : *entries) {
      if (e.isDir || store::Exists(dst + "/" + e.name)) continue;
      auto data = store::Read(src + "/" + e.name);
      if (!data) return fail(data.error());
      if (auto st = store::WriteAtomic(dst + "/" + e.name, *data, ""); !st) return st;
    }
  }
  if (store::Exists(from + "/specs.json") && !store::Exists(to + "/specs.json")) {
    auto data = store::Read(from + "/specs.json");
    if (!data) return fail(data.error());
    if (auto st = store::WriteAtomic(to + "/specs.json", *data, ""); !st) return st;
  }
  return ok();
}

void handleDataDir(web::ResponseWriter& w, web::Request& r) {
  // Held for the whole request, copying included, so other holders of this lock can't change data
  // halfway through a move.
  std::lock_guard lock(storeMu());
  if (r.method == "GET") {
    std::string dir = dataDir();
    json::Writer out;
    out.beginObject()
        .member("dataDir", dir)
        .member("localDir", localDir())
        .member("shared", !isLocal(dir))
        .member("database", managedNote());
    if (std::string split = legacySplitError(); !split.empty()) out.member("legacyError", split);
    out.endObject();
    return jsonOutText(w, 200, out.str());
  }
  // Placed after GET, so a computer on the shop database can still read its state, and before the
  // method check, so any other method gets the 400 there.
  if (refuseIfManaged(w)) return;
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string body;
  if (!readBodyOrRefuse(w, r, 64 << 10, body)) return;
  auto v = json::parse(body);
  if (!v || !v->isObject()) return web::error(w, "bad request", 400);
  auto path = json::optString(*v, "path");
  auto mode = json::optString(*v, "mode");
  if (!path || !mode) return web::error(w, "bad request", 400);
  // Absent members become "", so a body of {} switches to the local folder.
  switchDataDir(w, path->value_or(""), mode->value_or(""));
}

}  // namespace tessary::masterkey
