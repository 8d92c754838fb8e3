/*
 * Reads and rewrites the JSON file of typed-in names. One decoder turns both forms of "custom"
 * into a map from category to names, and reading and changing both go through it. A plain read
 * turns a failure into an empty map, while a change stops with an error so that the file stays as
 * it is. The functions that add and remove names work on the map in memory and are meant to run
 * inside the change callback, whose true answer leads to the write.
 */
#include "shared/fieldtasks/fieldtasks.h"

#include <algorithm>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::fieldtasks {
namespace {

constexpr int kBackupDays = 30;

// A JSON list of strings (null as an empty one); nothing for any other value.
std::optional<std::vector<std::string>> nameList(const json::Value& v) {
  std::vector<std::string> out;
  if (v.isNull()) return out;
  if (!v.isArray()) return std::nullopt;
  out.reserve(v.size());
  for (const auto& e : v.array()) {
    if (!e.isString()) return std::nullopt;
    out.push_back(e.str());
  }
  return out;
}

// The file's object and its lists.
struct Decoded {
  // The whole object is kept beside the lists so that members other than "custom" survive the
  // rewrite.
  json::Value doc;
  Lists lists;
};

Result<Decoded> decode(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v) return fail(v.error());
  Decoded d;
  // A bare JSON null counts as an empty object, so a change can still write to such a file.
  if (v->isNull()) {
    d.doc = json::Value::newObject();
    return d;
  }
  if (!v->isObject()) return failMsg("not a task lists file");
  d.doc = std::move(*v);
  // This refers into d.doc, so the parsed value has to be moved there first. The names are copied
  // out, and the old "custom" stays in doc until changeTasks replaces it.
  const json::Value& custom = d.doc["custom"];
  if (custom.isNull()) return d;
  if (custom.isArray()) {
    auto l = nameList(custom);
    if (!l) return failMsg("custom is not a list of names");
    d.lists["labor"] = std::move(*l);
    return d;
  }
  if (!custom.isObject()) return failMsg("custom is neither a list nor an object");
  for (const auto& [cat, names] : custom.object()) {
    auto l = nameList(names);
    if (!l) return failMsg("custom." + cat + " is not a list of names");
    // A null category is checked but not entered, so the next write leaves it out:
    // {"part":["Hinge"],"service":null} gives part alone.
    if (!names.isNull()) d.lists[cat] = std::move(*l);
  }
  return d;
}

std::string unreadableSentence() { return "The typed-in names list couldn't be read - nothing was changed."; }

}  // namespace

std::string tasksFile(const std::string& dataDir) { return dataDir + "/rovarin/tasks.json"; }

std::string cleanName(std::string_view name) { return std::string(text::cutRunes(text::trimSpace(name), kMaxNameRunes)); }

std::string nameKey(std::string_view name) { return text::simpleLower(text::trimSpace(name)); }

void sortNames(std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  // std::move is only a cast here; the string is moved inside emplace_back, after simpleLower has
  // made the key from it.
  for (auto& n : names) keyed.emplace_back(text::simpleLower(n), std::move(n));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

Result<Lists> decodeTasks(std::string_view bytes) {
  auto d = decode(bytes);
  if (!d) return fail(d.error());
  return std::move(d->lists);
}

Lists readTasks(const std::string& dataDir) {
  auto b = store::Read(tasksFile(dataDir));
  if (!b) return {};
  auto l = decodeTasks(*b);
  return l ? std::move(*l) : Lists{};
}

std::size_t addNames(Lists& lists, std::string_view category, const std::vector<std::string>& names,
                     const AddRules& rules) {
  auto& list = lists[std::string(category)];
  std::set<std::string, std::less<>> present;
  for (const auto& n : list) present.insert(nameKey(n));
  std::size_t added = 0;
  for (const auto& sent : names) {
    std::string name = cleanName(sent);
    if (name.empty()) continue;
    std::string key = text::simpleLower(name);
    // The set also holds the keys added in this call, so sending "b", "B", "a" adds two names: "B"
    // has the key "b" and is skipped.
    if (present.contains(key) || (rules.known != nullptr && rules.known->contains(key))) continue;
    if (!rules.cutAfterSort && list.size() >= kMaxNames) continue;
    present.insert(std::move(key));
    list.push_back(std::move(name));
    ++added;
  }
  sortNames(list);
  // With n1000 to n1999 present, adding "a-new" makes 1001 names; it sorts to the front, n1999
  // falls off and the answer is 1.
  if (rules.cutAfterSort && list.size() > kMaxNames) list.resize(kMaxNames);
  return added;
}

// The key must come in trimmed and lower-cased, as nameKey gives it, because only the stored names
// are folded here.
std::size_t removeName(Lists& lists, std::string_view category, std::string_view key) {
  auto it = lists.find(category);
  if (it == lists.end()) return 0;
  return std::erase_if(it->second, [&](const std::string& n) { return nameKey(n) == key; });
}

Result<bool> changeTasks(const std::string& dataDir, const std::function<bool(Lists&)>& change,
                         const ChangeOptions& opts) {
  const std::string path = tasksFile(dataDir);
  // The phones' program and the key shop rewrite the same file: one writer at a time.
  auto lock = store::LockRecordPath(dataDir, path);
  if (!lock) return fail(lock.error());
  // Read after the lock is held, so the change starts from the last finished write. The lock
  // object lives until the function returns and so covers the write too.
  store::Found found = store::FindFile(path);
  Decoded d{.doc = json::Value::newObject(), .lists = {}};
  if (found.state == store::Found::Unreadable) return fail(ErrUnreadable, unreadableSentence());
  if (found.state == store::Found::Readable) {
    auto got = decode(found.bytes);
    if (!got) return fail(ErrUnreadable, unreadableSentence());
    d = std::move(*got);
  }
  if (!change(d.lists)) return false;
  json::Object custom;
  for (const auto& [cat, names] : d.lists) {
    json::Array a;
    a.reserve(names.size());
    for (const auto& n : names) a.emplace_back(n);
    custom.emplace(cat, std::move(a));
  }
  d.doc.set("custom", std::move(custom));
  d.doc.set("updated", records::qNow());
  // The backup has to come before the write, while the path still holds the old text.
  if (opts.backup && found.state == store::Found::Readable) store::Backup(dataDir, path, kBackupDays);
  if (auto w = store::WriteAtomic(path, records::qEncode(d.doc), opts.tag); !w) return fail(w.error());
  return true;
}

}  // namespace tessary::fieldtasks
