/*
 * Reads and writes the files of the portal folder: accounts, devices, message threads, the inbox,
 * the public address and the notification record. Most readers are forgiving and answer with an
 * empty value when a file is missing or doesn't decode. For that reason changes to accounts, inbox
 * and notify go through lockedRewrite, which first makes sure that an existing file can be read
 * and holds its lock until the new one is written. Device and public files are simply replaced
 * whole. A device is turned off by a second file beside its own, so readers must look at both.
 */
#include "shared/portalfolder/portalfolder.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "shared/agreement/agreement.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/store/keptfile.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::portalfolder {
namespace {

// "a/b/c.json" gives "a/b"; a path without a slash gives the empty string.
std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A file read as a JSON object; nothing when it is missing, unreadable or not an object.
std::optional<json::Value> readObject(const std::string& path) {
  auto b = store::Read(path);
  if (!b) return std::nullopt;
  auto v = json::parse(*b);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// Read-modify-write of one whole-file state under the file's store lock.
Status lockedRewrite(const std::string& path, const std::string& tag,
                     const std::function<Result<json::Value>()>& make, std::string_view unreadable = {}) {
  // Made first, so that the very first change also works when the portal folder doesn't exist yet.
  if (auto st = store::MkdirAll(parentOf(path)); !st) return st;
  // Held until this function returns, so that nobody else who takes the same lock can change the
  // file between the check, the read inside make and the write.
  auto unlock = store::LockPath(path);
  if (!unlock) return std::unexpected(unlock.error());
  // A file that is there but can't be read is kept as it is: a fresh state would lose it.
  if (auto b = store::Read(path); !b) {
    if (!b.error().is(ErrNotFound)) return failMsg(b.error().message() + " - nothing was changed");
  } else if (auto v = json::parse(*b); !v || !v->isObject()) {
    if (!unreadable.empty()) return failMsg(std::string(unreadable));
    return failMsg(path.substr(path.rfind('/') + 1) +
                   " in the portal folder can't be read, so nothing was changed");
  }
  // By now the file is either missing or a readable object. This matters because make's own read
  // falls back to empty defaults, which would otherwise replace a damaged file. An error from make
  // ends the change with nothing written.
  auto v = make();
  if (!v) return std::unexpected(v.error());
  return store::WriteAtomic(path, encodeFile(*v), tag);
}

}  // namespace

bool okID(std::string_view id) { return text::recordIDOK(id); }

bool okPhotoID(std::string_view id) {
  return text::lowerIdOK(id, 6, 40);
}

bool okKey(std::string_view key) { return text::idOK(key, 32, 32); }

std::string dir(const std::string& dataDir) { return dataDir + "/zuriredu/portal"; }
std::string accountsPath(const std::string& dataDir) { return dir(dataDir) + "/accounts.json"; }
std::string devicesDir(const std::string& dataDir) { return dir(dataDir) + "/devices"; }
std::string devicePath(const std::string& dataDir, std::string_view device) {
  return devicesDir(dataDir) + "/" + std::string(device) + ".json";
}
std::string offPath(const std::string& dataDir, std::string_view device) {
  return devicesDir(dataDir) + "/" + std::string(device) + ".off";
}
// One folder per account, holding the messages as .json files for readThread and the small text
// files that readMarker reads.
std::string msgsDir(const std::string& dataDir, std::string_view account) {
  return dir(dataDir) + "/msgs/" + std::string(account);
}
std::string publicPath(const std::string& dataDir) { return dir(dataDir) + "/public.json"; }
std::string agreementPath(const std::string& dataDir) { return dir(dataDir) + "/keyagreement.txt"; }
std::string inboxPath(const std::string& dataDir) { return dir(dataDir) + "/inbox.json"; }
std::string notifyPath(const std::string& dataDir) { return dir(dataDir) + "/notify.json"; }

// Milliseconds are cut, not rounded: 56,999,999 ns gives ".056". The fixed width and UTC make
// stamps sort as text in time order, which is how readThread orders messages.
std::string stamp(TimePoint t) {
  auto c = timefmt::civil(t, timefmt::Zone::utc());
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", c.year, c.month, c.day, c.hour, c.minute,
                     c.second, c.nanosecond / 1000000);
}

std::string stampNow() { return stamp(tessary::now()); }

std::optional<TimePoint> parseStamp(std::string_view text) {
  // Accepts just the 24-character form that stamp writes. Other valid RFC 3339 times, such as one
  // without a fraction (20 characters) or with an offset in place of Z, are refused.
  if (text.size() != 24 || text[23] != 'Z' || text[19] != '.') return std::nullopt;
  auto t = timefmt::parseRfc3339(text);
  if (!t) return std::nullopt;
  return *t;
}

// Two times within the same second give the same text, and so can two times an hour apart when the
// local clock is set back, so the result alone doesn't guarantee a distinct id.
std::string localID12(TimePoint t) {
  auto c = timefmt::civil(t, timefmt::Zone::local());
  return fmt::format("{:02}{:02}{:02}{:02}{:02}{:02}", c.year % 100, c.month, c.day, c.hour, c.minute,
                     c.second);
}

std::string encodeFile(const json::Value& v) { return json::encode(v, {.indent = 1}); }

Status writeFile(const std::string& path, std::string_view bytes, const std::string& tag) {
  (void)store::MkdirAll(parentOf(path));
  // A folder that couldn't be made shows up as the failure of this write, which is the error the
  // caller gets.
  return store::WriteAtomic(path, bytes, tag);
}

namespace {

// The accounts of the file's bytes in file order; none when they don't decode.
std::vector<Account> decodeAccounts(std::string_view bytes) {
  std::vector<Account> out;
  auto f = json::parse(bytes);
  if (!f || !f->isObject()) return out;
  const json::Value& list = (*f)["accounts"];
  if (!list.isArray()) return out;
  for (const auto& a : list.array()) {
    if (!a.isObject()) continue;
    Account acc{.id = a.memberText("id"),
                .name = a.memberText("name"),
                .key = a.memberText("key"),
                .pin = a.memberText("pin")};
    if (const auto& ids = a["systemIds"]; ids.isArray()) {
      for (const auto& id : ids.array()) {
        if (id.isString()) acc.systemIds.push_back(id.str());
      }
    }
    acc.off = a["off"].asBool();
    out.push_back(std::move(acc));
  }
  return out;
}

}  // namespace

// Reads the file on each call and includes the accounts that are off, unlike accountByID.
std::vector<Account> loadAccounts(const std::string& dataDir) {
  auto b = store::Read(accountsPath(dataDir));
  if (!b) return {};
  return decodeAccounts(*b);
}

Status updateAccounts(const std::string& dataDir, const std::string& tag,
                      const std::function<Status(json::Value& accounts)>& change) {
  return lockedRewrite(
      accountsPath(dataDir), tag,
      [&]() -> Result<json::Value> {
        // change works on the raw JSON list, not on Account values, so members that Account
        // doesn't hold survive the rewrite, both in the file and in entries that change leaves
        // alone.
        json::Value file = readObject(accountsPath(dataDir)).value_or(json::Value::newObject());
        json::Value list = file["accounts"].isArray() ? file["accounts"] : json::Value::newArray();
        if (auto st = change(list); !st) return std::unexpected(st.error());
        file.set("accounts", std::move(list));
        return file;
      },
      "The portal accounts couldn't be read - nothing was changed.");
}

namespace {

// The accounts that sign in, by id (the first of each id that is not off).
using AccountsByID = std::unordered_map<std::string, Account>;

// Every signed-in request looks its account up: the decoded file is kept while it is unchanged.
store::KeptFile<AccountsByID>& keptAccounts() {
  // Allocated once and not freed, so no destructor runs at exit while another thread may still be
  // looking up an account.
  static auto* kept = new store::KeptFile<AccountsByID>;  // used until the process ends
  return *kept;
}

}  // namespace

std::optional<Account> accountByID(const std::string& dataDir, std::string_view id) {
  // Missing or unreadable: no accounts.
  auto byID = keptAccounts().get(accountsPath(dataDir), [](std::string_view bytes) {
    AccountsByID out;
    // Accounts that are off are left out before duplicates are settled: with "a7" off and a later
    // "a7" on, the later one is found. Of two that are on, try_emplace keeps the first.
    for (auto& a : decodeAccounts(bytes))
      if (!a.off) out.try_emplace(a.id, std::move(a));
    return out;
  });
  if (!byID) return std::nullopt;
  // The caller gets a copy, which stays valid when a changed file replaces the kept accounts.
  if (auto it = byID->find(std::string(id)); it != byID->end()) return it->second;
  return std::nullopt;
}

// This is the stored form, hash included; listDevices removes the hash from what it hands out.
json::Value deviceJSON(const Device& d) {
  auto v = json::Value::newObject();
  v.set("id", d.id);
  v.set("account", d.account);
  v.set("hash", d.hash);
  v.set("name", d.name);
  if (!d.phone.empty()) v.set("phone", d.phone);
  v.set("label", d.label);
  v.set("created", d.created);
  v.set("last", d.last);
  return v;
}

// Text that isn't a JSON object is refused, but no single member is required, so a caller that
// depends on one has to check it.
std::optional<Device> decodeDevice(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v || !v->isObject()) return std::nullopt;
  return Device{.id = v->memberText("id"),
                .account = v->memberText("account"),
                .hash = v->memberText("hash"),
                .name = v->memberText("name"),
                .phone = v->memberText("phone"),
                .label = v->memberText("label"),
                .created = v->memberText("created"),
                .last = v->memberText("last")};
}

// A failed read passes on the store's own error, so a caller can tell a missing device
// (ErrNotFound) from a file that is there but doesn't decode.
Result<Device> readDevice(const std::string& dataDir, std::string_view id) {
  auto b = store::Read(devicePath(dataDir, id));
  if (!b) return std::unexpected(b.error());
  auto d = decodeDevice(*b);
  if (!d) return failMsg("the device file could not be read");
  return std::move(*d);
}

Status writeDevice(const std::string& dataDir, const Device& d, const std::string& tag) {
  // The id becomes part of the file name, so it has to pass before the path is built.
  if (!okID(d.id)) return fail(ErrBadID);
  return writeFile(devicePath(dataDir, d.id), encodeFile(deviceJSON(d)), tag);
}

// The existence of the file decides; the note that turnOff put in it isn't read here.
bool deviceOff(const std::string& dataDir, std::string_view id) {
  return store::Exists(offPath(dataDir, id));
}

// The mark is a file of its own, so a writeDevice running at the same time can't turn the device
// on again by writing older data. The device file itself needn't exist.
Status turnOff(const std::string& dataDir, std::string_view id, std::string_view note) {
  if (!okID(id)) return fail(ErrBadID);
  (void)store::MkdirAll(devicesDir(dataDir));
  return store::WriteFile(offPath(dataDir, id), note);
}

int countActiveDevices(const std::string& dataDir) {
  auto entries = store::ReadDir(devicesDir(dataDir));
  if (!entries) return 0;
  int n = 0;
  for (const auto& e : *entries) {
    if (e.isDir || !e.name.ends_with(".json")) continue;
    // Dropping the 5 characters of ".json" leads to the mark: "ab.json" counts unless "ab.off"
    // exists. Device files aren't opened, so one that doesn't decode is counted here although
    // listDevices skips it.
    std::string off = e.name.substr(0, e.name.size() - 5) + ".off";
    if (!store::Exists(devicesDir(dataDir) + "/" + off)) ++n;
  }
  return n;
}

std::map<std::string, std::vector<json::Value>> listDevices(const std::string& dataDir) {
  std::map<std::string, std::vector<json::Value>> out;
  std::string dir = devicesDir(dataDir);
  auto entries = store::ReadDir(dir);
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.isDir || !e.name.ends_with(".json")) continue;
    auto d = readObject(dir + "/" + e.name);
    if (!d) continue;
    // The object is passed on as read, with members that Device doesn't hold, so the hash has to
    // be taken out explicitly.
    d->erase("hash");
    std::string id = d->memberText("id");
    // The mark is looked up by the id inside the file, not by the file's name as in
    // countActiveDevices. An id that fails okID is kept out of the path, and its device is listed
    // without "off".
    if (okID(id) && store::Exists(offPath(dataDir, id))) d->set("off", true);
    // Read before the next line moves the object away.
    std::string account = d->memberText("account");
    out[account].push_back(std::move(*d));
  }
  return out;
}

std::vector<Message> readThread(const std::string& dataDir, std::string_view account) {
  std::vector<Message> out;
  // The account names a folder, so a bad one gives an empty thread before any path is built.
  if (!okID(account)) return out;
  std::string dir = msgsDir(dataDir, account);
  auto entries = store::ReadDir(dir);
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.isDir || !e.name.ends_with(".json")) continue;
    auto m = readObject(dir + "/" + e.name);
    if (!m) continue;
    Message msg{.id = m->memberText("id"),
                .at = m->memberText("at"),
                .from = m->memberText("from"),
                .by = m->memberText("by"),
                .text = m->memberText("text")};
    // A message without an id is left out, while one without text or photos stays.
    if (msg.id.empty()) continue;
    if (const auto& ph = (*m)["photos"]; ph.isArray()) {
      for (const auto& p : ph.array()) {
        if (p.isString()) msg.photos.push_back(p.str());
      }
    }
    out.push_back(std::move(msg));
  }
  // Comparing as text gives time order as long as "at" has the fixed-width form of stamp. Messages
  // with equal stamps keep the order in which the folder listed them.
  std::stable_sort(out.begin(), out.end(), [](const Message& a, const Message& b) { return a.at < b.at; });
  return out;
}

json::Value messageJSON(const Message& m) {
  auto v = json::Value::newObject();
  v.set("id", m.id);
  v.set("at", m.at);
  v.set("from", m.from);
  v.set("by", m.by);
  v.set("text", m.text);
  if (!m.photos.empty()) {
    auto ph = json::Value::newArray();
    for (const auto& p : m.photos) ph.push(p);
    v.set("photos", std::move(ph));
  }
  return v;
}

// A bad account, a missing marker and a blank one all read as "", so callers can't tell them
// apart.
std::string readMarker(const std::string& dataDir, std::string_view account, std::string_view name) {
  if (!okID(account)) return "";
  auto b = store::Read(msgsDir(dataDir, account) + "/" + std::string(name));
  return b ? std::string(text::trimAscii(*b)) : std::string();
}

PublicInfo readPublic(const std::string& dataDir) {
  auto f = readObject(publicPath(dataDir));
  if (!f) return {};
  return {.at = f->memberText("at"), .url = f->memberText("url"), .version = f->memberText("version")};
}

Status writePublic(const std::string& dataDir, const PublicInfo& p, const std::string& tag) {
  json::Writer w({.indent = 1});
  // Only these three members are written, so anything else that was in the file is gone
  // afterwards.
  w.beginObject().member("at", p.at).member("url", p.url).member("version", p.version).endObject();
  return writeFile(publicPath(dataDir), w.str(), tag);
}

std::string keyAgreement(const std::string& dataDir) {
  auto b = store::Read(agreementPath(dataDir));
  if (b) {
    std::string t(text::trimAscii(*b));
    // A file holding nothing but blanks counts as not set, so emptying it brings back the standard
    // text.
    if (!t.empty()) return t;
  }
  return std::string(agreement::standardText());
}

Inbox readInbox(const std::string& dataDir) {
  Inbox in;
  auto f = readObject(inboxPath(dataDir));
  if (!f) return in;
  if (const auto& items = (*f)["items"]; items.isObject()) {
    for (const auto& [k, v] : items.object()) {
      if (!v.isObject()) continue;
      in.items[k] = {v.memberText("status"), v.memberText("assignee"), v.memberText("at"),
                     v.memberText("by")};
    }
  }
  if (const auto& reps = (*f)["replies"]; reps.isArray()) {
    // Set even when the array is empty: a saved empty list stays different from no list at all,
    // and inboxJSON writes the member back only when it is set.
    in.replies.emplace();
    for (const auto& r : reps.array()) {
      if (r.isObject())
        in.replies->push_back({r.memberText("id"), r.memberText("title"), r.memberText("text")});
    }
  }
  if (const auto& s = (*f)["settings"]; s.isObject()) {
    InboxSettings st;
    st.notify = s["notify"].asBool();
    if (const auto& ev = s["events"]; ev.isObject()) {
      for (const auto& [k, v] : ev.object()) st.events[k] = v.asBool();
    }
    // A value that isn't a number reads as 0 and a negative one is raised to 0: -3 gives 0, 1.5
    // stays 1.5.
    if (auto h = s["remindHrs"].asDouble())
      st.remindHrs = std::max(0.0, *h);
    else
      st.remindHrs = 0;
    in.settings = std::move(st);
  }
  return in;
}

json::Value inboxJSON(const Inbox& in) {
  auto v = json::Value::newObject();
  auto items = json::Value::newObject();
  for (const auto& [k, it] : in.items) {
    // An item with neither status nor assignee is dropped even if at or by is filled, so a change
    // removes an item from the file by clearing those two.
    if (it.status.empty() && it.assignee.empty()) continue;
    auto o = json::Value::newObject();
    if (!it.status.empty()) o.set("status", it.status);
    if (!it.assignee.empty()) o.set("assignee", it.assignee);
    if (!it.at.empty()) o.set("at", it.at);
    if (!it.by.empty()) o.set("by", it.by);
    items.set(k, std::move(o));
  }
  v.set("items", std::move(items));
  if (in.replies) {
    auto reps = json::Value::newArray();
    for (const auto& r : *in.replies) {
      auto o = json::Value::newObject();
      o.set("id", r.id);
      o.set("title", r.title);
      o.set("text", r.text);
      reps.push(std::move(o));
    }
    v.set("replies", std::move(reps));
  }
  if (in.settings) {
    auto s = json::Value::newObject();
    s.set("notify", in.settings->notify);
    auto ev = json::Value::newObject();
    for (const auto& [k, on] : in.settings->events) ev.set(k, on);
    s.set("events", std::move(ev));
    s.set("remindHrs", in.settings->remindHrs);
    v.set("settings", std::move(s));
  }
  return v;
}

Status updateInbox(const std::string& dataDir, const std::string& tag,
                   const std::function<Status(Inbox&)>& change) {
  return lockedRewrite(inboxPath(dataDir), tag, [&]() -> Result<json::Value> {
    // The file is rebuilt from the Inbox value, unlike in updateAccounts. A new member must be
    // added to both readInbox and inboxJSON, or the next change loses it.
    Inbox in = readInbox(dataDir);
    if (auto st = change(in); !st) return std::unexpected(st.error());
    return inboxJSON(in);
  });
}

NotifyFile readNotify(const std::string& dataDir) {
  NotifyFile n;
  auto f = readObject(notifyPath(dataDir));
  if (!f) return n;
  if (const auto& o = (*f)["orders"]; o.isObject()) {
    for (const auto& [k, v] : o.object()) {
      // An order whose value isn't a string is skipped, and the next updateNotify then writes the
      // file without it.
      if (v.isString()) n.orders[k] = v.str();
    }
  }
  n.seeded = f->memberText("seeded");
  return n;
}

Status updateNotify(const std::string& dataDir, const std::string& tag,
                    const std::function<Status(NotifyFile&)>& change) {
  return lockedRewrite(notifyPath(dataDir), tag, [&]() -> Result<json::Value> {
    // Read again under the lock, so change starts from the latest saved state and not from a copy
    // the caller read earlier.
    NotifyFile n = readNotify(dataDir);
    if (auto st = change(n); !st) return std::unexpected(st.error());
    auto v = json::Value::newObject();
    auto orders = json::Value::newObject();
    for (const auto& [k, s] : n.orders) orders.set(k, s);
    v.set("orders", std::move(orders));
    if (!n.seeded.empty()) v.set("seeded", n.seeded);
    return v;
  });
}

}  // namespace tessary::portalfolder
